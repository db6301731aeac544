#include "ui/look.h"

#include <QApplication>
#include <QFont>

namespace tavrinel::ui {

void apply_program_look() {
  QFont font = QApplication::font();
  font.setPointSize(8);
  font.setStretch(QFont::SemiCondensed);
  QApplication::setFont(font);
  // Children are placed from the box's top left corner, so the caption must take no room of
  // its own above the frame.
  qApp->setStyleSheet(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
      " left: 6px; padding: 0 2px; }");
}

}  // namespace tavrinel::ui
