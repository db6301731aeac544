#include "ui/options_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

#include "desk/options.h"
#include "ui/form_activation.h"
#include "ui/widget_factory.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

QCheckBox* check_box(QWidget* parent, const char* name, const char* text, int x, int y, int width) {
  auto* box = make<QCheckBox>(parent, name, x, y, width, 17);
  box->setText(text);
  return box;
}

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

template <typename Control>
Control* control(const QWidget& dialog, const desk::OptionField& field) {
  return dialog.findChild<Control*>(
      QString::fromUtf8(field.control.data(), static_cast<qsizetype>(field.control.size())));
}

class Controls : public desk::OptionControls {
 public:
  explicit Controls(const QWidget& dialog) : dialog_(dialog) {}
  desk::OptionValue shown(const desk::OptionField& field) const override {
    if (field.kind == desk::OptionKind::Switch) {
      return {"", control<QCheckBox>(dialog_, field)->isChecked()};
    }
    return {control<LineEdit>(dialog_, field)->text().toStdString(), false};
  }
  void show(const desk::OptionField& field, const desk::OptionValue& value) override {
    if (field.kind == desk::OptionKind::Switch) {
      control<QCheckBox>(dialog_, field)->setChecked(value.checked);
    } else {
      control<LineEdit>(dialog_, field)->setText(to_qt(value.text));
    }
  }

 private:
  const QWidget& dialog_;
};

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form2");
  setWindowTitle("Options");
  setAttribute(Qt::WA_QuitOnClose, false);
  fix_client_size(this, 554, 279);
  build_controls();
  controls_ = std::make_unique<Controls>(*this);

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
  connect(new FormActivation(this), &FormActivation::activated, this, [this] {
    if (controller_ != nullptr) controller_->form_activated(desk::Form::Options);
  });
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

void TForm2::changed(std::string_view name) {
  if (controller_ != nullptr) controller_->option_changed(*desk::option(name));
}

void TForm2::left(std::string_view name) {
  if (controller_ != nullptr) controller_->option_left(*desk::option(name));
}

void TForm2::Edit1Exit() { left("Edit1"); }
void TForm2::Edit2Exit() { left("Edit2"); }
void TForm2::Edit3Change() { changed("Edit3"); }
void TForm2::Edit4Change() { changed("Edit4"); }
void TForm2::Edit6Change() { changed("Edit6"); }
void TForm2::Edit7Change() { changed("Edit7"); }
void TForm2::Edit9Change() { changed("Edit9"); }
void TForm2::CheckBox1Click() { changed("CheckBox1"); }
void TForm2::CheckBox2Click() { changed("CheckBox2"); }
void TForm2::CheckBox3Click() { changed("CheckBox3"); }
void TForm2::CheckBox4Click() { changed("CheckBox4"); }
void TForm2::CheckBox5Click() { changed("CheckBox5"); }
void TForm2::CheckBox6Click() { changed("CheckBox6"); }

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
