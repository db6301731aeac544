// The desktop program: the main window, the Options dialog and the log window, and the event
// loop until the main window is closed.
#include <QApplication>
#include <exception>

#include "app/desktop.h"
#include "ui/error_box.h"

int main(int argc, char** argv) {
  using namespace tavrinel;
  QApplication application(argc, argv);
  app::set_up_application();
  try {
    app::Desktop desktop;
    desktop.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    ui::show_error_box(e.what());
    return 1;
  }
}
