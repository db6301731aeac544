// What the check does for each kind of patch file, in one table: verify, its report line, apply
// and the comparison of the applied copies.
// A new kind is one new entry (kind_checks.cpp) with its functions, not a case in each place that
// treats the kinds.
//   const KindCheck& check = kind_check(kind.kind->id);
//   check.verify(kind, report);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/applied_compare.h"
#include "check/verify.h"
#include "common/file.h"
#include "patch/patch_kind.h"

namespace tavrinel::check {

// Opens the copy of the base file at the path given, where the applied file is written.
using CopyOutput = std::function<common::OutputFile&(const std::string& base_path)>;

struct KindCheck {
  patch::KindId id;
  // Verifies the kind's patch files; throws common::FileError for a file that cannot be read.
  void (*verify)(const patch::KindFiles& kind, KindReport& report);
  // The counts of the kind's report line, before its byte sum.
  std::string (*counts)(const KindReport& report);
  // A number of the things that differ: "2 blocks", "1 entry".
  std::string (*units)(std::uint32_t n);
  // Applies the kind's patch files to its base files into copies that output opens, finished
  // but not committed; returns the lines that say what was applied. Throws ApplyError or
  // common::FileError.
  std::vector<std::string> (*apply)(const patch::KindFiles& kind, const CopyOutput& output);
  // Compares the applied copies with the patched ones (result.applied, result.patched: one
  // copy's inputs in the kind's order) into result's counts. Throws common::FileError.
  void (*compare_applied)(AppliedKind& result);
};

const KindCheck& kind_check(patch::KindId id);

// The entries' functions (verify_*.cpp, verify_report.cpp, apply.cpp, applied_compare.cpp).
std::string map_counts(const KindReport& k);
std::string indexed_counts(const KindReport& k);
std::string verdata_counts(const KindReport& k);
std::vector<std::string> apply_map_files(const patch::KindFiles& kind, const CopyOutput& output);
std::vector<std::string> apply_indexed_files(const patch::KindFiles& kind,
                                             const CopyOutput& output);
std::vector<std::string> apply_verdata_files(const patch::KindFiles& kind,
                                             const CopyOutput& output);
void compare_applied_map(AppliedKind& result);
void compare_applied_indexed(AppliedKind& result);
void compare_applied_verdata(AppliedKind& result);

}  // namespace tavrinel::check
