// Verification of a finished run: each kind's byte sum against the descriptor, and the patch
// set applied to the base copies, in a streaming pass that writes nothing, against the patched
// copies, judged as the run's own comparison judges blocks and entries. Map, statics and multi
// take a bounded amount of memory whatever the files' sizes and length fields say; verdata views
// the base and patched files whole (mapped, not copied), as the run does.
//   VerifyReport report = verify_run(request_from_settings(ini.snapshot(), dir));
//   for (const std::string& line : report_lines(report)) puts(line.c_str());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/patch_files.h"
#include "common/index_entry.h"
#include "patch/patch_kind.h"
#include "patch/run_request.h"

namespace tavrinel::check {

// One file's first fault and how many faults it had.
struct FileFault {
  std::string file;
  std::string first;  // the first faulty block or entry, or what is wrong with the file
  std::uint32_t count = 0;
};

struct KindReport {
  const patch::PatchKind* kind = nullptr;
  bool checked = false;                 // switched on in the settings
  std::uint32_t compared = 0;           // blocks or patched entries compared
  std::uint32_t changed = 0;            // change records (map, statics, multi) or verdata records
  std::uint32_t removed = 0;            // removal records
  std::uint32_t from_base = 0;          // verdata: patched entries found among the base entries
  std::uint32_t left_out = 0;           // blocks or entries the run leaves out for malformed input
  std::uint32_t differing = 0;          // blocks or entries that differ after applying the patch
  std::optional<std::uint32_t> sum;     // the byte sum computed, when it could be
  std::string descriptor;               // the descriptor's file name
  std::optional<std::uint32_t> stated;  // the descriptor's byte sum, when it holds a number
  std::string stated_text;              // the descriptor's value as it stands
  std::vector<FileFault> faults;        // in the order found, one per file
  std::string first_left_out;           // the first block or entry left out, and why

  // Counts a block or entry that the run leaves out; the first one's text is kept.
  void leave_out(const std::string& what);
  // Adds a fault of file: the first one's text is kept, later ones are counted.
  void fault(const std::string& file, const std::string& what);

  // The sum was computed and the descriptor does not state it.
  bool sum_wrong() const { return sum.has_value() && stated != sum; }
  bool ok() const { return faults.empty() && differing == 0 && !sum_wrong(); }
};

struct VerifyReport {
  // What verify did to the folder before it checked: an interrupted run that it finished.
  std::vector<std::string> notes;
  std::vector<KindReport> kinds;
  // Patch files of this shard in the working directory that the descriptor does not list,
  // such as those of an earlier run with more kinds switched on: a warning, no fault.
  std::vector<std::string> not_in_release;
  // What the info file says that a run with today's settings would not write (verify_run).
  std::vector<std::string> info_faults;
  // At least one kind was checked, every checked kind holds and the info file matches.
  bool ok() const;
};

// Verifies every switched-on kind's patch files of the run that request describes, and holds the
// info file to the settings, holding the working folder's lock (and finishing a run that a kill
// interrupted there first).
VerifyReport verify_run(const patch::RunRequest& request);
// verify_run's check of the kinds, for a caller that holds the working folder's lock already and
// holds the info file to the settings itself (pack).
VerifyReport verify_files(const patch::RunRequest& request);

// The notes, then one line per kind with its counts, then one line per faulty file, one per
// patch file not in the release ("Shard_map0.pch is not part of this release"), one per fault of
// the info file, and last the verdict: "verify: OK (4 kinds)" or "verify: FAILED: statics
// (1 block), map (byte sum)", with "info file" among the failures when it does not match.
std::vector<std::string> report_lines(const VerifyReport& report);

// Whether an index block as an updater's copy holds it (applied) is the one the patched copy
// holds, as the run's comparison judges: a patched block without data matches a block without
// data or of the same length; one of length 0 any block of length 0; any other the same length
// and data, which data_equal() tells (asked only then).
template <class DataEqual>
bool index_blocks_match(const common::IndexEntry& applied, const common::IndexEntry& patched,
                        DataEqual&& data_equal) {
  if (!patched.has_data()) return !applied.has_data() || applied.length == patched.length;
  if (patched.length == 0) return applied.length == 0;
  return applied.has_data() && applied.length == patched.length && data_equal();
}

}  // namespace tavrinel::check
