// The desktop program's windows as it runs them: the main window, the Options dialog and the
// log window, created in this order and wired together.
//   QApplication application(argc, argv);  app::set_up_application();
//   app::Desktop desktop;  desktop.show();  return QApplication::exec();
#pragma once

#include <QApplication>

#include "app/main_window.h"
#include "ui/error_box.h"
#include "ui/log_window.h"
#include "ui/look.h"
#include "ui/options_dialog.h"

namespace tavrinel::app {

// The application's title and look, set once before the first window is made. The title names
// the program to the desktop and captions the error box; it is not made the display name,
// which would add itself to every window's caption.
inline void set_up_application() {
  QApplication::setApplicationName(ui::kApplicationTitle);
  ui::apply_program_look();
}

struct Desktop {
  TForm1 form1;
  ui::TForm2 form2;
  ui::TForm3 form3;

  Desktop() {
    form1.set_options_dialog(&form2);
    form1.set_log_window(&form3);
  }
  void show() {
    form1.show();
    form1.activateWindow();
  }
};

}  // namespace tavrinel::app
