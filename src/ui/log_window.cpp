#include "ui/log_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextCursor>
#include <QThread>
#include <QWindow>

#include "desk/layout.h"
#include "ui/form_activation.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

// How long show_log waits at most for the window system to show the window.
constexpr int kShowWaitMs = 500;

// A run holds the user-interface thread until it ends. Meanwhile the window system's events that
// show and paint the windows, and the updates they have pending, are handled here; mouse and
// key input stay queued for the event loop.
void handle_paint_events() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Memo1(new QPlainTextEdit(this)),
      menu_(new QMenu(this)) {
  setObjectName("Form3");
  setWindowTitle(QString::fromUtf8(desk::kLogWindow.caption.data(),
                                   static_cast<qsizetype>(desk::kLogWindow.caption.size())));
  // Closing it only hides it; the program ends with the main window.
  setAttribute(Qt::WA_QuitOnClose, false);
  fix_client_size(this, desk::kLogWindow.width, desk::kLogWindow.height);

  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(0, 0, desk::kLogWindow.width, desk::kLogWindow.height);
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setFocusProxy(Memo1);
  menu_->setObjectName("LogMenu");
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->exec(Memo1->viewport()->mapToGlobal(at)); });
}

void TForm3::set_activated(std::function<void()> activated) {
  connect(new FormActivation(this), &FormActivation::activated, this, std::move(activated));
}

void TForm3::set_actions(const std::function<void(desk::LogAction)>& chosen) {
  for (const desk::LogMenuEntry& entry : desk::log_menu()) {
    auto* action = new QAction(
        QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())), this);
    action->setObjectName(
        QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    connect(action, &QAction::triggered, this, [chosen, id = entry.action] { chosen(id); });
    add_menu_action(action);
  }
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
  const QDeadlineTimer deadline(kShowWaitMs);
  for (;;) {
    handle_paint_events();
    const QWindow* window = windowHandle();
    if (window == nullptr || window->isExposed() || deadline.hasExpired()) break;
    QThread::msleep(5);
  }
}

void TForm3::clear_log() { Memo1->clear(); }

void TForm3::append_line(std::string_view line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  text += QLatin1Char('\n');
  // At the end, as the caret goes, so the newest line is scrolled into view.
  Memo1->moveCursor(QTextCursor::End);
  Memo1->insertPlainText(text);
  handle_paint_events();
}

void TForm3::add_menu_action(QAction* action) {
  menu_->addAction(action);
  // Also the window's own: its shortcuts work and front ends find the entries it offers.
  addAction(action);
}

std::string TForm3::selection() const {
  QString text = Memo1->textCursor().selectedText();
  // A selection across lines holds paragraph separators; the clipboard gets line breaks.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text.toStdString();
}

}  // namespace tavrinel::ui
