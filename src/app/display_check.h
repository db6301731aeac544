// Whether the desktop program may expect a display. Without one, Qt aborts with a message about
// a platform plugin; the program says so itself, in one line, and ends with status 1.
//   if (!app::display_expected(argc, argv, std::getenv)) return app::report_no_display();
#pragma once

#include <functional>

namespace tavrinel::app {

using EnvironmentLookup = std::function<const char*(const char* name)>;

// True when a platform is named (-platform on the command line, QT_QPA_PLATFORM), which is taken
// on trust, or when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool display_expected(int argc, const char* const* argv, const EnvironmentLookup& environment);

// Writes the one line to stderr and returns the exit status, 1.
int report_no_display();

}  // namespace tavrinel::app
