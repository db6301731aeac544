#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTabBar>

#include "settings/settings_keys.h"
#include "settings/working_directory.h"
#include "ui/error_box.h"
#include "ui/form_activation.h"
#include "ui/notebook_focus.h"
#include "ui/path_field.h"
#include "ui/queued_input.h"
#include "ui/stored_text.h"
#include "ui/widget_factory.h"
#include "ui/window_placement.h"

namespace tavrinel::app {
namespace {

using patch::RunRequest;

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

  working_dir_ = settings::current_working_directory_path();
  settings_ =
      std::make_unique<settings::IniFile>(working_dir_ + std::string(settings::kSettingsFileName));

  connect(Edit1, &ui::LineEdit::exited, this, &TForm1::Edit1Exit);
  connect(Edit2, &ui::LineEdit::exited, this, &TForm1::Edit2Exit);
  connect(Edit3, &ui::LineEdit::exited, this, &TForm1::Edit3Exit);
  connect(Edit4, &ui::LineEdit::exited, this, &TForm1::Edit4Exit);
  connect(Edit5, &ui::LineEdit::exited, this, &TForm1::Edit5Exit);
  connect(Edit7, &ui::LineEdit::exited, this, &TForm1::Edit7Exit);
  connect(Edit8, &ui::LineEdit::exited, this, &TForm1::Edit8Exit);
  connect(Edit10, &ui::LineEdit::exited, this, &TForm1::Edit10Exit);
  connect(Edit11, &ui::LineEdit::exited, this, &TForm1::Edit11Exit);
  connect(Edit12, &ui::LineEdit::exited, this, &TForm1::Edit12Exit);
  connect(Edit13, &ui::LineEdit::exited, this, &TForm1::Edit13Exit);
  connect(Edit14, &ui::LineEdit::exited, this, &TForm1::Edit14Exit);
  connect(Edit15, &ui::LineEdit::exited, this, &TForm1::Edit15Exit);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(new ui::FormActivation(this), &ui::FormActivation::activated, this,
          &TForm1::FormActivate);
  add_conveniences();
}

void TForm1::add_conveniences() {
  for (ui::LineEdit* edit :
       {Edit1, Edit2, Edit3, Edit4, Edit7, Edit8, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15}) {
    edit->set_path_field(true);
  }
  for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox6, GroupBox7, GroupBox9, GroupBox10,
                         GroupBox11, GroupBox12}) {
    ui::accept_folder_drops(box, [this, box](const std::string& folder) {
      for (const desk::DroppedFile& drop :
           desk::folder_drop(box->objectName().toStdString(), folder)) {
        fields_[drop.field->index].edit->enter_path(QString::fromStdString(drop.path));
      }
    });
  }
  ui::focus_tabs_on_page_keys(TabbedNotebook1);
}

void TForm1::closeEvent(QCloseEvent* event) {
  for (const Field& f : fields_) {
    if (f.edit == focusWidget()) emit f.edit->exited();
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
    fields_[f.index] = {edit, &f};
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

void TForm1::FormActivate() {
  ui::guarded([this] {
    const desk::FieldTexts stored = desk::stored_field_texts(*settings_);
    for (const Field& f : fields_) f.edit->setText(ui::qt_text(stored[f.field->index]));
  });
}

void TForm1::write_field(const ui::LineEdit* edit) {
  for (const Field& f : fields_) {
    if (f.edit != edit) continue;
    ui::guarded([&] { desk::store_field(*settings_, *f.field, ui::stored_text(edit->text())); });
  }
}

desk::FieldTexts TForm1::field_texts() const {
  desk::FieldTexts texts;
  for (const Field& f : fields_) texts[f.field->index] = ui::stored_text(f.edit->text());
  return texts;
}

RunRequest TForm1::run_request() const {
  return desk::run_request(*settings_, working_dir_, field_texts());
}

void TForm1::Button1Click() {
  ui::guarded([this] {
    desk::create_files([this] { return run_request(); }, *this);
    refresh_changes();
  });
  // Clicks made while the run held the window would start another run now: one run per click.
  ui::drop_queued_input(Button1);
}

void TForm1::Button2Click() {
  if (options_dialog_ == nullptr) return;
  options_dialog_->exec();
  // Back from the dialog this window is the active one again, also where no window manager
  // hands the activation back.
  activateWindow();
}

void TForm1::run_started() { run_show_.run_started(); }
void TForm1::log_line(std::string_view line) { run_show_.log_line(line); }
void TForm1::progress_total(std::uint32_t total) { run_show_.progress_total(total); }
void TForm1::progress(std::uint32_t done) { run_show_.progress(done); }
void TForm1::loading(std::uint64_t done, std::uint64_t total) { run_show_.loading(done, total); }
void TForm1::run_ended() { run_show_.run_ended(); }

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
