#include "ui/log_window.h"

#include <QMenu>
#include <QTextCursor>

#include "ui/form_activation.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Memo1(new QPlainTextEdit(this)) {
  setObjectName("Form3");
  setWindowTitle(" ");
  // Closing it only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);
  fix_client_size(this, 471, 169);

  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(0, 0, 471, 169);
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setFocusProxy(Memo1);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = Memo1->createStandardContextMenu();
    if (!menu_actions_.isEmpty()) menu->addSeparator();
    menu->addActions(menu_actions_);
    menu->exec(Memo1->viewport()->mapToGlobal(at));
    delete menu;
  });

  // The log window has nothing to fill, but it is one of the program's forms: coming back
  // from it activates the main window.
  new FormActivation(this);
}

void TForm3::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    center_on_screen(this);
  }
  QWidget::showEvent(event);
}

void TForm3::show_log() {
  show();
  raise();
  activateWindow();
}

void TForm3::clear_log() { Memo1->clear(); }

void TForm3::add_menu_action(QAction* action) {
  menu_actions_.append(action);
  addAction(action);
}

void TForm3::append_line(std::string_view line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  text += QLatin1Char('\n');
  // At the end, as the caret goes, so the newest line is scrolled into view.
  Memo1->moveCursor(QTextCursor::End);
  Memo1->insertPlainText(text);
}

}  // namespace tavrinel::ui
