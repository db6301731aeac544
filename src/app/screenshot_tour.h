// Pictures of the three windows for the user guide. With TAVRINEL_SCREENSHOT_DIR set, the
// program, once started, saves the main window as it opened, the Options dialog, then runs
// "CreateFiles" and saves the main window and the log window after the run, and quits.
#pragma once

#include <QString>

namespace tavrinel::app {

// The folder named by TAVRINEL_SCREENSHOT_DIR, or an empty text when it is not set.
QString screenshot_folder();

// Schedules the tour on the running event loop; the windows are found by their captions.
void start_screenshot_tour(const QString& folder);

}  // namespace tavrinel::app
