// Every file of one run, named once from its request with its identity: the inputs of every
// kind, each kind's patch files, the descriptor, the info file and the settings file. Every
// check of what a run, an apply or a saved picture may write compares against this one value.
//   const RunFiles files(request);
//   if (common::same_file(files.input(i).identity, files.descriptor().identity)) ...
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/file.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"

namespace tavrinel::patch {

// One file of the run: its path as the run names it, and what it is on the disk.
struct RunFile {
  std::string path;
  common::FileIdentity identity;
  // For an input or a patch file: whether its kind is switched on.
  bool switched_on = false;
};

// working_dir + shard name + ".ini": the shard descriptor.
std::string descriptor_path(const RunRequest& request);
// working_dir + shard name + ".inf": the auto-update info file.
std::string info_path(const RunRequest& request);

class RunFiles {
 public:
  explicit RunFiles(const RunRequest& request);

  // The files of every kind, in run order.
  const std::array<KindFiles, kKindCount>& kinds() const { return kinds_; }
  // Every input that the request names, switched on or not, in run order.
  const std::vector<RunFile>& inputs() const { return inputs_; }
  // The patch files of every kind, switched on or not, in run order.
  const std::vector<RunFile>& patch_files() const { return patch_files_; }
  const RunFile& descriptor() const { return descriptor_; }
  const RunFile& info() const { return info_; }
  // The settings file; its path is empty when the request names none.
  const RunFile& settings() const { return settings_; }

  // The first input that names the same file as path's identity, or nullptr.
  const RunFile* input_naming(const common::FileIdentity& file) const;
  // The identities of the inputs and the settings file that exist: no output may be one.
  std::vector<common::FileId> input_and_settings_ids() const;
  // The identities of every file of the run that exists: nothing but the run itself may write
  // over them (apply's copies, the picture, a saved log).
  std::vector<common::FileId> existing_ids() const;

 private:
  std::array<KindFiles, kKindCount> kinds_;
  std::vector<RunFile> inputs_;
  std::vector<RunFile> patch_files_;
  RunFile descriptor_;
  RunFile info_;
  RunFile settings_;
};

}  // namespace tavrinel::patch
