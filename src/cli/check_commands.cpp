#include "cli/check_commands.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "check/apply.h"
#include "check/change_map.h"
#include "check/patch_files.h"
#include "check/relief.h"
#include "check/verify.h"
#include "cli/cli_app.h"
#include "cli/png_file.h"
#include "common/file.h"
#include "patch/run_request.h"
#include "settings/ini_file.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::cli {
namespace {

namespace fs = std::filesystem;

patch::RunRequest request_here() {
  const std::string working_dir = settings::current_working_directory_path();
  const settings::IniFile ini(working_dir + std::string(settings::kSettingsFileName));
  return patch::request_from_settings(ini.snapshot(), working_dir);
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

fs::path folder_of(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// Removes the outputs of a kind whose patch could not be applied, so that no half-written copy
// is taken for a result.
class OutputsGuard {
 public:
  void add(const std::string& path) { paths_.push_back(path); }
  void keep() { paths_.clear(); }
  ~OutputsGuard() {
    std::error_code ec;
    for (const std::string& p : paths_) fs::remove(p, ec);
  }

 private:
  std::vector<std::string> paths_;
};

void apply_kind(const check::PatchKind& kind, const std::string& dir) {
  using check::file_name_of;
  const std::string out_data = dir + std::string(file_name_of(kind.base_data));
  OutputsGuard guard;
  switch (kind.kind) {
    case check::Kind::Map: {
      common::InputFile base(kind.base_data);
      common::InputFile patch(kind.patch);
      common::OutputFile out(out_data, 1 << 20);
      guard.add(out_data);
      const check::ApplyCounts counts = check::apply_map_patch(base, patch, out);
      out.close();
      std::printf("map: %u blocks from %s into %s\n", counts.changed, kind.patch.c_str(),
                  out_data.c_str());
      break;
    }
    case check::Kind::Verdata: {
      std::vector<std::uint8_t> base;
      std::vector<std::uint8_t> patch;
      {
        common::InputFile base_file(kind.base_data);
        common::InputFile patch_file(kind.patch);
        base = check::read_all(base_file);
        patch = check::read_all(patch_file);
      }
      common::OutputFile out(out_data, 1 << 20);
      guard.add(out_data);
      const check::ApplyCounts counts = check::apply_verdata_patch(base, patch, kind.patch, out);
      out.close();
      std::printf("verdata: the base entries and %u entries from %s into %s\n", counts.changed,
                  kind.patch.c_str(), out_data.c_str());
      if (counts.dropped != 0) {
        std::printf("verdata: %u base entries with data outside %s were left out\n", counts.dropped,
                    kind.base_data.c_str());
      }
      break;
    }
    default: {
      const std::string out_index = dir + std::string(file_name_of(kind.base_index));
      common::InputFile base_index(kind.base_index);
      common::InputFile base_data(kind.base_data);
      common::InputFile index_patch(kind.patch);
      common::InputFile data_patch(kind.data_patch);
      common::OutputFile index_out(out_index, 1 << 20);
      guard.add(out_index);
      common::OutputFile data_out(out_data, 1 << 20);
      guard.add(out_data);
      const check::ApplyCounts counts = check::apply_indexed_patch(
          base_index, base_data, index_patch, data_patch, index_out, data_out);
      index_out.close();
      data_out.close();
      std::printf("%s: %u blocks changed and %u removed from %s and %s into %s and %s\n",
                  std::string(kind.name).c_str(), counts.changed, counts.removed,
                  kind.patch.c_str(), kind.data_patch.c_str(), out_index.c_str(), out_data.c_str());
      break;
    }
  }
  guard.keep();
}

}  // namespace

int apply_command(const std::string& dir_arg) {
  const patch::RunRequest request = request_here();
  const auto kinds = check::patch_kinds(request);

  std::error_code ec;
  fs::create_directories(dir_arg, ec);
  if (ec || !fs::is_directory(dir_arg)) throw common::FileError("Cannot create file " + dir_arg);
  if (same_folder(dir_arg, request.working_dir)) {
    std::fprintf(stderr, "apply: %s is the working directory; name another folder\n",
                 dir_arg.c_str());
    return kExitUsage;
  }
  // The copies get the base files' names, so no input may lie in the folder, and no two
  // base files of the switched-on kinds may share a name.
  std::vector<std::string> names;
  for (const check::PatchKind& kind : kinds) {
    for (const std::string* input :
         {&kind.base_index, &kind.base_data, &kind.patched_index, &kind.patched_data}) {
      if (!input->empty() && same_folder(folder_of(*input), dir_arg)) {
        std::fprintf(stderr, "apply: %s holds the input %s; name another folder\n", dir_arg.c_str(),
                     input->c_str());
        return kExitUsage;
      }
    }
    if (!kind.switched_on) continue;
    for (const std::string* input : {&kind.base_index, &kind.base_data}) {
      if (input->empty() && input == &kind.base_index) continue;
      const std::string name(check::file_name_of(*input));
      if (name.empty()) {
        std::fprintf(stderr, "apply: the %s base file has no name in the settings\n",
                     std::string(kind.name).c_str());
        return kExitUsage;
      }
      for (const std::string& other : names) {
        if (other == name) {
          std::fprintf(
              stderr,
              "apply: two base files are named %s; their copies would overwrite each other\n",
              name.c_str());
          return kExitUsage;
        }
      }
      names.push_back(name);
    }
  }

  const std::string dir = settings::with_trailing_separator(dir_arg);
  int applied = 0;
  for (const check::PatchKind& kind : kinds) {
    if (!kind.switched_on) continue;
    apply_kind(kind, dir);
    ++applied;
  }
  if (applied == 0)
    std::printf("No generator is switched on in %s: nothing to apply\n",
                settings::kSettingsFileName.data());
  return kExitOk;
}

int verify_command() {
  const check::VerifyReport report = check::verify_run(request_here());
  for (const std::string& line : check::report_lines(report)) std::printf("%s\n", line.c_str());
  return report.ok() ? kExitOk : kExitFailed;
}

int picture_command(const std::string& file, unsigned scale) {
  const patch::RunRequest request = request_here();
  const auto kinds = check::patch_kinds(request);
  const check::PatchKind& statics = kinds[0];
  const check::PatchKind& map = kinds[1];
  if (map.patched_data.empty()) {
    std::fprintf(stderr, "picture: the settings name no patched map (PMap)\n");
    return kExitFailed;
  }
  check::HeightGrid heights;
  {
    common::InputFile map_file(map.patched_data);
    heights = check::read_heights(map_file, scale);
  }
  const check::ChangeMap changes = check::read_change_map(map.switched_on ? map.patch : "",
                                                          statics.switched_on ? statics.patch : "");
  write_png(file, check::render_relief(heights, changes));
  const check::ChangeCounts counts = check::count_changes(changes);
  std::printf("Wrote %s (%u x %u)\n", file.c_str(), heights.width, heights.height);
  std::printf("map patch (red): %u blocks\n", counts.map_only);
  std::printf("statics patch (cyan): %u blocks\n", counts.statics_only);
  std::printf("both (yellow): %u blocks\n", counts.both);
  return kExitOk;
}

}  // namespace tavrinel::cli
