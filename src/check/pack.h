// The release archives that the shard offers its players' updater: the data file, a ZIP archive
// with exactly the patch files that the descriptor lists, the descriptor and (auto-update on)
// the info file; and, when base files are offered too, the base archive with the patched
// copies of the switched-on kinds' client files under their usual names. A release that fails
// verify, or whose descriptor or info file no longer matches the settings, is refused before
// anything is written. Same release, same bytes.
//   PackResult result = pack_release(request);   // locks the working directory
//   for (const std::string& line : pack_lines(result)) puts(line.c_str());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/verify.h"
#include "check/zip_writer.h"
#include "patch/run_request.h"

namespace tavrinel::check {

// One file to pack: its name in the archive and where it is read from.
struct PackSource {
  std::string name;
  std::string path;
};

struct ArchivePlan {
  std::string name;  // the archive's file name in the working directory
  std::vector<PackSource> sources;
};

// "Shard-42.zip": the last part of AutoUpdateData when it ends in ".zip" (any case), else
// shard name + "-" + LVersion + ".zip".
std::string data_archive_name(const patch::RunRequest& request);
// The last part of AutoUpdateBaseData when it ends in ".zip", else shard name + "-base-" +
// BaseLVersion + ".zip".
std::string base_archive_name(const patch::RunRequest& request);

// The client file names that the base archive gives the patched copies: "staidx0.mul" and
// "statics0.mul", "map0.mul", "multi.idx" and "multi.mul", "verdata.mul".
std::vector<std::string> usual_names(const patch::PatchKind& kind);

struct PackedArchive {
  std::string name;
  std::uint64_t size = 0;
  std::vector<ZipEntry> entries;
};

struct PackResult {
  VerifyReport verify;
  // Why nothing was packed; empty when the archives were written.
  std::vector<std::string> refusals;
  std::vector<PackedArchive> archives;
};

// The archives of the release that request describes, or the reasons it cannot be packed
// (verify is not run here). Reads the descriptor and the info file.
std::vector<ArchivePlan> plan_release(const patch::RunRequest& request,
                                      std::vector<std::string>& refusals);

// Locks the working directory, verifies the release, plans it and, when nothing stands in the
// way, writes every archive through the output layer, reads each back with its CRCs checked,
// and only then gives them their names. Throws common::FileError or ZipError; a failure leaves
// the archives of an earlier pack as they were.
PackResult pack_release(const patch::RunRequest& request);

// Per archive its name and size, then one line per entry with its size and its size packed;
// or the refusals.
std::vector<std::string> pack_lines(const PackResult& result);

}  // namespace tavrinel::check
