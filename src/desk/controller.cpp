/*
 * Turns window events into work on the settings and the run. Edits of fields and options go to the
 * settings file; a run takes the field texts as shown, while the checks take the stored settings.
 * Checks run one at a time on a worker thread through in_background, and what they have to show
 * comes back as a function posted through the view. busy_ marks a check under way and running_ a
 * run; together they decide when the run button is enabled.
 */
#include "desk/controller.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <optional>

#include "check/pack.h"
#include "check/verify.h"
#include "common/ascii_case.h"
#include "common/file.h"
#include "patch/patch_kind.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::desk {
namespace {

// The one table behind both the menu and log_action: an action without an entry here does nothing
// when chosen.
constexpr std::array<LogMenuEntry, 8> kLogMenu{{
    {LogAction::Copy, "Copy", "Copy", &DeskController::copy_log},
    {LogAction::SaveLog, "SaveLog", "Save log\u2026", &DeskController::save_log},
    {LogAction::OpenOutputFolder, "OpenOutputFolder", "Open output folder",
     &DeskController::open_output_folder},
    {LogAction::VerifyPatch, "VerifyPatch", "Verify patch", &DeskController::verify_patch},
    {LogAction::ShowChanges, "ShowChanges", "Show changes\u2026", &DeskController::show_changes},
    {LogAction::SavePicture, "SavePicture", "Save picture\u2026",
     &DeskController::save_picture_action},
    {LogAction::PackRelease, "PackRelease", "Pack release\u2026", &DeskController::pack_release},
    {LogAction::CheckUpload, "CheckUpload", "Check upload\u2026", &DeskController::check_upload},
}};

constexpr std::string_view kPngExtension = ".png";
constexpr FileDialog::Filter kAllFiles{"All Files", "*"};

// The working directory as a folder to show: without the separator at its end, but for a root.
std::string folder_shown(const std::string& working_dir) {
  std::string folder = working_dir;
  // The size test keeps "/" whole, and the test for ':' keeps "C:\" whole, since without its
  // separator "C:" would mean the drive's current directory.
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == common::kPathSeparator) &&
      folder[folder.size() - 2] != ':') {
    folder.pop_back();
  }
  return folder;
}

}  // namespace

std::span<const LogMenuEntry> log_menu() { return kLogMenu; }

