// The desktop programs' behaviour, once for every front end: the working directory and its
// settings file, the log, the changes window's state, and every action of the windows. A front
// end creates the controls, hands each event to the controller and implements the DeskView it
// talks back to.
//   DeskController desk(view);             // the current directory, its tavrinel.ini
//   desk.form_activated(Form::Main);       // fills the fields
//   desk.field_left(*main_field("Edit1"));  // stores it
//   desk.log_action(LogAction::PackRelease);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desk/desk_view.h"
#include "desk/log_model.h"
#include "settings/ini_file.h"

namespace tavrinel::desk {

// The text a field stores: a path with double quotes around the whole of it (as "Copy as path"
// gives it) loses them; anything else is kept as it is.
std::string stored_text(const MainField& field, std::string_view text);

// The name "Save picture…" writes: a name that does not end in ".png" (any case) gets it added.
std::string picture_file_name(std::string_view chosen);

// The caption of a changes window whose picture is not of the last run.
inline constexpr std::string_view kChangesCaption = "Changes";
inline constexpr std::string_view kEarlierRunSuffix = " (an earlier run)";

class DeskController : private RunView {
 public:
  // Takes the current directory as the working directory path and opens the settings file
  // there. Throws when the current directory cannot be determined.
  explicit DeskController(DeskView& view);
  // Waits for a check that is under way.
  ~DeskController() override;
  DeskController(const DeskController&) = delete;
  DeskController& operator=(const DeskController&) = delete;

  settings::IniFile& settings() { return *settings_; }
  const std::string& working_dir() const { return working_dir_; }
  const LogModel& log() const { return log_; }
  // The request of a run as the settings file holds it (the checks look at what was stored).
  patch::RunRequest stored_request() const;
  // The paths and the version as the fields show them now, the shard from the settings file.
  patch::RunRequest run_request() const;

  // A window of the program became the active one. It counts when it is a form other than
  // the one active before: the main window then fills its fields, the Options dialog its
  // controls. Coming back from another program, an error box or a file dialog fills nothing.
  void form_activated(Form form);
  // The focus left a field of the main window for another control of it (or the window is
  // closing with the focus in it): the field's text is stored.
  void field_left(const MainField& field);
  // "CreateFiles", on the user-interface thread, to its end.
  void create_files();
  // "Options": the dialog modally; the main window is activated again afterwards.
  void options();
  // A control of the Options dialog changed (a switch or a field that stores on change) or the
  // focus left it (a field that stores when left). Nothing is stored while activation fills.
  void option_changed(const OptionField& field);
  void option_left(const OptionField& field);

  // "Browse…" in a path field's menu: the file dialog opens in the field's folder with its file
  // preselected; the chosen file is entered and stored.
  void browse(const MainField& field);
  // Paths dropped on a control of the main window ("Edit1", "GroupBox9"). On a path field the
  // first one that names a file is entered; a folder, on a path field or on a group box, gives
  // each field of that group the file of its usual name found there.
  void dropped(std::string_view control, const std::vector<std::string>& paths);
  // Whether such a drop enters anything there: a file or a folder on a path field, a folder on
  // one of the path fields' group boxes.
  static bool takes_drop(std::string_view control, const std::vector<std::string>& paths);

  // An entry of the log window's context menu.
  void log_action(LogAction action);
  // "Save picture…" in the changes window's menu.
  void save_picture() { run(&DeskController::save_picture_action); }
  // Whether a check is under way (the checks run one at a time).
  bool busy() const { return busy_; }
  // Waits until no check is under way, running what the checks post (for tests).
  void wait_for_checks(const std::function<void()>& handle_posted) const;

  // The log entries' handlers, named by log_menu()'s table.
  void copy_log();
  void save_log();
  void open_output_folder();
  void verify_patch();
  void show_changes();
  void save_picture_action();
  void pack_release();
  void check_upload();

 private:
  // Runs a handler; a failure shows in the error box.
  void run(void (DeskController::*handler)());
  // Runs work beside the user-interface thread; finish (if any) runs afterwards on it. A
  // failure of either shows in the error box. Refused while a check is under way.
  void in_background(std::function<std::function<void()>()> work);
  void enter_path(const MainField& field, const std::string& path);
  void fill_fields();
  void fill_options();
  void store_option(const OptionField& field);
  // After a run: an open changes window shows it, or says that it shows an earlier one.
  void refresh_changes();
  void show_error(std::string_view message);

  // RunView: what a run shows goes to the view, its lines through the log.
  void set_run_enabled(bool enabled) override { view_.set_run_enabled(enabled); }
  void show_log() override { view_.show_log(); }
  void clear_log() override;
  void append_log_line(std::string_view line) override;
  void set_gauge_range(std::uint32_t total) override { view_.set_gauge_range(total); }
  void set_gauge_progress(std::uint32_t done) override { view_.set_gauge_progress(done); }
  void keep_painted() override { view_.keep_painted(); }

  DeskView& view_;
  std::string working_dir_;
  std::unique_ptr<settings::IniFile> settings_;
  LogModel log_;
  Form last_form_ = Form::Other;
  bool filling_options_ = false;
  bool running_ = false;
  bool busy_ = false;
  std::thread worker_;
};

}  // namespace tavrinel::desk
