/*
 * Words the outcome of a verify run as lines of text. report_lines starts from the notes, then for
 * each kind adds a line of counts and byte sum, followed by what was left out and the faults of
 * each file. Kinds that are not ok also go into a list with a short reason, and that list, with
 * the number of kinds checked, decides the closing verdict line.
 */
#include <string>
#include <vector>

#include "check/kind_checks.h"
#include "check/verify.h"
#include "check/verify_kinds.h"

namespace tavrinel::check {
namespace {

// What failed of one kind, in a few words for the verdict.
std::string failure_summary(const KindReport& k) {
  std::vector<std::string> parts;
  if (k.differing != 0) parts.push_back(kind_check(k.kind->id).units(k.differing));
  if (k.sum_wrong()) parts.emplace_back("byte sum");
  std::size_t file_faults = 0;
  for (const FileFault& f : k.faults) file_faults += f.count;
  // Faults are counted one by one, differing units included, so "files" is named only when there
  // are more faults than units: 3 differing with 3 faults gives the units alone, 3 with 4 adds
  // "files".
  if (file_faults > k.differing) parts.emplace_back("files");
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

}  // namespace

std::string blocks_text(std::uint32_t n) { return num(n) + (n == 1 ? " block" : " blocks"); }
std::string entries_text(std::uint32_t n) { return num(n) + (n == 1 ? " entry" : " entries"); }

std::string map_counts(const KindReport& k) {
  return num(k.compared) + " blocks compared, " + num(k.changed) + " changed by the patch, " +
         num(k.left_out) + " left out for malformed input, " + blocks_text(k.differing) +
         (k.differing == 1 ? " differs" : " differ");
}

std::string indexed_counts(const KindReport& k) {
  return num(k.compared) + " blocks compared, " + num(k.changed) + " changed and " +
         num(k.removed) + " removed by the patch, " + num(k.left_out) +
         " left out for malformed input, " + blocks_text(k.differing) +
         (k.differing == 1 ? " differs" : " differ");
}

// The counts need not add up: a patched entry may be in the base and among the records too, and
// one record may bring several equal entries.
std::string verdata_counts(const KindReport& k) {
  return num(k.compared) + " patched entries compared, " + num(k.from_base) +
         " found in the base, " + num(k.changed) + " records in the patch, " + num(k.left_out) +
         " left out for malformed input, " + entries_text(k.differing) + " missing";
}

std::vector<std::string> report_lines(const VerifyReport& report) {
  std::vector<std::string> lines = report.notes;
  std::vector<std::string> failed;
  std::uint32_t checked = 0;
  for (const KindReport& k : report.kinds) {
    const std::string name(k.kind->name);
    // A kind that is switched off is not counted in checked, so a run with every kind off ends as
    // a failure below.
    if (!k.checked) {
      lines.push_back(name + ": switched off, not checked");
      continue;
    }
    ++checked;
    std::string line = name + ": ";
    line += kind_check(k.kind->id).counts(k);
    // Three endings: the sum matches, it differs from a stated number, or the stated text gave no
    // number and is quoted as it stands.
    if (k.sum) {
      const std::string key(k.kind->sum_key);
      line += ", byte sum " + num(*k.sum);
      if (!k.sum_wrong()) {
        line += " as " + k.descriptor + " says";
      } else if (k.stated) {
        line += ", but " + k.descriptor + " says " + key + "=" + num(*k.stated);
      } else {
        line += ", but " + k.descriptor + " says " + key + "=\"" + k.stated_text +
                "\", which is no byte sum";
      }
    }
    line += k.ok() ? ": OK" : ": FAILED";
    lines.push_back(line);
    // Only the first is worded, the rest are counted: left_out 3 ends in "; 2 more left out".
    if (k.left_out != 0) {
      lines.push_back(
          "  left out: " + k.first_left_out +
          (k.left_out > 1 ? "; " + num(k.left_out - 1) + " more left out" : std::string()));
    }
    for (const FileFault& f : k.faults) {
      std::string fault = "  " + (f.file.empty() ? "" : f.file + ": ") + f.first;
      if (f.count > 1) fault += "; " + num(f.count - 1) + " more faults in this file";
      lines.push_back(fault);
    }
    if (!k.ok()) {
      const std::string why = failure_summary(k);
      std::string failure = name;
      // Without a reason the kind is named alone, with no empty brackets.
      if (!why.empty()) failure.append(" (").append(why).append(")");
      failed.push_back(failure);
    }
  }
  for (const std::string& name : report.not_in_release) {
    lines.push_back(name + " is not part of this release");
  }
  for (const std::string& fault : report.info_faults) {
    lines.push_back(fault + ": run again");
  }
  // One item in the verdict, however many info faults there were.
  if (!report.info_faults.empty()) failed.emplace_back("info file");
  // Tested before the failures: a run that checked nothing must not pass for having found no
  // fault.
  if (checked == 0) {
    lines.emplace_back("No generator is switched on in the settings: nothing to verify");
    lines.emplace_back("verify: FAILED: nothing checked");
  } else if (failed.empty()) {
    lines.push_back("verify: OK (" + num(checked) + (checked == 1 ? " kind)" : " kinds)"));
  } else {
    std::string verdict = "verify: FAILED: ";
    for (std::size_t i = 0; i < failed.size(); ++i) verdict += (i == 0 ? "" : ", ") + failed[i];
    lines.push_back(verdict);
  }
  return lines;
}

}  // namespace tavrinel::check
