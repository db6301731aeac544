// Whether the desktop program can open its windows. Without a display Qt aborts with a message
// about a platform plugin, and with a DISPLAY that no X server answers it aborts with status 134;
// the program says so itself, in one line, and ends with status 1.
//   if (auto line = app::display_problem(argc, argv, std::getenv, app::x_display_answers))
//     return app::report_no_display(*line);
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavrinel::app {

using EnvironmentLookup = std::function<const char*(const char* name)>;
// Whether an X server answers at the display name (as DISPLAY gives it).
using DisplayProbe = std::function<bool(const char* display)>;

// The line to print when no window can be opened, nullopt when one can be expected. A platform
// named on the command line (-platform) or in QT_QPA_PLATFORM, other than xcb, is taken on
// trust, and so is a Wayland display. The X display (also for QT_QPA_PLATFORM=xcb) must be set
// and answer.
std::optional<std::string> display_problem(int argc, const char* const* argv,
                                           const EnvironmentLookup& environment,
                                           const DisplayProbe& x_display_answers);

// Connects to the X server at display and lets it go again.
bool x_display_answers(const char* display);

// Writes the line to stderr and returns the exit status, 1.
int report_no_display(const std::string& line);

}  // namespace tavrinel::app
