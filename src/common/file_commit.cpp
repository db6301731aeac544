#include "common/file_commit.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/file_system.h"

namespace tavrinel::common {
namespace {

constexpr std::string_view kRecordHeader = "tavrinel commit record";

std::string folder_or_here(const std::string& folder) { return folder.empty() ? "." : folder; }

// Names go into the record with every byte that could split a line or a field written as %XX.
std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A plain name in the folder itself: no folder part, no "." or "..", not the record.
bool plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name == kCommitRecordName) return false;
  if (file_name_of(name) != name) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// A name of the record: a plain name in the folder, or "sub/name" in a subfolder of it. Gives
// the subfolder ("" for the folder itself) and the plain name, or nullopt for anything else.
std::optional<std::pair<std::string, std::string>> record_name(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) {
    if (!plain_name(name)) return std::nullopt;
    return std::pair{std::string(), std::string(name)};
  }
  const std::string_view sub = name.substr(0, slash);
  const std::string_view leaf = name.substr(slash + 1);
  if (!plain_name(sub) || !plain_name(leaf) || sub.starts_with(kTempPrefix)) return std::nullopt;
  return std::pair{std::string(sub), std::string(leaf)};
}

std::string utc_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

struct Record {
  std::string command;
  std::string started;
  std::vector<std::pair<std::string, std::string>> files;  // staged name, target name
};

// The mark of a record's integrity: FNV-1a (64 bits) of every byte before its end line, in hex.
std::string record_sum(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char ch : text) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001B3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// What a record's text is: complete (every line up to its end line, whose count and sum match),
// torn (no end line yet: the record was never complete, so nothing was renamed after it) or
// damaged (an end line, but what comes before it is not what the end line vouches for).
struct ParsedRecord {
  enum class State { Complete, Torn, Damaged } state = State::Torn;
  Record record;
  std::string damage;  // for Damaged: what is wrong
};

ParsedRecord parse_record(std::string_view whole) {
  ParsedRecord parsed;
  auto damaged = [&](std::string why) {
    parsed.state = ParsedRecord::State::Damaged;
    parsed.damage = std::move(why);
    return parsed;
  };
  // The end line is the last line, and complete: a record without a complete end line is torn.
  std::string_view body;
  std::string_view end_line;
  for (std::size_t start = 0; start < whole.size();) {
    const std::size_t end = whole.find('\n', start);
    if (end == std::string_view::npos) break;  // a torn last line
    const std::string_view line = whole.substr(start, end - start);
    if (line.starts_with("end ")) {
      if (end + 1 != whole.size()) return damaged("lines follow its end line");
      end_line = line;
      body = whole.substr(0, start);
    }
    start = end + 1;
  }
  if (end_line.empty()) return parsed;  // torn
  // "end <count> <sum>"; a record of an earlier version ends in "end <count>".
  std::string_view count = end_line.substr(4);
  std::string_view sum;
  if (const std::size_t space = count.find(' '); space != std::string_view::npos) {
    sum = count.substr(space + 1);
    count = count.substr(0, space);
    if (sum != record_sum(body)) return damaged("its sum does not match its lines");
  }

  Record& record = parsed.record;
  bool header = false;
  std::string_view text = body;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!header) {
      if (line != kRecordHeader) return damaged("it does not start as a commit record does");
      header = true;
    } else if (line.starts_with("command ")) {
      record.command = std::string(line.substr(8));
    } else if (line.starts_with("started ")) {
      record.started = std::string(line.substr(8));
    } else if (line.starts_with("file ")) {
      const std::string_view fields = line.substr(5);
      const std::size_t space = fields.find(' ');
      if (space == std::string_view::npos) return damaged("a file line lacks its target");
      auto staged = unescaped(fields.substr(0, space));
      auto target = unescaped(fields.substr(space + 1));
      if (!staged || !target) return damaged("a file line holds a bad escape");
      const auto staged_name = record_name(*staged);
      const auto target_name = record_name(*target);
      if (!staged_name || !target_name || staged_name->first != target_name->first ||
          !staged_name->second.starts_with(kTempPrefix) ||
          target_name->second.starts_with(kTempPrefix)) {
        return damaged("it names a file outside its folder or not of this program");
      }
      record.files.emplace_back(std::move(*staged), std::move(*target));
    } else {
      return damaged("it holds a line that a commit record does not");
    }
  }
  if (!header) return damaged("it does not start as a commit record does");
  if (count != std::to_string(record.files.size())) {
    return damaged("its end line counts another number of files");
  }
  parsed.state = ParsedRecord::State::Complete;
  return parsed;
}

// Text from a record or a name, fit to be printed: control characters (C0, DEL and C1, which a
// terminal takes as commands) each shown as "?".
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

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

