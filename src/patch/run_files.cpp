/*
 * Building a RunFiles derives the paths from the request and looks up each file's identity once,
 * so the object shows the disk as it was at that moment. The queries then work on these stored
 * identities, and a file created or replaced later is not noticed.
 */
#include "patch/run_files.h"

#include <algorithm>

namespace tavrinel::patch {
namespace {

RunFile run_file(std::string path, bool switched_on = false) {
  RunFile file{std::move(path), {}, switched_on};
  // Reads file.path because the parameter path has already been moved from.
  file.identity = common::file_identity_of(file.path);
  return file;
}

void add_id(const RunFile& file, std::vector<common::FileId>& ids) {
  // A file without an id adds nothing, and two paths to one file add a single id.
  if (file.identity.id && std::find(ids.begin(), ids.end(), *file.identity.id) == ids.end()) {
    ids.push_back(*file.identity.id);
  }
}

}  // namespace

std::string descriptor_path(const RunRequest& request) {
  return request.working_dir + request.shard_name + ".ini";
}

std::string info_path(const RunRequest& request) {
  return request.working_dir + request.shard_name + ".inf";
}

RunFiles::RunFiles(const RunRequest& request)
    : kinds_(kind_files(request)),
      descriptor_(run_file(descriptor_path(request))),
      info_(run_file(info_path(request))),
      settings_(run_file(request.settings_path)) {
  for (const KindFiles& kind : kinds_) {
    for (std::string& path : kind.inputs()) {
      // Unnamed inputs are dropped, so an index into inputs_ need not match the input's place
      // within its kind.
      if (!path.empty()) inputs_.push_back(run_file(std::move(path), kind.switched_on));
    }
    for (std::string& path : kind.outputs()) {
      patch_files_.push_back(run_file(std::move(path), kind.switched_on));
    }
  }
}

// The result points into inputs_ and is valid only while this RunFiles lives.
const RunFile* RunFiles::input_naming(const common::FileIdentity& file) const {
  for (const RunFile& input : inputs_) {
    if (common::same_file(input.identity, file)) return &input;
  }
  return nullptr;
}

std::vector<common::FileId> RunFiles::input_and_settings_ids() const {
  std::vector<common::FileId> ids;
  for (const RunFile& input : inputs_) add_id(input, ids);
  add_id(settings_, ids);
  return ids;
}

std::vector<common::FileId> RunFiles::existing_ids() const {
  std::vector<common::FileId> ids = input_and_settings_ids();
  for (const RunFile& file : patch_files_) add_id(file, ids);
  add_id(descriptor_, ids);
  add_id(info_, ids);
  return ids;
}

}  // namespace tavrinel::patch
