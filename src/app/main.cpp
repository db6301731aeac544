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
  if (!app::display_expected(argc, argv, [](const char* name) { return std::getenv(name); }))
    return app::report_no_display();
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
