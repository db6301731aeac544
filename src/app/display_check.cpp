#include "app/display_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>

namespace tavrinel::app {

bool display_expected(int argc, const char* const* argv, const EnvironmentLookup& environment) {
  std::span<const char* const> args(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
  if (!args.empty()) args = args.subspan(1);
  const auto names_platform = [](std::string_view arg) {
    return arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
           arg.starts_with("--platform=");
  };
  if (std::ranges::any_of(args, names_platform)) return true;
  constexpr std::array<const char*, 3> kVariables = {"QT_QPA_PLATFORM", "DISPLAY",
                                                     "WAYLAND_DISPLAY"};
  return std::ranges::any_of(kVariables, [&](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  });
}

int report_no_display() {
  std::fputs(
      "tavrinel: no display to open a window on (DISPLAY is not set); start it from a desktop "
      "session, or use tavrinel-cli\n",
      stderr);
  return 1;
}

}  // namespace tavrinel::app
