// TForm1, the main window: the paths of the base and patched data files on four notebook pages,
// the patch's version, the "Options" and "CreateFiles" buttons and the progress gauge. It owns
// the working directory path and the settings file, mirrors its fields in that file, turns them
// into a run's request and shows the run.
//   TForm1 form1;  ui::TForm2 form2(form1.settings());  ui::TForm3 form3;
//   form1.set_options_dialog(&form2);  form1.set_log_window(&form3);  form1.show();
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "desk/fields.h"
#include "desk/run_view.h"
#include "patch/run_observer.h"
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

class TForm1 : public QWidget, public patch::RunObserver, private desk::RunView {
  Q_OBJECT

 public:
  // Takes the current directory as the working directory path and opens the settings file
  // there. Throws when the current directory cannot be determined.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The settings file; the Options dialog and the patch run reach it through this window.
  settings::IniFile& settings() { return *settings_; }

  // The dialog that "Options" opens and the window that a run logs to; both outlive this one's use
  // of them.
  void set_options_dialog(ui::TForm2* dialog) { options_dialog_ = dialog; }
  void set_log_window(ui::TForm3* log) {
    log_window_ = log;
    add_check_actions();
  }

  void FormActivate();
  void Edit1Exit() { write_field(Edit1); }
  void Edit2Exit() { write_field(Edit2); }
  void Edit3Exit() { write_field(Edit3); }
  void Edit4Exit() { write_field(Edit4); }
  void Edit5Exit() { write_field(Edit5); }
  void Edit7Exit() { write_field(Edit7); }
  void Edit8Exit() { write_field(Edit8); }
  void Edit10Exit() { write_field(Edit10); }
  void Edit11Exit() { write_field(Edit11); }
  void Edit12Exit() { write_field(Edit12); }
  void Edit13Exit() { write_field(Edit13); }
  void Edit14Exit() { write_field(Edit14); }
  void Edit15Exit() { write_field(Edit15); }
  void Button1Click();
  void Button2Click();

  // The log window's entries that check the run in the working directory: "Verify patch" logs
  // its report, "Show changes…" opens the picture of where the world changed, "Save picture…"
  // writes it as a PNG file, "Pack release…" packs the release archives and logs what it packed,
  // "Check upload…" logs how the uploaded release compares with the one here.
  void verify_patch();
  void show_changes();
  void save_picture();
  void pack_release();
  void check_upload();
  // An open changes window shows the run just made, or says that it shows an earlier one.
  void refresh_changes();
  ui::ChangesWindow* changes_window() const { return changes_window_.get(); }
  // The request of a run as the settings file holds it (the checks look at what was stored).
  patch::RunRequest stored_request() const;

  // The request of a run: the paths and the version as the fields hold them now, the shard's
  // values from the settings file, read once.
  patch::RunRequest run_request() const;

  // How a run shows: the run button, the gauge and the log window.
  void run_started() override;
  void log_line(std::string_view line) override;
  void progress_total(std::uint32_t total) override;
  void progress(std::uint32_t done) override;
  void loading(std::uint64_t done, std::uint64_t total) override;
  void run_ended() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window stores the field that has the focus, as leaving it would.
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_controls();
  // File drops and "Browse…" on the path fields, folder drops on the groups, Ctrl+Tab to the tabs.
  void add_conveniences();
  void write_field(const ui::LineEdit* edit);
  void add_check_actions();

  // A field of the window with its entry in the field table.
  struct Field {
    ui::LineEdit* edit = nullptr;
    const desk::MainField* field = nullptr;
  };
  desk::FieldTexts field_texts() const;

  // desk::RunView: what a run shows, driven by run_show_.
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

  std::unique_ptr<settings::IniFile> settings_;
  std::string working_dir_;
  std::array<Field, 13> fields_{};
  ui::TForm2* options_dialog_ = nullptr;
  ui::TForm3* log_window_ = nullptr;
  std::unique_ptr<ui::ChangesWindow> changes_window_;
  desk::RunShow run_show_{*this};
  bool placed_ = false;
};

}  // namespace tavrinel::app
