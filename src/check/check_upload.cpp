/*
 * Fetches a run's uploaded info file and archives, compares them with the files here, then applies
 * the downloaded data archive and compares the results with the patched copies. check_upload
 * follows a chain: the local descriptor gives the info URL, the info file gives the archive URLs,
 * and the received data archive goes on to apply_download. One UploadReport passes through these
 * steps; each outcome adds a line and either raises a success count or adds an entry to failed.
 * upload_lines then turns the finished report into text ending in a verdict.
 */
#include "check/check_upload.h"

#include <cstring>
#include <optional>

#include "check/applied_compare.h"
#include "check/apply.h"
#include "check/kind_checks.h"
#include "check/pack.h"
#include "check/patch_files.h"
#include "check/scratch_folder.h"
#include "check/zip_writer.h"
#include "common/file.h"
#include "patch/auto_update.h"
#include "patch/patch_kind.h"
#include "patch/run_files.h"
#include "patch/shard_descriptor.h"
#include "settings/ini_file.h"
#include "settings/ini_snapshot.h"

namespace tavrinel::check {
namespace {

using patch::kAutoUpdateSection;

std::string num(std::uint64_t n) { return std::to_string(n); }

std::string bytes_text(std::uint64_t n) { return num(n) + (n == 1 ? " byte" : " bytes"); }

// Where two files first differ; nullopt when they hold the same bytes.
std::optional<std::uint64_t> first_difference(const std::string& a_path,
                                              const std::string& b_path) {
  common::InputFile a(a_path);
  common::InputFile b(b_path);
  // Both buffers have one size so that the files advance in step, and at stays the file offset of
  // x[0] and y[0].
  std::vector<std::uint8_t> x(std::size_t{1} << 16);
  std::vector<std::uint8_t> y(x.size());
  for (std::uint64_t at = 0;;) {
    const std::size_t got_a = a.read(x);
    const std::size_t got_b = b.read(y);
    const std::size_t n = std::min(got_a, got_b);
    for (std::size_t k = 0; k < n; ++k) {
      if (x[k] != y[k]) return at + k;
    }
    // Unequal counts mean that one file ended here, so the difference lies at the shorter one's
    // length. With 65,546 and 65,548 bytes that agree as far as they go, the second round reads 10
    // and 12 and returns 65,536 + 10 = 65,546.
    if (got_a != got_b) return at + n;
    if (got_a == 0) return std::nullopt;
    at += n;
  }
}

// received says only that the download arrived: it stays true when the bytes differ from the local
// file or there is no local file.
struct Fetched {
  bool received = false;
  std::string path;  // the download, when received
};

// Fetches url into downloads, named shown, and compares it with the file here: one line.
Fetched fetch_and_compare(const std::string& shown, const std::string& url,
                          const std::string& local, const std::string& downloads,
                          const HttpOptions& options, UploadReport& report) {
  Fetched fetched;
  const std::string where = " (" + url + ")";
  HttpResult result;
  {
    // The inner block ends the life of out before first_difference opens the same path for
    // reading. Only a received body is committed; an error status or a broken connection leaves
    // the download uncommitted.
    common::OutputFile out(downloads + shown);
    result = http_get(url, out, options);
    if (result.outcome == HttpOutcome::Received) out.commit();
  }
  if (result.outcome == HttpOutcome::Status) {
    report.lines.push_back(shown + ": HTTP " + num(static_cast<std::uint64_t>(result.status)) +
                           where);
    report.failed.push_back(shown + " (HTTP " + num(static_cast<std::uint64_t>(result.status)) +
                            ")");
    return fetched;
  }
  if (result.outcome == HttpOutcome::Unreachable) {
    report.lines.push_back(shown + ": unreachable" + where + ": " + result.reason);
    report.failed.push_back(shown + " (unreachable)");
    return fetched;
  }
  fetched.received = true;
  fetched.path = downloads + shown;
  const std::string uploaded = bytes_text(result.bytes) + " uploaded" + where;
  // Tested before the local file is opened below, so that a missing one becomes a line of the
  // report and the remaining checks still run.
  if (!common::file_exists(local)) {
    report.lines.push_back(shown + ": differs: " + uploaded + ", but there is no " + shown +
                           " here");
    report.failed.push_back(shown + " (differs)");
    return fetched;
  }
  const std::uint64_t local_size = common::InputFile(local).size();
  const std::optional<std::uint64_t> at = first_difference(fetched.path, local);
  if (!at) {
    report.lines.push_back(shown + ": OK, " + bytes_text(result.bytes) + " as uploaded" + where);
    ++report.files_ok;
    return fetched;
  }
  // The offset, counted from 0, is given only for equal sizes, as in "differs at byte 7: 100 bytes
  // uploaded". Otherwise the two sizes in the line already show the difference.
  const std::string from =
      local_size == result.bytes ? "differs at byte " + num(*at) : std::string("differs");
  report.lines.push_back(shown + ": " + from + ": " + uploaded + ", " + bytes_text(local_size) +
                         " here");
  report.failed.push_back(shown + " (differs)");
  return fetched;
}

// Joins as in a sentence: one part stands alone, two give "a and b", three give "a, b and c"; no
// parts give an empty text.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

std::vector<std::string> names_of(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.emplace_back(file_name_of(path));
  return names;
}

// The downloaded data archive applied to copies of the base files, against the patched copies.
void apply_download(const patch::RunRequest& request, const std::string& archive,
                    const std::string& shown, const ScratchFolder& scratch, UploadReport& report) {
  const std::string folder = scratch.folder("applied");
  // Receives the switches of the archive's own descriptor, so the comparison below covers the
  // kinds that the archive lists, whatever request has switched on.
  patch::RunRequest listed;
  try {
    apply_archive(request, archive, folder, &listed);
  } catch (const std::exception& e) {
    std::string why = e.what();
    // The scratch folder is the updater's business, not the operator's.
    const std::string tail = "; nothing in " + folder + " was changed";
    // The length is tested first because the subtraction is unsigned: for a message shorter than
    // tail it would wrap, and compare would throw out of this handler.
    if (why.size() >= tail.size() &&
        why.compare(why.size() - tail.size(), tail.size(), tail) == 0) {
      why.resize(why.size() - tail.size());
    }
    // archive is the download folder followed by shown, so each replacement shortens the text by
    // the folder part and the search comes to an end.
    for (std::size_t at; (at = why.find(archive)) != std::string::npos;) {
      why.replace(at, archive.size(), shown);
    }
    report.lines.push_back(shown + ": cannot be applied: " + why);
    report.failed.push_back(shown + " (cannot be applied)");
    return;
  }
  const std::vector<AppliedKind> kinds = compare_applied(listed, folder);
  // Without this entry an archive that lists no kind would skip the loop below and leave no trace
  // in the report.
  if (kinds.empty()) {
    report.lines.push_back(shown + ": its descriptor lists no patch: nothing to apply");
    report.failed.push_back(shown + " (no patch)");
  }
  for (const AppliedKind& k : kinds) {
    const std::string name(k.kind->name);
    const auto units = kind_check(k.kind->id).units;
    std::string line = name + ": ";
    line.append(joined(names_of(k.applied))).append(" applied from ").append(shown).append(": ");
    const std::string patched = joined(k.patched);
    if (k.differing == 0) {
      line += "OK, " + units(k.compared) + " as " + patched;
      ++report.kinds_ok;
    } else {
      // The verb follows the number that differ, not the number compared: "1 of ... differs", "3
      // of ... differ".
      line += num(k.differing) + " of " + units(k.compared) + " differ" +
              (k.differing == 1 ? "s" : "") + " from " + patched + ", the first " + k.first;
      report.failed.push_back(name + " (" + units(k.differing) + " differ" +
                              (k.differing == 1 ? "s" : "") + ")");
    }
    report.lines.push_back(line);
  }
}

}  // namespace

// The two early returns below need only the local descriptor, so they come before the scratch
// folder is made and anything is fetched.
UploadReport check_upload(const patch::RunRequest& request, const HttpOptions& options) {
  UploadReport report;
  const std::string descriptor = check::descriptor_path(request);
  const std::string descriptor_name(file_name_of(descriptor));
  std::string text;
  if (!settings::read_ini_text(descriptor, text)) {
    report.lines.push_back(descriptor_name + " does not exist: no run was made here");
    report.failed.push_back(descriptor_name + " (missing)");
    return report;
  }
  const settings::IniSnapshot values(text);
  const std::string info_url =
      values.read_string(kAutoUpdateSection, patch::descriptor_key::kInfo, "");
  // An absent AutoUpdate key reads as false and ends the check just as an empty Info does.
  if (!values.read_bool(kAutoUpdateSection, patch::descriptor_key::kAutoUpdate, false) ||
      info_url.empty()) {
    report.lines.push_back(descriptor_name +
                           " names no info file (Info in section AutoUpdate): the players' "
                           "updater has nothing to fetch");
    report.failed.push_back(descriptor_name + " (no Info)");
    return report;
  }

  // Must stay in scope to the end of the function: the downloaded info file, the archive given to
  // apply_download and the applied copies all lie under it.
  const ScratchFolder scratch;
  const std::string downloads = scratch.folder("download");
  const std::string info_local = patch::info_path(request);
  const std::string info_name(file_name_of(info_local));
  const Fetched info =
      fetch_and_compare(info_name, info_url, info_local, downloads, options, report);
  // The archives that the players' updater is sent to: those of the uploaded info file, or,
  // when it could not be had, those of the info file here.
  std::string info_text;
  // Going on with the local info file does not hide the failed fetch: fetch_and_compare has
  // already put it in failed.
  if (!settings::read_ini_text(info.received ? info.path : info_local, info_text)) {
    report.lines.push_back("There is no " + info_name + " here to name the archives");
    report.failed.push_back(info_name + " (missing)");
    return report;
  }
  const settings::IniSnapshot info_values(info_text);
  const std::string data_url =
      info_values.read_string(kAutoUpdateSection, patch::info_key::kDataFile, "");
  const std::string data_name = data_archive_name(request);
  // Stays not received when the info file names no DataFile, which skips the apply step at the
  // end.
  Fetched data;
  if (data_url.empty()) {
    report.lines.push_back(info_name + " names no DataFile");
    report.failed.push_back(info_name + " (no DataFile)");
  } else {
    data = fetch_and_compare(data_name, data_url, request.working_dir + data_name, downloads,
                             options, report);
  }
  // Base files are an optional offer: an absent key reads as false and adds no line. Their archive
  // is compared but not applied.
  if (info_values.read_bool(kAutoUpdateSection, "BaseUpdate", false)) {
    const std::string base_url =
        info_values.read_string(kAutoUpdateSection, patch::info_key::kBaseDataFile, "");
    const std::string base_name = base_archive_name(request);
    if (base_url.empty()) {
      report.lines.push_back(info_name + " offers base files but names no BaseDataFile");
      report.failed.push_back(info_name + " (no BaseDataFile)");
    } else {
      fetch_and_compare(base_name, base_url, request.working_dir + base_name, downloads, options,
                        report);
    }
  }
  // An archive that differs from the local one is applied all the same, so the report can show
  // both the differing byte and what the players would get from it.
  if (data.received) apply_download(request, data.path, data_name, scratch, report);
  return report;
}

// Works on a copy of the lines and appends one verdict, such as "check-upload: OK (2 files, 1
// kind)" or "check-upload: FAILED: " with the failed entries separated by commas.
std::vector<std::string> upload_lines(const UploadReport& report) {
  std::vector<std::string> lines = report.lines;
  if (report.ok()) {
    lines.push_back("check-upload: OK (" + num(report.files_ok) +
                    (report.files_ok == 1 ? " file, " : " files, ") + num(report.kinds_ok) +
                    (report.kinds_ok == 1 ? " kind)" : " kinds)"));
  } else {
    std::string failed;
    for (const std::string& f : report.failed) failed += (failed.empty() ? "" : ", ") + f;
    lines.push_back("check-upload: FAILED: " + failed);
  }
  return lines;
}

}  // namespace tavrinel::check
