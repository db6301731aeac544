// Verification of a finished run: each patch file's byte sum against the descriptor, and the
// patch set applied to the base copies, in a streaming pass that writes nothing, against the
// patched copies, judged as the run's own comparison judges blocks and entries.
//   VerifyReport report = verify_run(request_from_settings(ini.snapshot(), dir));
//   for (const std::string& line : report_lines(report)) puts(line.c_str());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/patch_files.h"
#include "common/bytes.h"
#include "common/index_entry.h"
#include "patch/run_request.h"

namespace tavrinel::check {

// One file's first fault and how many blocks or entries of it were at fault.
struct FileFault {
  std::string file;
  std::string first;  // the first faulty block or entry, or what is wrong with the file
  std::uint32_t count = 0;
};

struct KindReport {
  Kind kind = Kind::Map;
  std::string name;
  bool checked = false;              // switched on in the settings
  std::uint32_t compared = 0;        // blocks or patched entries compared
  std::uint32_t changed = 0;         // change records (map, statics, multi) or verdata records
  std::uint32_t removed = 0;         // removal records
  std::uint32_t from_base = 0;       // verdata: patched entries found among the base entries
  std::uint32_t left_out = 0;        // blocks or entries the run leaves out for malformed input
  std::uint32_t differing = 0;       // blocks or entries that differ after applying the patch
  std::optional<std::uint32_t> sum;  // the byte sum computed, when it could be
  std::vector<FileFault> faults;     // in the order found, one per file
  std::string first_left_out;        // the first block or entry left out, and why

  // Counts a block or entry that the run leaves out; the first one's text is kept.
  void leave_out(const std::string& what);

  bool ok() const { return faults.empty(); }
  // Adds a fault of file: the first one's text is kept, later ones are counted.
  void fault(const std::string& file, const std::string& what);
};

struct VerifyReport {
  std::vector<KindReport> kinds;
  // At least one kind was checked, and every checked kind holds.
  bool ok() const;
};

// Verifies every switched-on generator's patch files of the run that request describes.
VerifyReport verify_run(const patch::RunRequest& request);

// One line per kind with its counts, then one line per faulty file; a closing line when no
// generator is switched on, so that nothing was checked.
std::vector<std::string> report_lines(const VerifyReport& report);

// Whether an index block as an updater's copy holds it (entry, and its data when readable)
// is the one the patched copy holds, as the run's comparison judges: a patched block without
// data matches a block without data or of the same length; one of length 0 any block of
// length 0; any other the same length and data bytes. applied_data is nullopt when the applied
// entry's data cannot be read.
bool index_blocks_match(const common::IndexEntry& applied,
                        const std::optional<common::Bytes>& applied_data,
                        const common::IndexEntry& patched, common::Bytes patched_data);

}  // namespace tavrinel::check
