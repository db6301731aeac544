#include "ui/log_window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QTextCursor>
#include <QThread>
#include <QWindow>

#include "ui/desktop_services.h"
#include "ui/error_box.h"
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
      menu_(new QMenu(this)),
      output_folder_(QDir::currentPath()) {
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
  menu_->setObjectName("LogMenu");
  // The window's own entries of the menu; the main window adds the checks of a run.
  for (const desk::LogMenuEntry& entry : desk::log_menu()) {
    void (TForm3::*handler)() = nullptr;
    switch (entry.action) {
      case desk::LogAction::Copy:
        handler = &TForm3::copy_log;
        break;
      case desk::LogAction::SaveLog:
        handler = &TForm3::save_log;
        break;
      case desk::LogAction::OpenOutputFolder:
        handler = &TForm3::open_output_folder;
        break;
      default:
        continue;
    }
    menu_->addAction(
        QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())), this,
        handler);
  }
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->exec(Memo1->viewport()->mapToGlobal(at)); });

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
  const QDeadlineTimer deadline(kShowWaitMs);
  for (;;) {
    handle_paint_events();
    const QWindow* window = windowHandle();
    if (window == nullptr || window->isExposed() || deadline.hasExpired()) break;
    QThread::msleep(5);
  }
}

void TForm3::clear_log() {
  log_.clear();
  Memo1->clear();
}

void TForm3::append_line(std::string_view line) {
  log_.append(line);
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

// The selection, or the whole log when nothing is selected.
void TForm3::copy_log() {
  QString text = Memo1->textCursor().selectedText();
  // A selection across lines holds paragraph separators; the clipboard gets line breaks.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (text.isEmpty()) text = QString::fromStdString(log_.text());
  QGuiApplication::clipboard()->setText(text);
}

void TForm3::save_log() {
  const QString path = choose_file(
      this, FileChoice::Save, QStringLiteral("Save log"),
      QDir(output_folder_)
          .filePath(QString::fromUtf8(desk::kLogFileName.data(),
                                      static_cast<qsizetype>(desk::kLogFileName.size()))),
      QStringLiteral("Log text (*.log *.txt);;All Files (*)"));
  if (path.isEmpty()) return;
  guarded([&] {
    // Written whole or not at all: an existing file is replaced only once the log is on disk.
    const std::vector<common::FileId> keep_out =
        protected_files_ ? protected_files_() : std::vector<common::FileId>{};
    desk::save_log(log_, path.toStdString(), keep_out);
  });
}

void TForm3::open_output_folder() {
  if (!open_folder(output_folder_)) {
    show_error_box(("Cannot open folder " + output_folder_).toStdString());
  }
}

}  // namespace tavrinel::ui
