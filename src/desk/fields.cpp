#include "desk/fields.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/file.h"
#include "settings/settings_keys.h"

namespace tavrinel::desk {
namespace {

using patch::RunRequest;

using R = RunRequest;

// A field shows the request's text of one role; its key is the role's in the kinds' table, or
// the version's.
constexpr MainField field(std::size_t index, std::string_view control, std::string R::*role,
                          std::string_view group, bool selects_on_focus) {
  const std::string_view key =
      role == &R::version ? settings::key::kVersion : patch::kind_input(role)->key;
  return {index, control, key, role, group, selects_on_focus};
}

constexpr std::array<MainField, kMainFieldCount> kFields{{
    field(0, "Edit1", &R::base_statics, "GroupBox1", false),
    field(1, "Edit2", &R::base_staidx, "GroupBox1", false),
    field(2, "Edit3", &R::patched_statics, "GroupBox2", false),
    field(3, "Edit4", &R::patched_staidx, "GroupBox2", false),
    field(4, "Edit5", &R::version, "GroupBox5", false),
    field(5, "Edit7", &R::base_map, "GroupBox6", true),
    field(6, "Edit8", &R::patched_map, "GroupBox7", true),
    field(7, "Edit10", &R::base_multi, "GroupBox9", false),
    field(8, "Edit11", &R::base_multi_idx, "GroupBox9", false),
    field(9, "Edit12", &R::patched_multi, "GroupBox10", false),
    field(10, "Edit13", &R::patched_multi_idx, "GroupBox10", false),
    field(11, "Edit14", &R::base_verdata, "GroupBox11", true),
    field(12, "Edit15", &R::patched_verdata, "GroupBox12", true),
}};

}  // namespace

const std::array<MainField, kMainFieldCount>& main_fields() { return kFields; }

const MainField* main_field(std::string_view control) {
  for (const MainField& f : kFields) {
    if (f.control == control) return &f;
  }
  return nullptr;
}

std::vector<const MainField*> group_fields(std::string_view group) {
  std::vector<const MainField*> fields;
  for (const MainField& f : kFields) {
    if (f.group == group && !f.usual_file().empty()) fields.push_back(&f);
  }
  return fields;
}

FieldTexts stored_field_texts(const settings::IniFile& settings) {
  const settings::IniSnapshot stored = settings.snapshot();
  FieldTexts texts;
  for (const MainField& f : kFields)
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
  for (const MainField& f : kFields) request.*f.role = texts[f.index];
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
  if (std::filesystem::is_directory(common::native_path(folder), error)) return folder;
  return current_dir;
}

}  // namespace tavrinel::desk
