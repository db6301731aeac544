#include "ui/options_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <utility>

#include "settings/ini_text.h"
#include "settings/settings_keys.h"
#include "ui/error_box.h"
#include "ui/form_activation.h"
#include "ui/widget_factory.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

namespace key = settings::key;
using settings::kSection;

QCheckBox* check_box(QWidget* parent, const char* name, const char* text, int x, int y, int width) {
  auto* box = make<QCheckBox>(parent, name, x, y, width, 17);
  box->setText(text);
  return box;
}

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TForm2::TForm2(settings::IniFile& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings) {
  setObjectName("Form2");
  setWindowTitle("Options");
  setAttribute(Qt::WA_QuitOnClose, false);
  fix_client_size(this, 554, 279);
  build_controls();

  connect(Edit1, &LineEdit::exited, this, &TForm2::Edit1Exit);
  connect(Edit2, &LineEdit::exited, this, &TForm2::Edit2Exit);
  connect(Edit3, &QLineEdit::textChanged, this, &TForm2::Edit3Change);
  connect(Edit4, &QLineEdit::textChanged, this, &TForm2::Edit4Change);
  connect(Edit6, &QLineEdit::textChanged, this, &TForm2::Edit6Change);
  connect(Edit7, &QLineEdit::textChanged, this, &TForm2::Edit7Change);
  connect(Edit9, &QLineEdit::textChanged, this, &TForm2::Edit9Change);
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);
  connect(CheckBox2, &QCheckBox::toggled, this, &TForm2::CheckBox2Click);
  connect(CheckBox3, &QCheckBox::toggled, this, &TForm2::CheckBox3Click);
  connect(CheckBox4, &QCheckBox::toggled, this, &TForm2::CheckBox4Click);
  connect(CheckBox5, &QCheckBox::toggled, this, &TForm2::CheckBox5Click);
  connect(CheckBox6, &QCheckBox::toggled, this, &TForm2::CheckBox6Click);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(new FormActivation(this), &FormActivation::activated, this, &TForm2::FormActivate);
}

void TForm2::build_controls() {
  GroupBox1 = group(this, "GroupBox1", "Shardname", 0, 0, 457, 41);
  Edit1 = make<LineEdit>(GroupBox1, "Edit1", 8, 16, 441, 21);
  GroupBox2 = group(this, "GroupBox2", "IP,Port", 0, 44, 457, 41);
  Edit2 = make<LineEdit>(GroupBox2, "Edit2", 8, 16, 441, 21);

  GroupBox3 = group(this, "GroupBox3", "AutoUpdate - Patch", 0, 88, 457, 89);
  CheckBox1 = check_box(GroupBox3, "CheckBox1", "Auto Update", 8, 16, 97);
  Label3 = label(GroupBox3, "Label3", "Logische Version", 304, 16);
  Edit9 = make<LineEdit>(GroupBox3, "Edit9", 392, 12, 57, 21);
  Edit9->setText("1");
  Edit9->set_auto_select(false);
  Label1 = label(GroupBox3, "Label1", "InfoFile location", 8, 40);
  Edit3 = make<LineEdit>(GroupBox3, "Edit3", 96, 36, 353, 21);
  Label2 = label(GroupBox3, "Label2", "DataFile location", 8, 68);
  Edit4 = make<LineEdit>(GroupBox3, "Edit4", 96, 64, 353, 21);

  Button1 = make<QPushButton>(this, "Button1", 232, 256, 89, 22);
  Button1->setText("&OK");
  // Enter clicks the button when it has the focus, and nowhere else.
  Button1->setAutoDefault(true);

  GroupBox4 = group(this, "GroupBox4", "Patch Files", 464, 0, 89, 249);
  CheckBox2 = check_box(GroupBox4, "CheckBox2", "Statics", 8, 16, 70);
  CheckBox3 = check_box(GroupBox4, "CheckBox3", "Map", 8, 32, 70);
  CheckBox4 = check_box(GroupBox4, "CheckBox4", "Multi", 8, 48, 70);
  CheckBox5 = check_box(GroupBox4, "CheckBox5", "Verdata", 8, 64, 70);

  GroupBox5 = group(this, "GroupBox5", "AutoUpdate - Base Files", 0, 184, 457, 65);
  CheckBox6 = check_box(GroupBox5, "CheckBox6", "Auto Update", 8, 16, 97);
  Label6 = label(GroupBox5, "Label6", "Logische Version", 304, 16);
  Edit7 = make<LineEdit>(GroupBox5, "Edit7", 392, 12, 57, 21);
  Edit7->setText("1");
  Label5 = label(GroupBox5, "Label5", "DataFile location", 8, 40);
  Edit6 = make<LineEdit>(GroupBox5, "Edit6", 96, 36, 353, 21);

  QWidget* const chain[] = {Edit1,     Edit2,     CheckBox1, Edit3,     Edit4,     Edit9, Button1,
                            CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, Edit6, Edit7};
  for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
  Edit1->setFocus();
}

