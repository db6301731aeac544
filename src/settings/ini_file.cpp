#include "settings/ini_file.h"

#include "common/code_page.h"
#include "common/file.h"
#include "settings/ini_encoding.h"
#include "settings/ini_text.h"

namespace tavrinel::settings {
namespace {

using common::FileError;

// A value is one line of the file: a line break in it would make lines of its own.
std::string_view single_line(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

}  // namespace

IniFile::IniFile(std::string path, LineEnd new_file_line_end, Durability durability, Links links)
    : path_(std::move(path)),
      new_file_line_end_(new_file_line_end),
      durability_(durability),
      links_(links) {}

bool read_ini_text(const std::string& path, std::string& text) {
  std::string bytes;
  const bool found = common::read_whole_file(path, bytes);
  text = IniText(bytes, common::ansi_code_page()).text();
  return found;
}

std::string IniFile::load() const {
  std::string text;
  read_ini_text(path_, text);
  return text;
}

IniText IniFile::load_for_edit(std::string& target) const {
  const FileError refused("Unable to write to " + path_);
  target = links_ == Links::WriteThrough ? common::resolve_links(path_) : path_;
  // Anything but a regular file at the name (a folder, a FIFO, a device) cannot take the
  // settings: a refused write.
  const common::PathKind kind = common::path_kind(target);
  if (kind == common::PathKind::Directory || kind == common::PathKind::Other) throw refused;
  try {
    std::string content;
    common::read_whole_file(target, content);
    return {content, common::ansi_code_page()};
  } catch (const std::exception&) {
    throw refused;
  }
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  return snapshot().read_string(section, key, default_value);
}

std::int32_t IniFile::read_integer(std::string_view section, std::string_view key,
                                   std::int32_t default_value) const {
  return snapshot().read_integer(section, key, default_value);
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool default_value) const {
  return snapshot().read_bool(section, key, default_value);
}

IniChanges& IniChanges::erase_section(std::string_view section) {
  edits_.push_back({true, std::string(section), {}, {}});
  return *this;
}

IniChanges& IniChanges::set(std::string_view section, std::string_view key,
                            std::string_view value) {
  edits_.push_back(
      {false, std::string(section), std::string(key), std::string(single_line(value))});
  return *this;
}

std::string IniFile::edited_text(const IniChanges& changes, std::string& target,
                                 bool& changed) const {
  const IniText file = load_for_edit(target);
  std::string text = file.text();
  const std::string_view fallback = new_file_line_end_ == LineEnd::CRLF ? "\r\n" : "\n";
  changed = false;
  try {
    for (const auto& edit : changes.edits_) {
      if (edit.erase) {
        if (auto erased = ini_erase_section(text, edit.section)) {
          text = std::move(*erased);
          changed = true;
        }
      } else {
        // The line end of the text as it stands: an erase may have left it empty.
        text =
            ini_assign(text, edit.section, edit.key, edit.value, detect_line_end(text, fallback));
        changed = true;
      }
    }
  } catch (const std::exception&) {
    throw FileError("Unable to write to " + path_);
  }
  // Back in the file's own encoding; a character that it cannot hold refuses the write, so that
  // the file keeps its old value rather than one that would read back as another.
  try {
    return file.encode(text);
  } catch (const EncodingError& e) {
    throw FileError("Unable to write to " + path_ + ": " + e.what());
  } catch (const std::exception&) {
    throw FileError("Unable to write to " + path_);
  }
}

void IniFile::apply(const IniChanges& changes) {
  std::string target;
  bool changed = false;
  const std::string text = edited_text(changes, target, changed);
  if (changed) replace(target, text);
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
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

// The file layer writes a temporary file beside the target, flushes it to disk (when Synced) and
// renames it over the target, so that readers and crashes see either the old or the new
// content, never a torn file. The folder is not flushed: after a crash the rename may be lost,
// leaving the old content whole. A temporary file left by a killed process carries its process
// id, so that a later run can tell it is stale.
void IniFile::replace(const std::string& target, const std::string& content) {
  const auto durability =
      durability_ == Durability::Synced ? common::Durability::Synced : common::Durability::Unsynced;
  if (!common::replace_file(target, content, durability)) {
    throw FileError("Unable to write to " + path_);
  }
}

}  // namespace tavrinel::settings
