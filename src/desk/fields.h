// The main window's fields: which exist, the settings key each mirrors, its role in a run, its
// group and the usual name of its file; how a field is stored when it is left, how the fields
// are filled when the window is activated, and which files a dropped folder gives a group. The
// fields are the layout's edit rows that show a role (layout.h); their keys and file names are
// their roles' in the kinds' table (patch/patch_kind.h).
//   for (const MainField& f : main_fields()) set_text(f.control, stored[f.index]);
//   store_field(settings, *main_field("Edit1"), "C:\\client\\statics0.mul");
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "patch/client_files.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"
#include "settings/ini_file.h"

namespace tavrinel::desk {

struct MainField {
  std::size_t index;         // place in main_fields(), the order of activation
  std::string_view control;  // "Edit1"
  std::string_view key;      // "OStatics", in section "Custom"
  std::string patch::RunRequest::*role;
  std::string_view group;  // "GroupBox1"; "GroupBox5" for the version
  bool selects_on_focus;   // selects its whole text when the keyboard brings the focus

  // The client's name for the field's file, "statics0.mul"; empty for the version.
  constexpr std::string_view usual_file() const { return patch::client_file_name(role); }
};

// A field for each input of every kind, and the version.
inline constexpr std::size_t kMainFieldCount = patch::kKindInputCount + 1;
using FieldTexts = std::array<std::string, kMainFieldCount>;

// The fields in the order in which activation reads them.
const std::array<MainField, kMainFieldCount>& main_fields();
// The field of that control name, or nullptr.
const MainField* main_field(std::string_view control);
// The path fields of a group box ("GroupBox1"), upper first; empty for any other name.
std::vector<const MainField*> group_fields(std::string_view group);

// Activation: the text of each field as the settings file holds it ("" when absent), in the
// order of main_fields(). Throws what reading the file throws.
FieldTexts stored_field_texts(const settings::IniFile& settings);

// Leaving a field: its text, unchanged, to its key, whether it changed or not.
void store_field(settings::IniFile& settings, const MainField& field, std::string_view text);

// A run's request: the paths and the version as the fields hold them now, the shard's values
// from the settings file, read once.
patch::RunRequest run_request(const settings::IniFile& settings, const std::string& working_dir,
                              const FieldTexts& texts);
// The request as the settings file holds it (the checks of a run look at what was stored).
patch::RunRequest stored_request(const settings::IniFile& settings, const std::string& working_dir);

// The path of the file in folder whose name is name without regard to ASCII case (an exact
// match first); empty when the folder holds no such regular file.
std::string file_in_folder(const std::string& folder, std::string_view name);

// A folder dropped on a group: each of its fields with the file of its usual name found there.
// A field whose file is missing is left out (it keeps its text).
struct DroppedFile {
  const MainField* field;
  std::string path;
};
std::vector<DroppedFile> folder_drop(std::string_view group, const std::string& folder);

// Where a file dialog for a field holding path starts: the folder itself when path names one,
// else the folder of the path when it exists, else current_dir.
std::string browse_start_folder(const std::string& path, const std::string& current_dir);

}  // namespace tavrinel::desk
