/*
 * Replaces a set of files in one folder so that an interruption is completed later rather than
 * left half done. Staged files collect in a list; commit writes their names and targets to a
 * record, flushes it, renames each file and then removes the record. Recovery parses that record
 * and repeats the renames still outstanding, or drops a record that doesn't parse. The order of
 * flushes carries the guarantee: the record must be durable before the first rename, and the
 * renames before the record goes. FolderLock runs recovery once it holds the folder's lock.
 */
#include "common/file_commit.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "common/file_system.h"

namespace tavrinel::common {
namespace {

constexpr std::string_view kRecordHeader = "tavrinel commit record";

// An empty folder gives the bare name, and a folder that already ends in a separator gets no
// second one: "out" and "out/" both lead to "out/name" on POSIX.
std::string in_folder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const char last = folder.back();
  if (last == '/' || last == kPathSeparator) return folder + std::string(name);
  return folder + kPathSeparator + std::string(name);
}

std::string folder_or_here(const std::string& folder) { return folder.empty() ? "." : folder; }

// Names go into the record with every byte that could split a line or a field written as %XX.
std::string escaped(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    // As a plain char, a byte from 0x80 up may be negative; it would then pass the <= 0x20 test
    // and index kHex below its start.
    const auto c = static_cast<unsigned char>(ch);
    // Space separates the two names and newline ends the line, so neither may appear raw; '%' is
    // escaped to keep decoding unambiguous. "my file%.txt" becomes "my%20file%25.txt". Bytes from
    // 0x80 up stay as they are.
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

// Takes uppercase digits only, the ones that escaped writes; anything else gives -1, which makes
// the whole name invalid.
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
    // An escape needs two characters after the '%': in "a%2" i is 1 and 1 + 2 reaches the size 3,
    // so the name is refused before text[i + 2] is read.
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
  // The platform's own separators are caught here. The next line refuses '/' everywhere, and a
  // zero byte, which a decoded %00 can bring in and which would cut the name short in a system
  // call.
  if (file_name_of(name) != name) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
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

// The record's text, or nullopt when it is not complete (no end line with the right count) or
// names anything but staged files of this program and plain names in its folder.
std::optional<Record> parse_record(std::string_view text) {
  Record record;
  bool header = false;
  bool ended = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a torn last line
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // The end line must be the last one; any line after it makes the record invalid.
    if (ended) return std::nullopt;
    if (!header) {
      if (line != kRecordHeader) return std::nullopt;
      header = true;
    } else if (line.starts_with("command ")) {
      record.command = std::string(line.substr(8));
    } else if (line.starts_with("started ")) {
      record.started = std::string(line.substr(8));
    } else if (line.starts_with("file ")) {
      const std::string_view fields = line.substr(5);
      const std::size_t space = fields.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      auto staged = unescaped(fields.substr(0, space));
      auto target = unescaped(fields.substr(space + 1));
      // Staged names must carry the temporary prefix and targets must not, so a record can't make
      // recovery rename an ordinary file or overwrite another temporary one.
      if (!staged || !target || !plain_name(*staged) || !plain_name(*target) ||
          !staged->starts_with(kTempPrefix) || target->starts_with(kTempPrefix)) {
        return std::nullopt;
      }
      record.files.emplace_back(std::move(*staged), std::move(*target));
    } else if (line.starts_with("end ")) {
      // The count is compared as text with the file lines read so far: after two of them only "end
      // 2" is accepted, not "end 3" or "end 02".
      if (line.substr(4) != std::to_string(record.files.size())) return std::nullopt;
      ended = true;
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return record;
}

std::string files_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

FileCommit::FileCommit(std::string folder, std::string what)
    : folder_(std::move(folder)), what_(std::move(what)) {}

FileCommit::~FileCommit() {
  // commit empties staged_ once the record is durable, so files that recovery may still need are
  // not removed here.
  for (const Staged& file : staged_) os::remove(file.temp);
}

void FileCommit::add(std::string temp, const std::string& target) {
  // The record names files by their names alone, so every file must lie in the folder.
  const auto here = file_id_of(folder_or_here(folder_));
  // Folders are compared by file identity rather than by spelling, so "." and the full path of the
  // same directory match. A folder that can't be looked up is refused too.
  if (!here || file_id_of(folder_of(temp)) != here || file_id_of(folder_of(target)) != here ||
      !plain_name(file_name_of(target))) {
    // The file isn't in staged_ yet, so the destructor would not remove it.
    os::remove(temp);
    throw FileError("Cannot create file " + target);
  }
  staged_.push_back({std::move(temp), target});
}

void FileCommit::stage(OutputFile& file) { add(file.stage(), file.path()); }

void FileCommit::stage_text(const std::string& target, std::string_view content) {
  std::optional<std::string> temp = stage_replacement(target, content);
  if (!temp) throw FileError("Unable to write to " + target);
  add(std::move(*temp), target);
}

void FileCommit::commit() {
  if (staged_.empty()) return;
  const std::string folder = folder_or_here(folder_);
  const std::string record_path = in_folder(folder_, kCommitRecordName);

  std::string record =
      std::string(kRecordHeader) + "\ncommand " + what_ + "\nstarted " + utc_now() + "\n";
  for (const Staged& file : staged_) {
    record += "file " + escaped(file_name_of(file.temp)) + " " +
              escaped(file_name_of(file.target)) + "\n";
  }
  record += "end " + std::to_string(staged_.size()) + "\n";

  // The record appears whole or not at all, and is on the disk before the first rename.
  const PathKind at_record = path_kind(record_path);
  // Recovery reads a record only from a regular file, so anything else at that path stops the
  // commit. A regular file there is replaced.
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
  // The renames are flushed before the record is removed. Otherwise a crash could keep the removal
  // but lose a rename, with nothing left to repeat it.
  if (!os::sync_folder(folder) || !os::remove(record_path)) {
    throw CommitError("Unable to write to " + record_path);
  }
  // The result is ignored because a record that reappears after a crash does no harm to the
  // change: its staged files are gone, so recovery moves nothing and removes it again.
  os::sync_folder(folder);
}

std::optional<std::string> recover_interrupted_commit(const std::string& folder_arg) {
  const std::string record_path = in_folder(folder_arg, kCommitRecordName);
  const PathKind kind = path_kind(record_path);
  if (kind == PathKind::Absent) return std::nullopt;
  const std::string folder = folder_or_here(folder_arg);

  std::optional<Record> record;
  if (kind == PathKind::Regular) {
    std::string text;
    try {
      // A failed read, whether returned or thrown, leaves record empty and is handled like an
      // incomplete record.
      if (read_whole_file(record_path, text)) record = parse_record(text);
    } catch (const FileError&) {
      record.reset();
    }
  }
  if (!record) {
    // Nothing was renamed before the record was complete: the staged files are left for the
    // removal of stale temporary files, and the folder is as it was.
    if (!os::remove(record_path)) throw CommitError("Unable to write to " + record_path);
    return "Dropped an incomplete commit record in " + without_trailing_separator(folder) +
           ": nothing there was changed";
  }

  std::size_t moved = 0;
  // Repeating this loop is harmless, since files already moved are skipped; recovery can itself be
  // interrupted and run again.
  for (const auto& [staged_name, target_name] : record->files) {
    const std::string staged = in_folder(folder_arg, staged_name);
    // A staged file that is gone was renamed before the process ended.
    if (path_kind(staged) != PathKind::Regular) continue;
    const std::string target = in_folder(folder_arg, target_name);
    if (!os::rename_over(staged, target)) throw CommitError("Unable to write to " + target);
    // Counts the renames of this run only: if 5 of 8 files were moved before the interruption, the
    // message says "3 files put in place".
    ++moved;
  }
  // Same order as in commit: flush the renames, then give up the record that could repeat them.
  if (!os::sync_folder(folder) || !os::remove(record_path)) {
    throw CommitError("Unable to write to " + record_path);
  }
  os::sync_folder(folder);
  const std::string command = record->command.empty() ? "change" : record->command;
  return "Finished an interrupted " + command + " from " + record->started + ": " +
         files_text(moved) + " put in place";
}

// Members are initialized in the order of their declaration, so lock_ must stay declared before
// recovered_: recovery may rename files only while the lock is held. If recovery throws, the
// already built lock_ is destroyed.
FolderLock::FolderLock(const std::string& dir)
    : lock_(dir), recovered_(recover_interrupted_commit(dir)) {}

}  // namespace tavrinel::common
