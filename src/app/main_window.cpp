/*
 * Stands between the Qt widgets and desk::DeskController. Signals and drops from the controls go
 * to the controller, which comes back through the view's methods here to read fields, open
 * dialogs, move the gauge and add log lines. The rows of desk::main_fields() tie the two together,
 * each finding its edit through fields_. The Options dialog and the log window belong to the
 * caller and are handed in after construction. Work from other threads reaches the widgets through
 * post().
 */
#include "app/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QTabBar>

#include "app/changes_picture.h"
#include "ui/control_table.h"
#include "ui/desktop_services.h"
#include "ui/error_box.h"
#include "ui/form_activation.h"
#include "ui/notebook_focus.h"
#include "ui/path_field.h"
#include "ui/queued_input.h"
#include "ui/stored_text.h"
#include "ui/window_placement.h"

namespace tavrinel::app {
namespace {

std::vector<std::string> std_paths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

}  // namespace

QString main_window_caption() { return QString::fromStdString(desk::main_window_caption()); }

// CustomizeWindowHint drops the default title bar buttons, so the window has a title, system menu
// and close button but none to minimise or maximise.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form1");
  setWindowTitle(main_window_caption());
  ui::fix_client_size(this, desk::kMainWindow.width, desk::kMainWindow.height);
  build_controls();
  // Made once build_controls has filled fields_, so a call back into the view finds its edits, and
  // before the connections whose handlers go through controller_.
  controller_ = std::make_unique<desk::DeskController>(static_cast<desk::DeskView&>(*this));

  for (const desk::MainField& f : desk::main_fields()) {
    // f is a reference, so the lambda refers to the table's own row, not to a copy; the rows must
    // outlive the window.
    connect(edit(f), &ui::LineEdit::exited, this, [this, &f] { controller_->field_left(f); });
  }
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(new ui::FormActivation(this), &ui::FormActivation::activated, this,
          &TForm1::FormActivate);
  add_conveniences();
}

void TForm1::add_conveniences() {
  for (const desk::MainField& f : desk::main_fields()) {
    if (f.usual_file().empty()) continue;
    ui::LineEdit* field = edit(f);
    field->set_path_field(true);
    connect(field, &ui::LineEdit::browse_requested, this, [this, &f] { controller_->browse(f); });
    connect(field, &ui::LineEdit::dropped, this, [this, &f](const QStringList& paths) {
      controller_->dropped(f.control, std_paths(paths));
    });
  }
  for (const desk::ControlRow& c : desk::main_window_controls()) {
    if (desk::group_fields(c.name).empty()) continue;
    // The lambdas run long after this loop, so they keep their own copy of the name. The first
    // answers whether a drop is taken, the second carries it out.
    const std::string name(c.name);
    ui::accept_drops(
        ui::control(this, c.name),
        [name](const QStringList& paths) {
          return desk::DeskController::takes_drop(name, std_paths(paths));
        },
        [this, name](const QStringList& paths) { controller_->dropped(name, std_paths(paths)); });
  }
  ui::focus_tabs_on_page_keys(TabbedNotebook1);
}

void TForm1::set_options_dialog(ui::TForm2* dialog) {
  options_dialog_ = dialog;
  dialog->set_controller(controller_.get());
}

