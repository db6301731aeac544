// TForm2, the Options dialog: shard name and address, the four patch switches and the
// auto-update settings. Every control mirrors a key of the settings file: it is filled on each
// activation and writes its key back at once; closing the dialog commits nothing.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string_view>

#include "desk/controller.h"
#include "desk/options.h"
#include "ui/line_edit.h"

namespace tavrinel::ui {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  // The controller that its events go to; it outlives the dialog's use of it.
  void set_controller(desk::DeskController* controller) { controller_ = controller; }

  // The controls by the option table's names: what each shows, and setting it.
  desk::OptionControls& controls() { return *controls_; }

  void Edit1Exit();
  void Edit2Exit();
  void Edit3Change();
  void Edit4Change();
  void Edit6Change();
  void Edit7Change();
  void Edit9Change();
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBox5Click();
  void CheckBox6Click();
  void Button1Click();

 protected:
  // Esc and Enter do nothing here: only "&OK" closes the dialog.
  void keyPressEvent(QKeyEvent* event) override;
  // Closing by the window manager (a close box, Alt+F4) acts as "&OK" does.
  void closeEvent(QCloseEvent* event) override;
  // Centred on the screen at every opening, the first one included.
  void showEvent(QShowEvent* event) override;

 private:
  void build_controls();
  // A control's handler: the controller stores what the control shows by the option table's
  // rule.
  void changed(std::string_view name);
  void left(std::string_view name);
  // Takes the focus to "&OK", so the field being edited writes its key.
  void leave_field();

  desk::DeskController* controller_ = nullptr;
  std::unique_ptr<desk::OptionControls> controls_;

  QGroupBox* GroupBox1;
  LineEdit* Edit1;
  QGroupBox* GroupBox2;
  LineEdit* Edit2;
  QPushButton* Button1;
  QGroupBox* GroupBox3;
  QCheckBox* CheckBox1;
  QLabel* Label1;
  LineEdit* Edit3;
  QLabel* Label2;
  LineEdit* Edit4;
  QGroupBox* GroupBox4;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QGroupBox* GroupBox5;
  LineEdit* Edit9;
  QLabel* Label3;
  QCheckBox* CheckBox6;
  QLabel* Label5;
  LineEdit* Edit6;
  LineEdit* Edit7;
  QLabel* Label6;
};

}  // namespace tavrinel::ui