// Fields that have a usual file hold paths, and a path pasted with quotes around it loses that one
// pair. A lone quote stays, as does text in the other fields.
std::string stored_text(const MainField& field, std::string_view text) {
  if (!field.usual_file().empty() && text.size() >= 2 && text.front() == '"' &&
      text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return std::string(text);
}

// "map.PNG" stays as it is, while "map.jpg" becomes "map.jpg.png": the extension is added, not
// exchanged.
std::string picture_file_name(std::string_view chosen) {
  std::string name(chosen);
  const bool named_png =
      name.size() >= kPngExtension.size() &&
      common::equal_ignoring_ascii_case(
          std::string_view(name).substr(name.size() - kPngExtension.size()), kPngExtension);
  if (!named_png) name += kPngExtension;
  return name;
}

DeskController::DeskController(DeskView& view)
    : view_(view), working_dir_(settings::current_working_directory_path()) {
  // The two parts are joined as they are, so working_dir_ has to bring its own separator at the
  // end.
  settings_ =
      std::make_unique<settings::IniFile>(working_dir_ + std::string(settings::kSettingsFileName));
}

// Waits for a check still at work: the worker uses this object, and destroying a joinable
// std::thread would end the program.
DeskController::~DeskController() {
  if (worker_.joinable()) worker_.join();
}

patch::RunRequest DeskController::stored_request() const {
  return desk::stored_request(*settings_, working_dir_);
}

// Takes the texts from the window rather than the settings, so that an edit in a field not yet
// left counts for the run.
patch::RunRequest DeskController::run_request() const {
  FieldTexts texts;
  for (const MainField& f : main_fields()) texts[f.index] = view_.field_text(f);
  return desk::run_request(*settings_, working_dir_, texts);
}

void DeskController::show_error(std::string_view message) {
  view_.show_error(error_box_text(message));
}

void DeskController::run(void (DeskController::*handler)()) {
  guarded([&] { (this->*handler)(); }, [this](const std::string& text) { view_.show_error(text); });
}

// Fills a form only on a change from the other one. Form::Other leaves last_form_ alone, so that
// going from the main window to some other window and back does not overwrite text still being
// typed.
void DeskController::form_activated(Form form) {
  if (form == Form::Other || form == last_form_) return;
  last_form_ = form;
  if (form == Form::Main) fill_fields();
  if (form == Form::Options) fill_options();
}

void DeskController::fill_fields() {
  guarded(
      [this] {
        const FieldTexts stored = stored_field_texts(*settings_);
        for (const MainField& f : main_fields()) view_.set_field_text(f, stored[f.index]);
      },
      [this](const std::string& text) { view_.show_error(text); });
}

// Stores the field's text after stored_text has cleaned it, and shows the cleaned text, so that
// the window and the settings agree.
void DeskController::field_left(const MainField& field) {
  guarded(
      [&] {
        const std::string shown = view_.field_text(field);
        const std::string text = stored_text(field, shown);
        if (text != shown) view_.set_field_text(field, text);
        store_field(*settings_, field, text);
      },
      [this](const std::string& text) { view_.show_error(text); });
}

// Goes on through field_left, so that a path chosen or dropped is stored just like one typed.
void DeskController::enter_path(const MainField& field, const std::string& path) {
  view_.set_field_text(field, path);
  field_left(field);
}

// running_ turns away a second start while this one is still going, since window events may be
// handled during the run.
void DeskController::create_files() {
  if (running_) return;
  running_ = true;
  RunShow show(*this);
  guarded(
      [&] {
        // The request is passed as a function, so the fields are read inside create_files, and an
        // error in reading them is reported like any other error of the run.
        desk::create_files([this] { return run_request(); }, show);
        refresh_changes();
      },
      [this](const std::string& text) { view_.show_error(text); });
  // A check started meanwhile keeps the button until it ends.
  if (busy_) view_.set_run_enabled(false);
  // Clicks made while the run held the windows would start another run now: one run per click.
  view_.drop_queued_input();
  // Cleared last, so that a click handled before the queue is emptied still meets the test at the
  // top.
  running_ = false;
}

// When the view has already reported the main form as active, the form_activated call finds
// last_form_ unchanged and does nothing.
void DeskController::options() {
  view_.run_options();
  // The main window is the active one again: it fills its fields.
  form_activated(Form::Main);
}

void DeskController::fill_options() {
  // Setting a control can raise its change event; while this flag is up store_option ignores such
  // events, so a half-filled form is not written back to the settings.
  filling_options_ = true;
  guarded([this] { desk::fill_options(*settings_, view_.option_controls()); },
          [this](const std::string& text) { view_.show_error(text); });
  filling_options_ = false;
}

void DeskController::store_option(const OptionField& field) {
  if (filling_options_) return;
  guarded([&] { desk::store_option(*settings_, field, view_.option_controls().shown(field)); },
          [this](const std::string& text) { view_.show_error(text); });
}

// The view reports both changes and departures; the field's stored value picks which of the two
// writes it, so each option is stored at one of them.
void DeskController::option_changed(const OptionField& field) {
  if (field.stored == StoredWhen::Changed) store_option(field);
}

void DeskController::option_left(const OptionField& field) {
  if (field.stored == StoredWhen::Left) store_option(field);
}

void DeskController::browse(const MainField& field) {
  const std::string current = view_.field_text(field);
  FileDialog dialog;
  dialog.kind = FileDialog::Kind::Open;
  dialog.title = "Browse";
  dialog.folder = browse_start_folder(current, folder_shown(working_dir_));
  // A folder in the field only sets where the dialog starts; otherwise the last part of the path
  // is also offered as the name.
  if (common::path_kind(current) != common::PathKind::Directory) {
    dialog.name = std::string(common::file_name_of(current));
  }
  dialog.filters = {{"Client files", "*.mul;*.idx"}, kAllFiles};
  const std::string chosen = view_.choose_file(dialog);
  if (!chosen.empty()) enter_path(field, chosen);
}

// A control is either a field or the name of a group. On a field, the first existing file is
// entered and the rest are ignored: of a.mul and b.mul only a.mul counts. Without such a file, or
// on a group, the first folder among the paths fills the group's fields with the files that
// folder_drop finds in it.
void DeskController::dropped(std::string_view control, const std::vector<std::string>& paths) {
  std::string_view group = control;
  if (const MainField* field = main_field(control)) {
    if (field->usual_file().empty()) return;
    for (const std::string& path : paths) {
      if (common::file_exists(path)) {
        enter_path(*field, path);
        return;
      }
    }
    group = field->group;
  }
  if (group_fields(group).empty()) return;
  for (const std::string& path : paths) {
    if (common::path_kind(path) != common::PathKind::Directory) continue;
    for (const DroppedFile& file : folder_drop(group, path)) enter_path(*file.field, file.path);
    return;
  }
}

// Answers ahead of the drop by the same rules as dropped: a folder suits a path field or a group,
// a single file only a path field. What the folder contains is not looked at here.
bool DeskController::takes_drop(std::string_view control, const std::vector<std::string>& paths) {
  const MainField* field = main_field(control);
  if (field != nullptr && field->usual_file().empty()) return false;
  if (field == nullptr && group_fields(control).empty()) return false;
  return std::ranges::any_of(paths, [field](const std::string& path) {
    return common::path_kind(path) == common::PathKind::Directory ||
           (field != nullptr && common::file_exists(path));
  });
}

void DeskController::log_action(LogAction action) {
  for (const LogMenuEntry& entry : kLogMenu) {
    if (entry.action == action) run(entry.run);
  }
}

void DeskController::clear_log() {
  log_.clear();
  view_.clear_log();
}

// Keeps log_ in step with the window: copying without a selection and saving both read log_, so
// lines must reach the view through here.
void DeskController::append_log_line(std::string_view line) {
  log_.append(line);
  view_.append_log_line(line);
}

void DeskController::copy_log() {
  const std::string selected = view_.log_selection();
  view_.copy_text(selected.empty() ? log_.text() : selected);
}

void DeskController::save_log() {
  FileDialog dialog;
  dialog.kind = FileDialog::Kind::Save;
  dialog.title = "Save log";
  dialog.folder = folder_shown(working_dir_);
  dialog.name = std::string(kLogFileName);
  dialog.filters = {{"Log text", "*.log;*.txt"}, kAllFiles};
  const std::string path = view_.choose_file(dialog);
  if (path.empty()) return;
  desk::save_log(log_, path, patch::run_file_ids(stored_request()));
}

void DeskController::open_output_folder() {
  const std::string folder = folder_shown(working_dir_);
  if (!view_.open_folder(folder)) show_error("Cannot open folder " + folder);
}

// Runs work on the worker thread and hands the function it returns to the view's post. Work should
// leave the window and the log alone and put such steps into that function. A call during another
// check is dropped, not queued.
void DeskController::in_background(std::function<std::function<void()>()> work) {
  if (busy_) return;
  // The previous worker has already posted its result but may still be joinable, and assigning
  // over a joinable std::thread would end the program.
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  view_.set_busy(true);
  view_.set_run_enabled(false);
  worker_ = std::thread([this, work = std::move(work)] {
    std::function<void()> finish;
    std::optional<std::string> failure;
    // An exception must not leave the thread's function, which would end the program; its text
    // travels to the posted function instead.
    try {
      finish = work();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    view_.post([this, finish = std::move(finish), failure = std::move(failure)] {
      // The busy state is cleared before anything is shown, so an error in finish cannot leave the
      // window blocked.
      busy_ = false;
      view_.set_busy(false);
      // During a run the button is left as it is; create_files looks at busy_ at its end.
      if (!running_) view_.set_run_enabled(true);
      if (failure) {
        show_error(*failure);
      } else if (finish) {
        guarded(finish, [this](const std::string& text) { view_.show_error(text); });
      }
    });
  });
}

// busy_ is cleared only by the function that in_background posts, so handle_posted has to run
// posted functions or this loop never ends. The short sleep keeps the wait from using up a
// processor.
void DeskController::wait_for_checks(const std::function<void()>& handle_posted) const {
  while (busy_) {
    handle_posted();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void DeskController::verify_patch() {
  // The capture builds the request on the calling thread before the worker starts, so the check
  // has its own copy, and later edits do not reach it.
  in_background([request = stored_request(), this]() -> std::function<void()> {
    auto lines = std::make_shared<std::vector<std::string>>(verify_lines(request));
    return [this, lines] {
      for (const std::string& line : *lines) append_log_line(line);
    };
  });
}

void DeskController::pack_release() {
  in_background([request = stored_request(), this]() -> std::function<void()> {
    const check::PackResult result = check::pack_release(request);
    auto lines = std::make_shared<std::vector<std::string>>(check::report_lines(result.verify));
    // The verify report comes first and the lines about packing follow, in one list, so the log
    // shows them together.
    for (std::string& line : check::pack_lines(result)) lines->push_back(std::move(line));
    return [this, lines] {
      for (const std::string& line : *lines) append_log_line(line);
    };
  });
}

// The fetch waits on the network (its timeouts included), so it runs beside the windows too.
void DeskController::check_upload() {
  in_background([request = stored_request(), this]() -> std::function<void()> {
    auto lines = std::make_shared<std::vector<std::string>>(check_upload_lines(request));
    return [this, lines] {
      for (const std::string& line : *lines) append_log_line(line);
    };
  });
}

// The slow part, drawing, happens on the worker; only the finished picture reaches the window. The
// plain caption also replaces one that still names an earlier run.
void DeskController::show_changes() {
  in_background([request = stored_request(), this]() -> std::function<void()> {
    auto picture = std::make_shared<ChangesPicture>(changes_picture(request, kWindowScale));
    return [this, picture] {
      view_.show_changes(*picture, kWindowScale);
      view_.set_changes_title(std::string(kChangesCaption));
    };
  });
}

void DeskController::save_picture_action() {
  // The checks run one at a time: no dialog whose answer would go unused.
  if (busy_) return;
  FileDialog dialog;
  dialog.kind = FileDialog::Kind::Save;
  dialog.title = "Save picture\u2026";
  dialog.folder = folder_shown(working_dir_);
  dialog.name = std::string(kPictureFileName);
  dialog.filters = {{"PNG image", "*.png"}, kAllFiles};
  const std::string chosen = view_.choose_file(dialog);
  if (chosen.empty()) return;
  // A PNG file is named as one, as tavrinel-cli picture insists.
  in_background([request = stored_request(), path = picture_file_name(chosen)] {
    save_changes_picture(request, path);
    // An empty function means there is nothing to show after a success; a failure is still
    // reported.
    return std::function<void()>();
  });
}

// Called by create_files after a run, and draws on the calling thread rather than the worker.
void DeskController::refresh_changes() {
  if (!view_.changes_open()) return;
  try {
    // If drawing throws, redraw_changes is not reached and the window keeps its old picture, which
    // the caption then marks.
    view_.redraw_changes(changes_picture(stored_request(), kWindowScale), kWindowScale);
    view_.set_changes_title(std::string(kChangesCaption));
  } catch (const std::exception&) {
    // This run left nothing to draw (no patched map, say): the window says what it still shows.
    view_.set_changes_title(std::string(kChangesCaption) + std::string(kEarlierRunSuffix));
  }
}

}  // namespace tavrinel::desk
