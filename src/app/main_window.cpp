#include "app/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QTabBar>

#include "app/changes_picture.h"
#include "ui/desktop_services.h"
#include "ui/error_box.h"
#include "ui/form_activation.h"
#include "ui/notebook_focus.h"
#include "ui/path_field.h"
#include "ui/queued_input.h"
#include "ui/widget_factory.h"
#include "ui/window_placement.h"

namespace tavrinel::app {
namespace {

std::vector<std::string> std_paths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

using ui::group;
using ui::label;
using ui::make;

QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* widget = make<QPushButton>(parent, name, x, y, 73, 22);
  widget->setText(text);
  return widget;
}

}  // namespace

QString main_window_caption() { return QString::fromStdString(desk::main_window_caption()); }

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form1");
  setWindowTitle(main_window_caption());
  ui::fix_client_size(this, 531, 244);
  build_controls();
  controller_ = std::make_unique<desk::DeskController>(static_cast<desk::DeskView&>(*this));

  for (const desk::MainField& f : desk::main_fields()) {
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
  for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox6, GroupBox7, GroupBox9, GroupBox10,
                         GroupBox11, GroupBox12}) {
    const std::string name = box->objectName().toStdString();
    ui::accept_drops(
        box,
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
  log->set_actions([this](desk::LogAction action) { controller_->log_action(action); });
  log->set_activated([this] { controller_->form_activated(desk::Form::Log); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  for (const desk::MainField& f : desk::main_fields()) {
    if (edit(f) == focusWidget()) controller_->field_left(f);
  }
  QWidget::closeEvent(event);
}

TForm1::~TForm1() = default;

void TForm1::build_controls() {
  Button1 = button(this, "Button1", "CreateFiles", 456, 200);
  CGauge1 = make<ui::CGauge>(this, "CGauge1", 0, 224, 529, 17);
  GroupBox5 = group(this, "GroupBox5", "Version", 0, 176, 73, 41);
  Edit5 = make<ui::LineEdit>(GroupBox5, "Edit5", 8, 12, 57, 21);
  Edit5->setText("1");
  Button2 = button(this, "Button2", "Options", 456, 176);

  TabbedNotebook1 = make<QTabWidget>(this, "TabbedNotebook1", 0, 0, 529, 169);
  // The tab bar is the notebook's one stop in the tab order (the notebook passes its own policy
  // on to the bar, so the bar's is set after it). A click on a tab takes the focus, so the
  // field that had it is written before the page changes.
  TabbedNotebook1->setFocusPolicy(Qt::NoFocus);
  TabbedNotebook1->tabBar()->setFocusPolicy(Qt::StrongFocus);
  auto page = [this](const char* title) {
    auto* widget = new QWidget;
    widget->setObjectName(QString(title) + "Page");
    TabbedNotebook1->addTab(widget, title);
    return widget;
  };

  // Statics and Multi: two files per copy, each with its label.
  QWidget* statics = page("Statics");
  GroupBox1 = group(statics, "GroupBox1", "Base-Statics", 3, 0, 513, 65);
  Label1 = label(GroupBox1, "Label1", "statics0", 8, 20);
  Label2 = label(GroupBox1, "Label2", "staidx0", 8, 44);
  Edit1 = make<ui::LineEdit>(GroupBox1, "Edit1", 56, 16, 449, 21);
  Edit2 = make<ui::LineEdit>(GroupBox1, "Edit2", 56, 40, 449, 21);
  GroupBox2 = group(statics, "GroupBox2", "Patched-Statics", 3, 72, 513, 65);
  Label3 = label(GroupBox2, "Label3", "statics0", 8, 20);
  Label4 = label(GroupBox2, "Label4", "staidx0", 8, 44);
  Edit3 = make<ui::LineEdit>(GroupBox2, "Edit3", 56, 16, 449, 21);
  Edit4 = make<ui::LineEdit>(GroupBox2, "Edit4", 56, 40, 449, 21);

  // Map and Verdata: one file per copy.
  QWidget* map = page("Map");
  GroupBox6 = group(map, "GroupBox6", "Base-Map", 0, 0, 513, 49);
  Edit7 = make<ui::LineEdit>(GroupBox6, "Edit7", 8, 16, 497, 21);
  GroupBox7 = group(map, "GroupBox7", "Patched-Map", 0, 56, 513, 49);
  Edit8 = make<ui::LineEdit>(GroupBox7, "Edit8", 8, 16, 497, 21);

  QWidget* multi = page("Multi");
  GroupBox9 = group(multi, "GroupBox9", "Base Multi", 3, 0, 513, 65);
  Label5 = label(GroupBox9, "Label5", "multi.mul", 8, 20);
  Label6 = label(GroupBox9, "Label6", "multi.idx", 8, 44);
  Edit10 = make<ui::LineEdit>(GroupBox9, "Edit10", 56, 16, 449, 21);
  Edit11 = make<ui::LineEdit>(GroupBox9, "Edit11", 56, 40, 449, 21);
  GroupBox10 = group(multi, "GroupBox10", "Patched Multi", 3, 72, 513, 65);
  Label7 = label(GroupBox10, "Label7", "multi.mul", 8, 20);
  Label8 = label(GroupBox10, "Label8", "multi.idx", 8, 44);
  Edit12 = make<ui::LineEdit>(GroupBox10, "Edit12", 56, 16, 449, 21);
  Edit13 = make<ui::LineEdit>(GroupBox10, "Edit13", 56, 40, 449, 21);

  QWidget* verdata = page("Verdata");
  GroupBox11 = group(verdata, "GroupBox11", "Base-Verdata", 0, 0, 513, 49);
  Edit14 = make<ui::LineEdit>(GroupBox11, "Edit14", 8, 16, 497, 21);
  GroupBox12 = group(verdata, "GroupBox12", "Patched-Verdata", 0, 56, 513, 49);
  Edit15 = make<ui::LineEdit>(GroupBox12, "Edit15", 8, 16, 497, 21);

  // The field table gives each edit its key, its role in a run and its focus behaviour.
  for (const desk::MainField& f : desk::main_fields()) {
    auto* edit = findChild<ui::LineEdit*>(
        QString::fromUtf8(f.control.data(), static_cast<qsizetype>(f.control.size())));
    fields_[f.index] = edit;
    edit->set_auto_select(f.selects_on_focus);
  }

  QWidget* const chain[] = {Edit5,  Button1, Button2, TabbedNotebook1->tabBar(),
                            Edit1,  Edit2,   Edit3,   Edit4,
                            Edit7,  Edit8,   Edit10,  Edit11,
                            Edit12, Edit13,  Edit14,  Edit15};
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
  Edit5->setFocus();
}

void TForm1::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    ui::center_on_screen(this);
  }
  QWidget::showEvent(event);
}

std::string TForm1::field_text(const desk::MainField& field) const {
  return edit(field)->text().toStdString();
}

void TForm1::set_field_text(const desk::MainField& field, std::string_view text) {
  edit(field)->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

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
  redraw_changes(picture, pixels_per_block);
  changes_window_->show();
  changes_window_->raise();
  changes_window_->activateWindow();
}

void TForm1::redraw_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) {
  ChangesPicture shown = to_qt(picture);
  changes_window_->set_picture(std::move(shown.image), pixels_per_block, shown.legend);
}

bool TForm1::changes_open() const { return changes_window_ && changes_window_->isVisible(); }

void TForm1::set_changes_title(const std::string& title) {
  changes_window_->setWindowTitle(QString::fromStdString(title));
}

void TForm1::set_busy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  CGauge1->set_busy(busy);
}

void TForm1::post(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TForm1::drop_queued_input() { ui::drop_queued_input(Button1); }

void TForm1::set_run_enabled(bool enabled) { Button1->setEnabled(enabled); }

void TForm1::show_log() {
  if (log_window_ != nullptr) log_window_->show_log();
}

void TForm1::clear_log() {
  if (log_window_ != nullptr) log_window_->clear_log();
}

void TForm1::append_log_line(std::string_view line) {
  if (log_window_ != nullptr) log_window_->append_line(line);
}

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