void TForm1::set_log_window(ui::TForm3* log) {
  log_window_ = log;
  // Both callbacks hold this, so the log window must not call them once this window is gone;
  // app::Desktop declares form1 first and so destroys it last.
  log->set_actions([this](desk::LogAction action) { controller_->log_action(action); });
  log->set_activated([this] { controller_->form_activated(desk::Form::Log); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  for (const desk::MainField& f : desk::main_fields()) {
    // Closing need not move the focus, so the field still being edited is reported as left here,
    // before the window goes.
    if (edit(f) == focusWidget()) controller_->field_left(f);
  }
  QWidget::closeEvent(event);
}

TForm1::~TForm1() = default;

void TForm1::build_controls() {
  ui::make_controls(this, desk::main_window_controls());
  const auto find = [this](auto*& member, const char* name) {
    // The member's declared type picks the class to look for: for a T*, decltype(*member) is T&,
    // and without the reference the call is findChild<T*>. A name or class that matches no child
    // gives null.
    member = findChild<std::remove_reference_t<decltype(*member)>*>(name);
  };
  find(Button1, "Button1");
  find(CGauge1, "CGauge1");
  find(GroupBox5, "GroupBox5");
  find(Edit5, "Edit5");
  find(Button2, "Button2");
  find(TabbedNotebook1, "TabbedNotebook1");
  find(GroupBox1, "GroupBox1");
  find(Label1, "Label1");
  find(Label2, "Label2");
  find(Edit1, "Edit1");
  find(Edit2, "Edit2");
  find(GroupBox2, "GroupBox2");
  find(Label3, "Label3");
  find(Label4, "Label4");
  find(Edit3, "Edit3");
  find(Edit4, "Edit4");
  find(GroupBox6, "GroupBox6");
  find(Edit7, "Edit7");
  find(GroupBox7, "GroupBox7");
  find(Edit8, "Edit8");
  find(GroupBox9, "GroupBox9");
  find(Label5, "Label5");
  find(Label6, "Label6");
  find(Edit10, "Edit10");
  find(Edit11, "Edit11");
  find(GroupBox10, "GroupBox10");
  find(Label7, "Label7");
  find(Label8, "Label8");
  find(Edit12, "Edit12");
  find(Edit13, "Edit13");
  find(GroupBox11, "GroupBox11");
  find(Edit14, "Edit14");
  find(GroupBox12, "GroupBox12");
  find(Edit15, "Edit15");

  // The field table gives each edit its key, its role in a run and its focus behaviour.
  for (const desk::MainField& f : desk::main_fields()) {
    auto* edit = findChild<ui::LineEdit*>(
        QString::fromUtf8(f.control.data(), static_cast<qsizetype>(f.control.size())));
    // Every row's control must exist as a LineEdit in the window, since the next statement uses
    // the pointer at once.
    fields_[f.index] = edit;
    edit->set_auto_select(f.selects_on_focus);
  }
  ui::set_tab_chain(this, desk::main_window_tab_order());
  ui::press_on_enter(Button1);
  ui::press_on_enter(Button2);
}

void TForm1::showEvent(QShowEvent* event) {
  // Centred on the first show only, so hiding and showing the window again leaves it where the
  // user moved it.
  if (!placed_) {
    placed_ = true;
    ui::center_on_screen(this);
  }
  QWidget::showEvent(event);
}

std::string TForm1::field_text(const desk::MainField& field) const {
  return ui::stored_text(edit(field)->text());
}

void TForm1::set_field_text(const desk::MainField& field, std::string_view text) {
  edit(field)->setText(ui::qt_text(text));
}

// Needs set_options_dialog to have been called; unlike run_options, it has nothing to return
// without a dialog.
desk::OptionControls& TForm1::option_controls() { return options_dialog_->controls(); }

void TForm1::run_options() {
  if (options_dialog_ == nullptr) return;
  options_dialog_->exec();
  // Back from the dialog this window is the active one again, also where no window manager
  // hands the activation back.
  activateWindow();
}

void TForm1::show_error(const std::string& text) { ui::show_error_text(text); }

std::string TForm1::choose_file(const desk::FileDialog& dialog) {
  QStringList filters;
  for (const desk::FileDialog::Filter& f : dialog.filters) {
    // Qt wants the patterns separated by spaces inside brackets and the filters joined by ";;": a
    // name "Maps" with patterns "*.mul;*.idx" becomes "Maps (*.mul *.idx)".
    filters << QString::fromUtf8(f.name.data(), static_cast<qsizetype>(f.name.size())) + " (" +
                   QString::fromUtf8(f.patterns.data(), static_cast<qsizetype>(f.patterns.size()))
                       .replace(';', ' ') +
                   ")";
  }
  const QString folder = QString::fromStdString(dialog.folder);
  const QString start =
      dialog.name.empty() ? folder : QDir(folder).filePath(QString::fromStdString(dialog.name));
  // The dialog belongs to the window the entry was chosen in.
  QWidget* parent = QApplication::activeWindow();
  if (parent == nullptr) parent = this;
  return ui::choose_file(parent,
                         dialog.kind == desk::FileDialog::Kind::Save ? ui::FileChoice::Save
                                                                     : ui::FileChoice::Open,
                         QString::fromStdString(dialog.title), start, filters.join(";;"))
      .toStdString();
}

std::string TForm1::log_selection() const {
  return log_window_ != nullptr ? log_window_->selection() : std::string();
}

void TForm1::copy_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

bool TForm1::open_folder(const std::string& folder) {
  return ui::open_folder(QString::fromStdString(folder));
}

void TForm1::show_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) {
  if (!changes_window_) {
    changes_window_ = std::make_unique<ui::ChangesWindow>();
    connect(changes_window_.get(), &ui::ChangesWindow::save_picture_requested, this,
            [this] { controller_->save_picture(); });
  }
  // Drawn before it is shown, so the window never appears empty or with the previous picture.
  redraw_changes(picture, pixels_per_block);
  changes_window_->show();
  changes_window_->raise();
  changes_window_->activateWindow();
}

// Needs the window that show_changes makes, as does set_changes_title; changes_open() is true only
// when it exists and is visible.
void TForm1::redraw_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) {
  ChangesPicture shown = to_qt(picture);
  changes_window_->set_picture(std::move(shown.image), pixels_per_block, shown.legend);
}

