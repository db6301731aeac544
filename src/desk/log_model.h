// The log window's contents as lines, what "Save log…" writes, and the entries of its context
// menu. A front end shows the lines; the model is what copying and saving take.
//   LogModel log;  log.append("----------------- FINISHED -----------------");
//   save_log(log, "C:\\release\\tavrinel.log", patch::run_file_ids(request));
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"

namespace tavrinel::desk {

class LogModel {
 public:
  void clear() { lines_.clear(); }
  void append(std::string_view line) { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Each line with a line break ("\n") after it: the text a copy of the whole log gives.
  std::string text() const;
  // The same with "\r\n", as the Windows edit control shows it.
  std::string text_crlf() const;

 private:
  std::vector<std::string> lines_;
};

// Writes the log's text (UTF-8, "\n" line ends) to path through the output layer: the file is
// replaced whole or not at all, and none of keep_out is written over. Throws common::FileError.
void save_log(const LogModel& log, const std::string& path,
              std::span<const common::FileId> keep_out);

// The name "Save log…" offers in the working directory.
inline constexpr std::string_view kLogFileName = "tavrinel.log";

class DeskController;

// The entries of the log window's context menu, in the order shown, each with the controller's
// handler. A front end shows the entries and hands the one chosen to DeskController::log_action;
// a new entry is a value here, a row of log_menu() and its handler.
enum class LogAction {
  Copy,
  SaveLog,
  OpenOutputFolder,
  VerifyPatch,
  ShowChanges,
  SavePicture,
  PackRelease,
  CheckUpload
};
struct LogMenuEntry {
  LogAction action;
  std::string_view name;  // the object name of the Qt action
  std::string_view text;  // UTF-8
  void (DeskController::*run)();
};
std::span<const LogMenuEntry> log_menu();

}  // namespace tavrinel::desk
