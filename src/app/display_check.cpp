#include "app/display_check.h"

#include <cstdio>
#include <string_view>

namespace tavrinel::app {

bool display_expected(int argc, const char* const* argv, const EnvironmentLookup& environment) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
        arg.starts_with("--platform="))
      return true;
  }
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = environment(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int report_no_display() {
  std::fputs(
      "tavrinel: no display to open a window on (DISPLAY is not set); start it from a desktop "
      "session, or use tavrinel-cli\n",
      stderr);
  return 1;
}

}  // namespace tavrinel::app