void TForm2::handle(const std::function<void()>& body) {
  if (!filling_) {
    guarded(body);
    return;
  }
  if (fill_failure_) return;
  try {
    body();
  } catch (...) {
    fill_failure_ = std::current_exception();
  }
}

void TForm2::FormActivate() {
  guarded([this] {
    filling_ = true;
    fill_failure_ = nullptr;
    struct EndFilling {
      TForm2* form;
      ~EndFilling() { form->filling_ = false; }
    } end_filling{this};
    // Setting a control fires its change handler when the value differs; a failing write there
    // ends the filling, as if it had been raised here.
    auto step = [this](auto&& set) {
      set();
      if (fill_failure_) std::rethrow_exception(std::exchange(fill_failure_, nullptr));
    };
    auto text = [this](std::string_view k) {
      return to_qt(settings_.read_string(kSection, k, ""));
    };
    auto version = [this](std::string_view k) {
      return QString::number(settings_.read_integer(kSection, k, 1));
    };
    auto flag = [this](std::string_view k) { return settings_.read_bool(kSection, k, false); };

    step([&] { Edit1->setText(text(key::kShardname)); });
    step([&] { Edit2->setText(text(key::kIP)); });
    step([&] { CheckBox1->setChecked(flag(key::kAutoUpdate)); });
    step([&] { CheckBox6->setChecked(flag(key::kAutoUpdateBase)); });
    step([&] { Edit3->setText(text(key::kAutoUpdateInfo)); });
    step([&] { Edit4->setText(text(key::kAutoUpdateData)); });
    step([&] { Edit6->setText(text(key::kAutoUpdateBaseData)); });
    step([&] { Edit9->setText(version(key::kLVersion)); });
    step([&] { Edit7->setText(version(key::kBaseLVersion)); });
    step([&] { CheckBox2->setChecked(flag(key::kPatchStatics)); });
    step([&] { CheckBox3->setChecked(flag(key::kPatchMap)); });
    step([&] { CheckBox4->setChecked(flag(key::kPatchMulti)); });
    step([&] { CheckBox5->setChecked(flag(key::kPatchVerdata)); });
  });
}

void TForm2::write_text(std::string_view k, const LineEdit* field) {
  handle([&] { settings_.write_string(kSection, k, field->text().toStdString()); });
}

void TForm2::write_version(std::string_view k, const LineEdit* field) {
  handle([&] {
    const auto number = settings::parse_ini_integer(field->text().toStdString());
    settings_.write_integer(kSection, k, number.value_or(0));
  });
}

void TForm2::write_switch(std::string_view k, const QCheckBox* box) {
  handle([&] { settings_.write_bool(kSection, k, box->isChecked()); });
}

void TForm2::Edit1Exit() { write_text(key::kShardname, Edit1); }
void TForm2::Edit2Exit() { write_text(key::kIP, Edit2); }
void TForm2::Edit3Change() { write_text(key::kAutoUpdateInfo, Edit3); }
void TForm2::Edit4Change() { write_text(key::kAutoUpdateData, Edit4); }
void TForm2::Edit6Change() { write_text(key::kAutoUpdateBaseData, Edit6); }
void TForm2::Edit7Change() { write_version(key::kBaseLVersion, Edit7); }
void TForm2::Edit9Change() { write_version(key::kLVersion, Edit9); }
void TForm2::CheckBox1Click() { write_switch(key::kAutoUpdate, CheckBox1); }
void TForm2::CheckBox2Click() { write_switch(key::kPatchStatics, CheckBox2); }
void TForm2::CheckBox3Click() { write_switch(key::kPatchMap, CheckBox3); }
void TForm2::CheckBox4Click() { write_switch(key::kPatchMulti, CheckBox4); }
void TForm2::CheckBox5Click() { write_switch(key::kPatchVerdata, CheckBox5); }
void TForm2::CheckBox6Click() { write_switch(key::kAutoUpdateBase, CheckBox6); }

void TForm2::leave_field() { Button1->setFocus(Qt::ShortcutFocusReason); }

void TForm2::Button1Click() {
  // A click has already taken the focus to the button; the accelerator has not. Taking it here
  // lets the field being edited write its key before the dialog closes, either way.
  leave_field();
  accept();
}

void TForm2::closeEvent(QCloseEvent* event) {
  leave_field();
  QDialog::closeEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
  // QDialog places a dialog without a parent by a guess at the window frame, which puts its
  // first opening off centre; the frame as the window system reports it is what counts.
  center_on_screen(this);
  QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace tavrinel::ui
