// IniFile: access to one INI text file by its full path. Every operation goes to the file at
// once; nothing is cached. Writes replace the file atomically, through a temporary file that
// is renamed over it; IniChanges gathers several edits into one replacement. A failed write or
// erase always says "Unable to write to <path>", whatever stands at the path (a folder, a FIFO,
// a read-only file). A file is read and written back in its own encoding (UTF-8, UTF-16 with a
// byte-order mark, or the ANSI code page: ini_encoding.h), and a write keeps the bytes of every
// line that it does not change.
//   IniFile ini(dir + "tavrinel.ini");
//   bool on = ini.read_bool("Custom", "PatchMap", false);
//   ini.write_string("Custom", "OMap", "/data/map0.mul");   // "Unable to write to ..." on failure
//   ini.apply(IniChanges().erase_section("Custom").set("Custom", "IP", ip));
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_encoding.h"
#include "settings/ini_snapshot.h"

namespace tavrinel::settings {

enum class LineEnd { LF, CRLF };

// Whether a write waits until the new content is on the disk before it replaces the file.
// Either way a reader or a crash sees the old or the new content whole; Unsynced suits files
// that a run writes as its outputs, which are no more durable than the patch files beside them.
enum class Durability { Synced, Unsynced };

// What a write does with a symbolic link at the path. The settings file's link is the
// operator's: the write goes to the file it leads to, in that file's folder, and the link
// stays. A run's outputs replace a link at their name like any other file, so that a link
// never carries a write elsewhere.
enum class Links { WriteThrough, Replace };

// Edits of an INI text, applied in order by IniFile::apply as one replacement of the file.
class IniChanges {
 public:
  IniChanges& erase_section(std::string_view section);
  // A value keeps only its first line: a line break would make lines of its own.
  IniChanges& set(std::string_view section, std::string_view key, std::string_view value);
  IniChanges& set_bool(std::string_view section, std::string_view key, bool value) {
    return set(section, key, value ? "1" : "0");
  }

 private:
  friend class IniFile;
  struct Edit {
    bool erase = false;
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Edit> edits_;
};

// The text of the INI file at path, read in its own encoding (ini_encoding.h); false, with an
// empty text, when there is no file. Throws FileError as common::read_whole_file does.
bool read_ini_text(const std::string& path, std::string& text);

class IniFile {
 public:
  // new_file_line_end is used for a file that does not exist yet; an existing file keeps its own.
  explicit IniFile(std::string path, LineEnd new_file_line_end = LineEnd::LF,
                   Durability durability = Durability::Synced, Links links = Links::WriteThrough);

  // The whole file parsed once: for a reader of many keys.
  IniSnapshot snapshot() const { return IniSnapshot(load()); }

  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;
  std::int32_t read_integer(std::string_view section, std::string_view key,
                            std::int32_t default_value) const;
  bool read_bool(std::string_view section, std::string_view key, bool default_value) const;

  void write_string(std::string_view section, std::string_view key, std::string_view value);
  void write_integer(std::string_view section, std::string_view key, std::int32_t value);
  void write_bool(std::string_view section, std::string_view key, bool value);
  void erase_section(std::string_view section);
  // Applies the changes to the file's text and replaces the file once; nothing is written when
  // they only erase sections that are absent.
  void apply(const IniChanges& changes);
  // What apply would write, without writing it: the file's bytes with the changes applied, in the
  // file's own encoding, the file that would be replaced (target) and whether anything changed.
  // Throws "Unable to write to <path>" where apply would fail before its write (a folder or a
  // FIFO at the path), and "Unable to write to <path>: the file is in <encoding>, which has no
  // ..." for a value that the file's encoding cannot hold.
  std::string edited_text(const IniChanges& changes, std::string& target, bool& changed) const;

  const std::string& path() const { return path_; }

 private:
  std::string load() const;
  // The text to edit and the file to replace, for a write or an erase.
  IniText load_for_edit(std::string& target) const;
  void replace(const std::string& target, const std::string& content);

  std::string path_;
  LineEnd new_file_line_end_;
  Durability durability_;
  Links links_;
};

}  // namespace tavrinel::settings
