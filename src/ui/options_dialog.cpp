#include "ui/options_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

#include "desk/options.h"
#include "ui/control_table.h"
#include "ui/form_activation.h"
#include "ui/stored_text.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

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
    return {stored_text(control<LineEdit>(dialog_, field)->text()), false};
  }
  void show(const desk::OptionField& field, const desk::OptionValue& value) override {
    if (field.kind == desk::OptionKind::Switch) {
      control<QCheckBox>(dialog_, field)->setChecked(value.checked);
    } else {
      control<LineEdit>(dialog_, field)->setText(qt_text(value.text));
    }
  }

 private:
  const QWidget& dialog_;
};

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form2");
  setWindowTitle(QString::fromUtf8(desk::kOptionsDialog.caption.data(),
                                   static_cast<qsizetype>(desk::kOptionsDialog.caption.size())));
  setAttribute(Qt::WA_QuitOnClose, false);
  fix_client_size(this, desk::kOptionsDialog.width, desk::kOptionsDialog.height);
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
  make_controls(this, desk::options_dialog_controls());
  const auto find = [this](auto*& member, const char* name) {
    member = findChild<std::remove_reference_t<decltype(*member)>*>(name);
  };
  find(GroupBox1, "GroupBox1");
  find(Edit1, "Edit1");
  find(GroupBox2, "GroupBox2");
  find(Edit2, "Edit2");
  find(Button1, "Button1");
  find(GroupBox3, "GroupBox3");
  find(CheckBox1, "CheckBox1");
  find(Label1, "Label1");
  find(Edit3, "Edit3");
  find(Label2, "Label2");
  find(Edit4, "Edit4");
  find(GroupBox4, "GroupBox4");
  find(CheckBox2, "CheckBox2");
  find(CheckBox3, "CheckBox3");
  find(CheckBox4, "CheckBox4");
  find(CheckBox5, "CheckBox5");
  find(GroupBox5, "GroupBox5");
  find(Edit9, "Edit9");
  find(Label3, "Label3");
  find(CheckBox6, "CheckBox6");
  find(Label5, "Label5");
  find(Edit6, "Edit6");
  find(Edit7, "Edit7");
  find(Label6, "Label6");
  // "Logische Version" of the patch keeps the caret where it was when Tab brings the focus.
  Edit9->set_auto_select(false);
  // Enter clicks the button when it has the focus, and nowhere else.
  Button1->setAutoDefault(true);
  set_tab_chain(this, desk::options_dialog_tab_order());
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

// While the dialog is active, the focus change is handled inside setFocus: if Edit1 or Edit2 had
// the focus, its exited signal runs and the key is stored before this returns. With the focus
// already on Button1 nothing happens.
void TForm2::leave_field() { Button1->setFocus(Qt::ShortcutFocusReason); }

void TForm2::Button1Click() {
  // A click has already taken the focus to the button; the accelerator has not. Taking it here
  // lets the field being edited write its key before the dialog closes, either way.
  leave_field();
  accept();
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Must come before the base class hides the dialog. Closing this way ends the dialog as
  // rejected, not accepted, but the settings are written by then either way.
  leave_field();
  QDialog::closeEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
  // QDialog places a dialog without a parent by a guess at the window frame, which puts its
  // first opening off centre; the frame as the window system reports it is what counts.
  center_on_screen(this);
  // Comes after the move: a window that has been moved explicitly is not placed again by QDialog.
  QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
      // QDialog would reject on Esc and click the default button on Enter, so these keys stop
      // here. Enter on a focused Button1 still works, because the button handles the key before it
      // could reach the dialog.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace tavrinel::ui
