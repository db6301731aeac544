// The desktop program: the main window, the Options dialog and the log window, and the event
// loop until the main window is closed.
#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <exception>

#include "app/desktop.h"
#include "app/display_check.h"
#include "common/file.h"
#include "ui/error_box.h"

int main(int argc, char** argv) {
  using namespace tavrinel;
  // A file size limit makes a write fail ("Unable to write to ...") instead of ending the
  // program; a closed pipe never ends it either.
  common::keep_failed_writes_reported();
  if (const auto line = app::display_problem(
          argc, argv, [](const char* name) { return std::getenv(name); }, app::x_display_answers))
    return app::report_no_display(*line);
  QApplication application(argc, argv);
  app::set_up_application();
  // The icon that the package installs into the desktop's icon theme.
  QApplication::setWindowIcon(QIcon::fromTheme("tavrinel"));
  try {
    app::Desktop desktop;
    desktop.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    ui::show_error_box(e.what());
    return 1;
  }
}
