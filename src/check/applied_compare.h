// Whether the copies that an updater made (apply_run, apply_archive) are the world the shard
// built: each switched-on kind's applied files against its patched copies, judged as the run's
// comparison judges them. Map blocks equal; index blocks with the same length and data (the
// data may lie elsewhere in the file); every patched verdata entry present with the same file
// id, block id, length and data. Blocks and entries that the patched copy does not hold whole
// are not compared.
//   for (const AppliedKind& k : compare_applied(request, "/tmp/applied/")) if (k.differing) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch/patch_kind.h"
#include "patch/run_request.h"

namespace tavrinel::check {

struct AppliedKind {
  const patch::PatchKind* kind = nullptr;
  std::vector<std::string> applied;  // the applied copies' paths, index first
  std::vector<std::string> patched;  // the patched copies they are compared with
  std::uint32_t compared = 0;        // blocks or patched entries
  std::uint32_t differing = 0;
  std::string first;  // the first differing block or entry: "block 2000", "entry 17"
};

// The switched-on kinds of request, their copies named as the base files in folder (ending in a
// separator). Throws common::FileError for a file that cannot be read.
std::vector<AppliedKind> compare_applied(const patch::RunRequest& request,
                                         const std::string& folder);

}  // namespace tavrinel::check
