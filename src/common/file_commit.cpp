#include "common/file_commit.h"

#include <algorithm>
#include <utility>

#include "common/commit_record.h"
#include "common/file_system.h"

namespace tavrinel::common {
namespace {

using commit_record::escaped;
using commit_record::kRecordHeader;
using commit_record::parse_record;
using commit_record::ParsedRecord;
using commit_record::plain_name;
using commit_record::printable;
using commit_record::Record;
using commit_record::record_name;
using commit_record::record_sum;
using commit_record::utc_now;

std::string folder_or_here(const std::string& folder) { return folder.empty() ? "." : folder; }

// Why a file named name can never be made in folder: a name that the system or the folder's
// file system cannot store. Empty when it can be.
std::string name_never_fits(const std::string& folder, std::string_view name) {
  if (auto problem = file_name_problem(name)) return "it " + *problem;
  if (auto problem = name_length_problem(folder, name)) return "it " + *problem;
  return {};
}

std::string files_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

FileCommit::FileCommit(std::string folder, std::string what)
    : folder_(std::move(folder)), what_(std::move(what)) {}

FileCommit::~FileCommit() {
  for (const Staged& file : staged_) {
    if (file.unsynced != kNoHandle) os::close(file.unsynced);
    os::remove(file.temp);
  }
}

void FileCommit::add(std::string temp, const std::string& target, NativeHandle unsynced) {
  // The record names files by their names in the folder, or in a subfolder of it (a folder, no
  // link), with the staged file beside its target.
  const auto here = file_id_of(folder_or_here(folder_));
  const std::string target_folder = folder_of(target);
  const auto there = file_id_of(target_folder);
  std::string sub;
  bool placed =
      here && there && file_id_of(folder_of(temp)) == there && plain_name(file_name_of(target));
  if (placed && there != here) {
    sub = std::string(file_name_of(target_folder));
    placed = file_id_of(folder_of(target_folder)) == here && plain_name(sub) &&
             !sub.starts_with(kTempPrefix) &&
             path_kind(path_in(folder_, sub)) == PathKind::Directory &&
             file_id_of(path_in(folder_, sub)) == there;
  }
  if (!placed) {
    if (unsynced != kNoHandle) os::close(unsynced);
    os::remove(temp);
    throw FileError("Cannot create file " + target);
  }
  staged_.push_back({std::move(temp), target, std::move(sub), unsynced});
}

void FileCommit::stage(OutputFile& file) {
  NativeHandle unsynced = kNoHandle;
  std::string temp = file.stage(unsynced);
  add(std::move(temp), file.path(), unsynced);
}

void FileCommit::stage_text(const std::string& target, std::string_view content) {
  NativeHandle unsynced = kNoHandle;
  std::optional<std::string> temp = stage_replacement(target, content, unsynced);
  if (!temp) throw FileError("Unable to write to " + target);
  add(std::move(*temp), target, unsynced);
}

void FileCommit::commit() {
  if (staged_.empty()) return;
  const std::string folder = folder_or_here(folder_);
  const std::string record_path = path_in(folder_, kCommitRecordName);

  // Every target can take its new file now, before the record makes the change count: a name
  // that cannot be stored, or (on Windows) a file that another program holds, refuses the change
  // with every target as it was.
  for (const Staged& file : staged_) {
    std::string why = name_never_fits(folder_of(file.target), file_name_of(file.target));
    if (why.empty()) why = os::rename_target_problem(file.target);
    if (!why.empty()) throw FileError("Unable to write to " + printable(file.target) + ": " + why);
  }

  std::string record =
      std::string(kRecordHeader) + "\ncommand " + what_ + "\nstarted " + utc_now() + "\n";
  std::vector<std::string> subfolders;
  for (const Staged& file : staged_) {
    const std::string sub = file.sub.empty() ? std::string() : escaped(file.sub) + "/";
    record.append("file ")
        .append(sub)
        .append(escaped(file_name_of(file.temp)))
        .append(" ")
        .append(sub)
        .append(escaped(file_name_of(file.target)))
        .append("\n");
    if (!file.sub.empty() &&
        std::find(subfolders.begin(), subfolders.end(), file.sub) == subfolders.end()) {
      subfolders.push_back(file.sub);
    }
  }
  // Every staged file is on the disk before the record counts on it. Their write-back started as
  // each was complete, so these syncs mostly wait for one another's journal commit.
  for (Staged& file : staged_) {
    if (file.unsynced == kNoHandle) continue;
    const bool synced = os::sync(file.unsynced);
    if (!os::close(std::exchange(file.unsynced, kNoHandle)) || !synced) {
      throw FileError("Unable to write to " + file.target);
    }
  }
  // The staged files' names in subfolders are on the disk before the record counts on them.
  for (const std::string& sub : subfolders) {
    if (!os::sync_folder(path_in(folder_, sub))) {
      throw FileError("Unable to write to " + path_in(folder_, sub));
    }
  }
  record += "end " + std::to_string(staged_.size()) + " " + record_sum(record) + "\n";

  // The record appears whole or not at all, and is on the disk before the first rename.
  const PathKind at_record = path_kind(record_path);
  if ((at_record != PathKind::Absent && at_record != PathKind::Regular) ||
      !replace_file(record_path, record, Durability::Synced) || !os::sync_folder(folder)) {
    throw FileError("Unable to write to " + record_path);
  }

  // From here on the change counts as made.
  std::vector<Staged> staged = std::exchange(staged_, {});
  for (const Staged& file : staged) {
    if (!os::rename_over(file.temp, file.target)) {
      std::string message = "Unable to write to " + file.target;
      message.append("; the rest of this ")
          .append(what_)
          .append(" is recorded in ")
          .append(record_path)
          .append(" and is put in place by the next command in ")
          .append(folder);
      throw CommitError(message);
    }
  }
  for (const std::string& sub : subfolders) {
    if (!os::sync_folder(path_in(folder_, sub))) {
      throw CommitError("Unable to write to " + path_in(folder_, sub));
    }
  }
  if (!os::sync_folder(folder) || !os::remove(record_path)) {
    throw CommitError("Unable to write to " + record_path);
  }
  os::sync_folder(folder);
}

namespace {

// Where a recovery works: the folder as given, as named to the system and as shown, and the
// record's path.
struct RecoveryPlace {
  const std::string& folder_arg;
  std::string folder;
  std::string shown_folder;
  std::string record_path;
};

// The record's text. A record that cannot be read may be complete, with some of its files in
// place: the folder is left as it is, the record included, until someone can read it.
std::string read_record(const RecoveryPlace& at, PathKind kind) {
  std::string text;
  bool read = false;
  if (kind == PathKind::Regular) {
    try {
      read = read_whole_file(at.record_path, text);
    } catch (const FileError&) {
      read = false;
    }
  }
  if (!read) {
    throw CommitError("Cannot read the commit record " + at.record_path +
                      ", which an interrupted change left in " + at.shown_folder +
                      ": some of its files may be in place and others not, so nothing there was "
                      "touched. Make it a file that this user may read (the user of the "
                      "interrupted command wrote it) and run the command again");
  }
  return text;
}

// What a complete record finds in the folder: the subfolders that it names, how many of its
// staged files are left, and the first of their targets whose name can never be stored here,
// with why ("" for none).
struct Survey {
  std::size_t left = 0;
  std::string never;
  std::vector<std::string> subfolders;
};

Survey survey_record(const RecoveryPlace& at, const Record& record) {
  Survey survey;
  for (const auto& [staged_name, target_name] : record.files) {
    const std::string sub = record_name(target_name)->first;
    if (!sub.empty()) {
      // Never through a link: a subfolder of the record is a folder of its own.
      if (path_kind(path_in(at.folder_arg, sub)) != PathKind::Directory) {
        std::string message = "The commit record " + at.record_path + " names files in ";
        message.append(printable(path_in(at.folder_arg, sub)))
            .append(", which is no folder now: nothing in ")
            .append(at.shown_folder)
            .append(" was touched. Check the files it names and delete it to go on");
        throw CommitError(message);
      }
      if (std::find(survey.subfolders.begin(), survey.subfolders.end(), sub) ==
          survey.subfolders.end()) {
        survey.subfolders.push_back(sub);
      }
    }
    if (path_kind(path_in(at.folder_arg, staged_name)) != PathKind::Regular) continue;
    ++survey.left;
    if (survey.never.empty()) {
      const std::string why = name_never_fits(path_in(at.folder_arg, sub.empty() ? "." : sub),
                                              record_name(target_name)->second);
      if (!why.empty()) survey.never = printable(target_name) + ": " + why;
    }
  }
  return survey;
}

// Syncs the record's subfolders and the folder; whether every sync succeeded.
bool sync_all(const RecoveryPlace& at, const std::vector<std::string>& subfolders) {
  bool synced = true;
  for (const std::string& sub : subfolders)
    synced = os::sync_folder(path_in(at.folder_arg, sub)) && synced;
  return os::sync_folder(at.folder) && synced;
}

// Ends the record after its files are dealt with.
void drop_record(const RecoveryPlace& at, const std::vector<std::string>& subfolders) {
  if (!sync_all(at, subfolders) || !os::remove(at.record_path)) {
    throw CommitError("Unable to write to " + at.record_path);
  }
  os::sync_folder(at.folder);
}

// The change rolled back, its staged files removed.
std::string roll_back(const RecoveryPlace& at, const Record& record, const Survey& survey,
                      const std::string& command, const std::string& started) {
  for (const auto& [staged_name, target_name] : record.files) {
    os::remove(path_in(at.folder_arg, staged_name));
  }
  drop_record(at, survey.subfolders);
  const std::size_t placed = record.files.size() - survey.left;
  return "Rolled back an interrupted " + command + " from " + started +
         ", which could never finish (" + survey.never + "): " + files_text(survey.left) +
         " removed" +
         (placed == 0 ? std::string()
                      : ", " + files_text(placed) + " already in place before it stopped");
}

// The change finished, its staged files that are left renamed into place.
std::string roll_forward(const RecoveryPlace& at, const Record& record, const Survey& survey,
                         const std::string& command, const std::string& started) {
  std::size_t moved = 0;
  for (const auto& [staged_name, target_name] : record.files) {
    const std::string staged = path_in(at.folder_arg, staged_name);
    // A staged file that is gone was renamed before the process ended.
    if (path_kind(staged) != PathKind::Regular) continue;
    const std::string target = path_in(at.folder_arg, target_name);
    if (!os::rename_over(staged, target)) {
      std::string message = "Unable to write to " + printable(target);
      if (const std::string why = os::rename_target_problem(target); !why.empty()) {
        message += ": " + why;
      }
      message.append("; the interrupted ")
          .append(command)
          .append(" recorded in ")
          .append(at.record_path)
          .append(" is finished by the next command");
      throw CommitError(message);
    }
    ++moved;
  }
  drop_record(at, survey.subfolders);
  return "Finished an interrupted " + command + " from " + started + ": " + files_text(moved) +
         " put in place";
}

}  // namespace

std::optional<std::string> recover_interrupted_commit(const std::string& folder_arg) {
  const std::string record_path = path_in(folder_arg, kCommitRecordName);
  const PathKind kind = path_kind(record_path);
  if (kind == PathKind::Absent) return std::nullopt;
  const std::string folder = folder_or_here(folder_arg);
  const RecoveryPlace at{folder_arg, folder, without_trailing_separator(folder), record_path};

  ParsedRecord parsed = parse_record(read_record(at, kind));
  if (parsed.state == ParsedRecord::State::Damaged) {
    throw CommitError("The commit record " + record_path + " is damaged (" + parsed.damage +
                      "): it cannot tell which files of an interrupted change in " +
                      at.shown_folder +
                      " are in place, so nothing there was touched. Check the files it names "
                      "and delete it to go on");
  }
  if (parsed.state == ParsedRecord::State::Torn) {
    // Nothing was renamed before the record was complete: the staged files are removed with the
    // rest of the lock holders' temporary files, and the folder is as it was.
    if (!os::remove(record_path)) throw CommitError("Unable to write to " + record_path);
    return "Dropped an incomplete commit record in " + at.shown_folder +
           ": nothing there was changed";
  }
  const Record& record = parsed.record;
  const std::string command = record.command.empty() ? "change" : printable(record.command);
  const std::string started = printable(record.started);
  // A target whose name can never be stored here would stop every later command: the change is
  // rolled back instead, its staged files removed.
  const Survey survey = survey_record(at, record);
  if (!survey.never.empty()) return roll_back(at, record, survey, command, started);
  return roll_forward(at, record, survey, command, started);
}

FolderLock::FolderLock(const std::string& dir) : lock_(dir) {
  const std::string folder = folder_or_here(dir);
  recovered_ = recover_interrupted_commit(dir);
  // No record names a file of an earlier holder now: what such holders left is theirs alone.
  remove_locked_temp_files(folder);
  if (auto id = file_id_of(folder)) {
    folder_ = *id;
    note_folder_locked(*folder_, true);
  }
}

FolderLock::~FolderLock() {
  if (folder_) note_folder_locked(*folder_, false);
}

}  // namespace tavrinel::common
