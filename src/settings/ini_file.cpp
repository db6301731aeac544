#include "settings/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file.h"
#include "settings/ini_text.h"

namespace tavrinel::settings {
namespace {

using common::FileError;

bool write_all(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A value is one line of the file: a line break in it would make lines of its own.
std::string_view single_line(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

}  // namespace

IniFile::IniFile(std::string path, LineEnd new_file_line_end, Durability durability)
    : path_(std::move(path)), new_file_line_end_(new_file_line_end), durability_(durability) {}

std::string IniFile::load() const {
  std::string content;
  common::read_whole_file(path_, content);
  return content;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  return snapshot().read_string(section, key, default_value);
}

std::int32_t IniFile::read_integer(std::string_view section, std::string_view key,
                                   std::int32_t default_value) const {
  return snapshot().read_integer(section, key, default_value);
}

bool IniFile::read_bool(std::string_view section, std::string_view key,
                        bool default_value) const {
  return snapshot().read_bool(section, key, default_value);
}

IniChanges& IniChanges::erase_section(std::string_view section) {
  edits_.push_back({true, std::string(section), {}, {}});
  return *this;
}

IniChanges& IniChanges::set(std::string_view section, std::string_view key,
                            std::string_view value) {
  edits_.push_back({false, std::string(section), std::string(key), std::string(single_line(value))});
  return *this;
}

void IniFile::apply(const IniChanges& changes) {
  std::string text = load();
  const std::string_view fallback = new_file_line_end_ == LineEnd::CRLF ? "\r\n" : "\n";
  bool changed = false;
  for (const auto& edit : changes.edits_) {
    if (edit.erase) {
      if (auto erased = ini_erase_section(text, edit.section)) {
        text = std::move(*erased);
        changed = true;
      }
    } else {
      // The line end of the text as it stands: an erase may have left it empty.
      text = ini_assign(text, edit.section, edit.key, edit.value, detect_line_end(text, fallback));
      changed = true;
    }
  }
  if (changed) replace(text);
}

void IniFile::write_string(std::string_view section, std::string_view key,
                           std::string_view value) {
  apply(IniChanges().set(section, key, value));
}

void IniFile::write_integer(std::string_view section, std::string_view key, std::int32_t value) {
  write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
  write_string(section, key, value ? "1" : "0");
}

void IniFile::erase_section(std::string_view section) {
  apply(IniChanges().erase_section(section));
}

// Writes a temporary file beside the target, flushes it to disk (when Synced) and renames it over
// the target, so that readers and crashes see either the old or the new content, never a torn
// file. The folder is not flushed: after a crash the rename may be lost, leaving the old content
// whole.
void IniFile::replace(const std::string& content) {
  const FileError refused("Unable to write to " + path_);
  if (!common::write_permitted(path_)) throw refused;

  struct stat old{};
  bool existed = ::stat(path_.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) throw refused;

  std::string temp = common::folder_of(path_) + "/.tavrinel-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw refused;
  mode_t mode = existed ? (old.st_mode & 07777) : [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, content) &&
            (durability_ == Durability::Unsynced || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw refused;
  }
}

}  // namespace tavrinel::settings
