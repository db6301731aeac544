// TForm2, the Options dialog: shard name and address, the four patch switches and the
// auto-update settings. Every control mirrors a key of the settings file: it is filled on each
// activation and writes its key back at once; closing the dialog commits nothing.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <string_view>

#include "settings/ini_file.h"
#include "ui/line_edit.h"

namespace tavrinel::ui {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // settings is the main window's settings file, which outlives the dialog.
  explicit TForm2(settings::IniFile& settings, QWidget* parent = nullptr);

  void FormActivate();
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
  // A control's handler: stores what the control shows by the option table's rule. While the
  // dialog fills its controls it stores nothing (the filling stores what it must).
  void store(std::string_view control);
  // Takes the focus to "&OK", so the field being edited writes its key.
  void leave_field();

  settings::IniFile& settings_;
  bool filling_ = false;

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