std::optional<std::string> recover_interrupted_commit(const std::string& folder_arg) {
  const std::string record_path = path_in(folder_arg, kCommitRecordName);
  const PathKind kind = path_kind(record_path);
  if (kind == PathKind::Absent) return std::nullopt;
  const std::string folder = folder_or_here(folder_arg);
  const std::string shown_folder = without_trailing_separator(folder);

  // A record that cannot be read may be complete, with some of its files in place: the folder
  // is left as it is, the record included, until someone can read it.
  std::string text;
  bool read = false;
  if (kind == PathKind::Regular) {
    try {
      read = read_whole_file(record_path, text);
    } catch (const FileError&) {
      read = false;
    }
  }
  if (!read) {
    throw CommitError("Cannot read the commit record " + record_path +
                      ", which an interrupted change left in " + shown_folder +
                      ": some of its files may be in place and others not, so nothing there was "
                      "touched. Make it a file that this user may read (the user of the "
                      "interrupted command wrote it) and run the command again");
  }
  ParsedRecord parsed = parse_record(text);
  if (parsed.state == ParsedRecord::State::Damaged) {
    throw CommitError("The commit record " + record_path + " is damaged (" + parsed.damage +
                      "): it cannot tell which files of an interrupted change in " + shown_folder +
                      " are in place, so nothing there was touched. Check the files it names "
                      "and delete it to go on");
  }
  if (parsed.state == ParsedRecord::State::Torn) {
    // Nothing was renamed before the record was complete: the staged files are removed with the
    // rest of the lock holders' temporary files, and the folder is as it was.
    if (!os::remove(record_path)) throw CommitError("Unable to write to " + record_path);
    return "Dropped an incomplete commit record in " + shown_folder + ": nothing there was changed";
  }
  const Record& record = parsed.record;
  const std::string command = record.command.empty() ? "change" : printable(record.command);
  const std::string started = printable(record.started);

  // A target whose name can never be stored here would stop every later command: the change is
  // rolled back instead, its staged files removed.
  std::size_t left = 0;
  std::string never;
  std::vector<std::string> subfolders;
  for (const auto& [staged_name, target_name] : record.files) {
    const std::string sub = record_name(target_name)->first;
    if (!sub.empty()) {
      // Never through a link: a subfolder of the record is a folder of its own.
      if (path_kind(path_in(folder_arg, sub)) != PathKind::Directory) {
        std::string message = "The commit record " + record_path + " names files in ";
        message.append(printable(path_in(folder_arg, sub)))
            .append(", which is no folder now: nothing in ")
            .append(shown_folder)
            .append(" was touched. Check the files it names and delete it to go on");
        throw CommitError(message);
      }
      if (std::find(subfolders.begin(), subfolders.end(), sub) == subfolders.end()) {
        subfolders.push_back(sub);
      }
    }
    if (path_kind(path_in(folder_arg, staged_name)) != PathKind::Regular) continue;
    ++left;
    if (never.empty()) {
      const std::string why = name_never_fits(path_in(folder_arg, sub.empty() ? "." : sub),
                                              record_name(target_name)->second);
      if (!why.empty()) never = printable(target_name) + ": " + why;
    }
  }
  auto sync_all = [&] {
    bool synced = true;
    for (const std::string& sub : subfolders)
      synced = os::sync_folder(path_in(folder_arg, sub)) && synced;
    return os::sync_folder(folder) && synced;
  };
  if (!never.empty()) {
    for (const auto& [staged_name, target_name] : record.files) {
      os::remove(path_in(folder_arg, staged_name));
    }
    if (!sync_all() || !os::remove(record_path)) {
      throw CommitError("Unable to write to " + record_path);
    }
    os::sync_folder(folder);
    const std::size_t placed = record.files.size() - left;
    return "Rolled back an interrupted " + command + " from " + started +
           ", which could never finish (" + never + "): " + files_text(left) + " removed" +
           (placed == 0 ? std::string()
                        : ", " + files_text(placed) + " already in place before it stopped");
  }

  std::size_t moved = 0;
  for (const auto& [staged_name, target_name] : record.files) {
    const std::string staged = path_in(folder_arg, staged_name);
    // A staged file that is gone was renamed before the process ended.
    if (path_kind(staged) != PathKind::Regular) continue;
    const std::string target = path_in(folder_arg, target_name);
    if (!os::rename_over(staged, target)) {
      std::string message = "Unable to write to " + printable(target);
      if (const std::string why = os::rename_target_problem(target); !why.empty()) {
        message += ": " + why;
      }
      message.append("; the interrupted ")
          .append(command)
          .append(" recorded in ")
          .append(record_path)
          .append(" is finished by the next command");
      throw CommitError(message);
    }
    ++moved;
  }
  if (!sync_all() || !os::remove(record_path)) {
    throw CommitError("Unable to write to " + record_path);
  }
  os::sync_folder(folder);
  return "Finished an interrupted " + command + " from " + started + ": " + files_text(moved) +
         " put in place";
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
