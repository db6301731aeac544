#include "app/main_window.h"

#include <QCloseEvent>
#include <QTabBar>

#include "patch/patch_run.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"
#include "ui/error_box.h"
#include "ui/form_activation.h"
#include "ui/notebook_focus.h"
#include "ui/path_field.h"
#include "ui/queued_input.h"
#include "ui/widget_factory.h"
#include "ui/window_placement.h"

namespace tavrinel::app {
namespace {

using patch::Field;
using settings::kSection;

using ui::group;
using ui::label;
using ui::make;

QPushButton* button(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* widget = make<QPushButton>(parent, name, x, y, 73, 22);
  widget->setText(text);
  return widget;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form1");
  setWindowTitle(kMainWindowCaption);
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
  ui::accept_folder_drops(GroupBox1, {{Edit1, "statics0.mul"}, {Edit2, "staidx0.mul"}});
  ui::accept_folder_drops(GroupBox2, {{Edit3, "statics0.mul"}, {Edit4, "staidx0.mul"}});
  ui::accept_folder_drops(GroupBox6, {{Edit7, "map0.mul"}});
  ui::accept_folder_drops(GroupBox7, {{Edit8, "map0.mul"}});
  ui::accept_folder_drops(GroupBox9, {{Edit10, "multi.mul"}, {Edit11, "multi.idx"}});
  ui::accept_folder_drops(GroupBox10, {{Edit12, "multi.mul"}, {Edit13, "multi.idx"}});
  ui::accept_folder_drops(GroupBox11, {{Edit14, "verdata.mul"}});
  ui::accept_folder_drops(GroupBox12, {{Edit15, "verdata.mul"}});
  ui::focus_tabs_on_page_keys(TabbedNotebook1);
}

void TForm1::closeEvent(QCloseEvent* event) {
  for (const auto& [which, edit] : fields_) {
    if (edit == focusWidget()) emit edit->exited();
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

  fields_ = {{{Field::Edit1, Edit1},
              {Field::Edit2, Edit2},
              {Field::Edit3, Edit3},
              {Field::Edit4, Edit4},
              {Field::Edit5, Edit5},
              {Field::Edit7, Edit7},
              {Field::Edit8, Edit8},
              {Field::Edit10, Edit10},
              {Field::Edit11, Edit11},
              {Field::Edit12, Edit12},
              {Field::Edit13, Edit13},
              {Field::Edit14, Edit14},
              {Field::Edit15, Edit15}}};
  // Only the single-file pages select a field's text when the keyboard brings the focus there.
  for (auto& [which, edit] : fields_) {
    edit->set_auto_select(edit == Edit7 || edit == Edit8 || edit == Edit14 || edit == Edit15);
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

ui::LineEdit* TForm1::field(Field which) const {
  for (const auto& [candidate, edit] : fields_) {
    if (candidate == which) return edit;
  }
  return nullptr;
}

void TForm1::FormActivate() {
  ui::guarded([this] {
    for (const auto& [which, edit] : fields_) {
      edit->setText(QString::fromStdString(
          settings_->read_string(kSection, patch::field_settings_key(which), "")));
    }
  });
}

void TForm1::write_field(Field which) {
  ui::guarded([&] {
    settings_->write_string(kSection, patch::field_settings_key(which),
                            field(which)->text().toStdString());
  });
}

void TForm1::Button1Click() {
  ui::guarded([this] { patch::run_patch(working_dir_, *settings_, *this); });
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

std::string TForm1::field_text(Field which) { return field(which)->text().toStdString(); }

void TForm1::set_run_enabled(bool enabled) { Button1->setEnabled(enabled); }
void TForm1::set_gauge_min(int value) { CGauge1->set_min_value(value); }
void TForm1::set_gauge_max(int value) { CGauge1->set_max_value(value); }
int TForm1::gauge_progress() { return CGauge1->progress(); }
void TForm1::set_gauge_progress(int value) { CGauge1->set_progress(value); }

void TForm1::log_show() {
  if (log_window_ != nullptr) log_window_->show_log();
}
void TForm1::log_clear() {
  if (log_window_ != nullptr) log_window_->clear_log();
}
void TForm1::log_append(std::string_view line) {
  if (log_window_ != nullptr) log_window_->append_line(line);
}

}  // namespace tavrinel::app
