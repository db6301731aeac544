/*
 * Checks a finished run kind by kind and gathers the outcome in a VerifyReport. The descriptor is
 * read once; each switched-on kind that it lists then goes to its own checker, which fills in the
 * KindReport, and a file error in one kind becomes a fault there while the others are still
 * checked. A last pass looks for patch files that the descriptor does not list. verify_run wraps
 * this in the folder lock and adds the info file's findings.
 */
#include "check/verify.h"

#include <algorithm>
#include <charconv>

#include "check/kind_checks.h"
#include "check/release_match.h"
#include "common/file.h"
#include "common/file_commit.h"
#include "settings/ini_file.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

using patch::KindFiles;

std::optional<std::uint32_t> parse_sum(const std::string& text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // The whole text has to be a number that fits 32 bits: "12x", an empty text and "4294967296" all
  // give no value.
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}

}  // namespace

void KindReport::fault(const std::string& file, const std::string& what) {
  for (FileFault& f : faults) {
    if (f.file == file) {
      ++f.count;
      return;
    }
  }
  faults.push_back({file, what, 1});
}

void KindReport::leave_out(const std::string& what) {
  if (left_out++ == 0) first_left_out = what;
}

bool VerifyReport::ok() const {
  // A run that made nothing, or a folder without settings, is nothing to ship.
  return info_faults.empty() &&
         std::any_of(kinds.begin(), kinds.end(), [](const KindReport& k) { return k.checked; }) &&
         std::all_of(kinds.begin(), kinds.end(),
                     [](const KindReport& k) { return !k.checked || k.ok(); });
}

VerifyReport verify_run(const patch::RunRequest& request) {
  // Held until the function returns, so the patch files and the info file are judged under one
  // lock.
  const common::FolderLock lock(request.working_dir);
  VerifyReport result = verify_files(request);
  result.info_faults = info_file_mismatches(request);
  if (lock.recovered()) result.notes.insert(result.notes.begin(), *lock.recovered());
  return result;
}

VerifyReport verify_files(const patch::RunRequest& request) {
  VerifyReport result;
  const std::string descriptor = descriptor_path(request);
  std::string text;
  const bool have_descriptor = settings::read_ini_text(descriptor, text);
  const settings::IniSnapshot values(text);

  for (const KindFiles& kind : patch::kind_files(request)) {
    KindReport& report = result.kinds.emplace_back();
    report.kind = kind.kind;
    report.checked = kind.switched_on;
    report.descriptor = std::string(file_name_of(descriptor));
    if (!kind.switched_on) continue;
    if (!have_descriptor) {
      report.fault(descriptor, "does not exist: no run was made here");
      continue;
    }
    const std::string_view switch_key = kind.kind->switch_key;
    const std::string_view sum_key = kind.kind->sum_key;
    if (!values.read_bool(settings::kSection, switch_key, false)) {
      report.fault(descriptor, "has no " + std::string(switch_key) + ": the run skipped the " +
                                   std::string(kind.kind->name) + " patch");
      continue;
    }
    report.stated_text = values.read_string(settings::kSection, sum_key, "");
    report.stated = parse_sum(report.stated_text);
    try {
      kind_check(kind.kind->id).verify(kind, report);
    } catch (const common::FileError& e) {
      // The checker may have stored a sum before it threw. Without the reset, sum_wrong() could
      // report a byte-sum mismatch on top of the file error.
      report.sum.reset();
      report.fault("", e.what());
    }
  }
  if (have_descriptor) {
    for (const KindFiles& kind : patch::kind_files(request)) {
      // The descriptor decides here, not the settings: files of a kind that is switched on but
      // that the run skipped are listed too.
      if (values.read_bool(settings::kSection, kind.kind->switch_key, false)) continue;
      for (const std::string& file : kind.outputs()) {
        const std::string name(file_name_of(file));
        if (common::file_exists(request.working_dir + name)) result.not_in_release.push_back(name);
      }
    }
  }
  return result;
}

}  // namespace tavrinel::check