bool TForm1::changes_open() const { return changes_window_ && changes_window_->isVisible(); }

void TForm1::set_changes_title(const std::string& title) {
  changes_window_->setWindowTitle(QString::fromStdString(title));
}

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false, or
// the busy cursor stays.
void TForm1::set_busy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  CGauge1->set_busy(busy);
}

namespace {

// A task of the controller, posted from any thread to the window's thread.
class TaskEvent : public QEvent {
 public:
  // type() here is the static below, which hides QEvent::type() and so can be called before the
  // base is built.
  explicit TaskEvent(std::function<void()> task) : QEvent(type()), task_(std::move(task)) {}
  // registerEventType gives a new number on each call, so the first is kept. Initialising a local
  // static is thread-safe, which matters because post() may run on several threads at once.
  static Type type() {
    static const Type registered = static_cast<Type>(registerEventType());
    return registered;
  }
  void run() const { task_(); }

 private:
  std::function<void()> task_;
};

}  // namespace

// The task never runs inside this call, even on the window's thread. Any later pass of the event
// loop may run it, including processEvents in keep_painted, so a task can start in the middle of a
// long load.
void TForm1::post(std::function<void()> task) {
  // The event loop owns the event; one for a window that is gone is dropped with it.
  QCoreApplication::postEvent(this, new TaskEvent(std::move(task)));
}

bool TForm1::event(QEvent* event) {
  if (event->type() == TaskEvent::type()) {
    // The cast holds because the registered number is used for TaskEvent alone.
    static_cast<const TaskEvent*>(event)->run();
    return true;
  }
  return QWidget::event(event);
}

void TForm1::drop_queued_input() { ui::drop_queued_input(Button1); }

void TForm1::set_run_enabled(bool enabled) { Button1->setEnabled(enabled); }

void TForm1::show_log() {
  if (log_window_ != nullptr) log_window_->show_log();
}

void TForm1::clear_log() {
  if (log_window_ != nullptr) log_window_->clear_log();
}

// Without a log window the line is dropped, so a run works the same with or without one.
void TForm1::append_log_line(std::string_view line) {
  if (log_window_ != nullptr) log_window_->append_line(line);
}

// The gauge counts in int, so total must not exceed 2147483647.
void TForm1::set_gauge_range(std::uint32_t total) {
  CGauge1->set_min_value(0);
  CGauge1->set_max_value(static_cast<int>(total));
}

void TForm1::set_gauge_progress(std::uint32_t done) {
  CGauge1->set_progress(static_cast<int>(done));
}

// A long load (verdata) repaints the windows between its steps; input waits, and the gauge stays
// where the run left it.
void TForm1::keep_painted() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace tavrinel::app
