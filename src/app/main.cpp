// The desktop program: the main window, the Options dialog and the log window, created in this
// order, and the event loop until the main window is closed.
#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <exception>

#include "app/display_check.h"
#include "app/main_window.h"
#include "app/screenshot_tour.h"
#include "ui/error_box.h"
#include "ui/log_window.h"
#include "ui/look.h"
#include "ui/options_dialog.h"

int main(int argc, char** argv) {
  using namespace tavrinel;
  if (!app::display_expected(argc, argv, [](const char* name) { return std::getenv(name); }))
    return app::report_no_display();
  QApplication application(argc, argv);
  // The title names the program to the desktop and captions the error box. It is not made the
  // display name, which would add itself to every window's caption.
  QApplication::setApplicationName(ui::kApplicationTitle);
  ui::apply_program_look();
  // The icon that the package installs into the desktop's icon theme.
  QApplication::setWindowIcon(QIcon::fromTheme("tavrinel"));

  try {
    app::TForm1 form1;
    ui::TForm2 form2(form1.settings());
    ui::TForm3 form3;
    form1.set_options_dialog(&form2);
    form1.set_log_window(&form3);
    form1.show();
    form1.activateWindow();
    if (const QString folder = app::screenshot_folder(); !folder.isEmpty()) {
      app::start_screenshot_tour(folder);
    }
    return QApplication::exec();
  } catch (const std::exception& e) {
    ui::show_error_box(e.what());
    return 1;
  }
}
