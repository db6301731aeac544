// TForm1, the main window: the paths of the base and patched data files on four notebook pages,
// the patch's version, the "Options" and "CreateFiles" buttons and the progress gauge. It owns
// the desktop controller, which owns the working directory path and the settings file, and it
// is the controller's view: it hands each event over and shows what the controller says.
//   TForm1 form1;  ui::TForm2 form2;  ui::TForm3 form3;
//   form1.set_options_dialog(&form2);  form1.set_log_window(&form3);  form1.show();
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desk/controller.h"
#include "desk/desk_view.h"
#include "patch/run_request.h"
#include "settings/ini_file.h"
#include "ui/cgauge.h"
#include "ui/changes_window.h"
#include "ui/line_edit.h"
#include "ui/log_window.h"
#include "ui/options_dialog.h"

namespace tavrinel::app {

// "Tavrinel V2.00.00 Final".
QString main_window_caption();

class TForm1 : public QWidget, private desk::DeskView {
  Q_OBJECT

 public:
  // Takes the current directory as the working directory path and opens the settings file
  // there. Throws when the current directory cannot be determined.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The desktop's behaviour, which this window's events go to.
  desk::DeskController& controller() { return *controller_; }
  // The settings file; the Options dialog and the patch run reach it through the controller.
  settings::IniFile& settings() { return controller_->settings(); }

  // The dialog that "Options" opens and the window that a run logs to; both outlive this one's use
  // of them.
  void set_options_dialog(ui::TForm2* dialog);
  void set_log_window(ui::TForm3* log);

  void FormActivate() { controller_->form_activated(desk::Form::Main); }
  void Button1Click() { controller_->create_files(); }
  void Button2Click() { controller_->options(); }

  ui::ChangesWindow* changes_window() const { return changes_window_.get(); }
  // The request of a run: the paths and the version as the fields hold them now, the shard's
  // values from the settings file, read once.
  patch::RunRequest run_request() const { return controller_->run_request(); }

 protected:
  // Runs the tasks that the controller posts.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Closing the window stores the field that has the focus, as leaving it would.
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_controls();
  // File drops and "Browse…" on the path fields, folder drops on the groups, Ctrl+Tab to the tabs.
  void add_conveniences();
  ui::LineEdit* edit(const desk::MainField& field) const { return fields_[field.index]; }

  // desk::DeskView
  std::string field_text(const desk::MainField& field) const override;
  void set_field_text(const desk::MainField& field, std::string_view text) override;
  desk::OptionControls& option_controls() override;
  void run_options() override;
  void show_error(const std::string& text) override;
  std::string choose_file(const desk::FileDialog& dialog) override;
  std::string log_selection() const override;
  void copy_text(const std::string& text) override;
  bool open_folder(const std::string& folder) override;
  void show_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) override;
  void redraw_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) override;
  bool changes_open() const override;
  void set_changes_title(const std::string& title) override;
  void set_busy(bool busy) override;
  void post(std::function<void()> task) override;
  void drop_queued_input() override;
  void set_run_enabled(bool enabled) override;
  void show_log() override;
  void clear_log() override;
  void append_log_line(std::string_view line) override;
  void set_gauge_range(std::uint32_t total) override;
  void set_gauge_progress(std::uint32_t done) override;
  void keep_painted() override;

  QPushButton* Button1;
  ui::CGauge* CGauge1;
  QGroupBox* GroupBox5;
  ui::LineEdit* Edit5;
  QPushButton* Button2;
  QTabWidget* TabbedNotebook1;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  ui::LineEdit* Edit1;
  ui::LineEdit* Edit2;
  QGroupBox* GroupBox2;
  QLabel* Label3;
  QLabel* Label4;
  ui::LineEdit* Edit3;
  ui::LineEdit* Edit4;
  QGroupBox* GroupBox6;
  ui::LineEdit* Edit7;
  QGroupBox* GroupBox7;
  ui::LineEdit* Edit8;
  QGroupBox* GroupBox9;
  QLabel* Label5;
  QLabel* Label6;
  ui::LineEdit* Edit10;
  ui::LineEdit* Edit11;
  QGroupBox* GroupBox10;
  QLabel* Label7;
  QLabel* Label8;
  ui::LineEdit* Edit12;
  ui::LineEdit* Edit13;
  QGroupBox* GroupBox11;
  ui::LineEdit* Edit14;
  QGroupBox* GroupBox12;
  ui::LineEdit* Edit15;

  std::array<ui::LineEdit*, desk::kMainFieldCount> fields_{};
  ui::TForm2* options_dialog_ = nullptr;
  ui::TForm3* log_window_ = nullptr;
  std::unique_ptr<ui::ChangesWindow> changes_window_;
  std::unique_ptr<desk::DeskController> controller_;
  bool placed_ = false;
};

}  // namespace tavrinel::app
