#include "desk/fields.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/file.h"
#include "desk/layout.h"
#include "settings/settings_keys.h"

namespace tavrinel::desk {
namespace {

using patch::RunRequest;

// The main window's edit fields that show a role of the request, in the order of their
// numbers; each one's key is its role's in the kinds' table, or the version's.
std::array<MainField, kMainFieldCount> make_fields() {
  std::vector<const ControlRow*> edits;
  for (const ControlRow& c : main_window_controls()) {
    if (c.field.role != nullptr) edits.push_back(&c);
  }
  std::stable_sort(edits.begin(), edits.end(), [](const ControlRow* a, const ControlRow* b) {
    return control_number(a->name) < control_number(b->name);
  });
  std::array<MainField, kMainFieldCount> fields{};
  for (std::size_t i = 0; i < fields.size() && i < edits.size(); ++i) {
    const ControlRow& c = *edits[i];
    const std::string_view key = c.field.role == &RunRequest::version
                                     ? settings::key::kVersion
                                     : patch::kind_input(c.field.role)->key;
    fields[i] = {i, c.name, key, c.field.role, c.parent, c.field.selects_on_focus};
  }
  return fields;
}

const std::array<MainField, kMainFieldCount>& field_table() {
  static const std::array<MainField, kMainFieldCount> made = make_fields();
  return made;
}

}  // namespace

const std::array<MainField, kMainFieldCount>& main_fields() { return field_table(); }

const MainField* main_field(std::string_view control) {
  for (const MainField& f : field_table()) {
    if (f.control == control) return &f;
  }
  return nullptr;
}

std::vector<const MainField*> group_fields(std::string_view group) {
  std::vector<const MainField*> fields;
  for (const MainField& f : field_table()) {
    if (f.group == group && !f.usual_file().empty()) fields.push_back(&f);
  }
  return fields;
}

FieldTexts stored_field_texts(const settings::IniFile& settings) {
  const settings::IniSnapshot stored = settings.snapshot();
  FieldTexts texts;
  for (const MainField& f : field_table())
    texts[f.index] = stored.read_string(settings::kSection, f.key, "");
  return texts;
}

void store_field(settings::IniFile& settings, const MainField& field, std::string_view text) {
  settings.write_string(settings::kSection, field.key, text);
}

RunRequest run_request(const settings::IniFile& settings, const std::string& working_dir,
                       const FieldTexts& texts) {
  RunRequest request;
  request.working_dir = working_dir;
  request.settings_path = settings.path();
  patch::read_shard_settings(settings.snapshot(), request);
  for (const MainField& f : field_table()) request.*f.role = texts[f.index];
  return request;
}

RunRequest stored_request(const settings::IniFile& settings, const std::string& working_dir) {
  RunRequest request = patch::request_from_settings(settings.snapshot(), working_dir);
  request.settings_path = settings.path();
  return request;
}

std::string file_in_folder(const std::string& folder, std::string_view name) {
  // The names as the folder holds them, so that the path shows the file's own spelling also
  // where the file system ignores case.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(common::native_path(folder), error)) {
    const std::u8string u8 = entry.path().filename().u8string();
    names.emplace_back(u8.begin(), u8.end());
  }
  std::sort(names.begin(), names.end());
  for (const bool exact : {true, false}) {
    for (const std::string& entry : names) {
      if (exact ? entry != name : !common::equal_ignoring_ascii_case(entry, name)) continue;
      std::string path = common::path_in(folder, entry);
      if (common::file_exists(path)) return path;
    }
  }
  return {};
}

std::vector<DroppedFile> folder_drop(std::string_view group, const std::string& folder) {
  std::vector<DroppedFile> found;
  for (const MainField* f : group_fields(group)) {
    std::string path = file_in_folder(folder, f->usual_file());
    if (!path.empty()) found.push_back({f, std::move(path)});
  }
  return found;
}

std::string browse_start_folder(const std::string& path, const std::string& current_dir) {
  if (path.empty()) return current_dir;
  if (common::path_kind(path) == common::PathKind::Directory) return path;
  std::string folder = common::folder_of(path);
  std::error_code error;
  // The path's file need not exist, only its folder; a lookup that fails counts as no folder and
  // falls back to current_dir.
  if (std::filesystem::is_directory(common::native_path(folder), error)) return folder;
  return current_dir;
}

}  // namespace tavrinel::desk
