/*
 * Packs a release into its data archive and, when the info file offers base files, a second
 * archive of the patched copies under the client's names. Packing goes from verify to a plan, then
 * to writing and reading back each archive, and ends in one commit for all of them. Reasons
 * against packing collect in one list of refusals, and a single entry there stops the work before
 * an archive is opened.
 */
#include "check/pack.h"

#include <memory>
#include <optional>
#include <string_view>

#include "check/patch_files.h"
#include "check/release_match.h"
#include "common/ascii_case.h"
#include "common/file.h"
#include "common/file_commit.h"
#include "patch/client_files.h"
#include "patch/patch_kind.h"
#include "patch/run_files.h"
#include "patch/shard_descriptor.h"
#include "settings/ini_file.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

using patch::KindFiles;

bool ends_in_zip(std::string_view name) {
  constexpr std::string_view kZip = ".zip";
  return name.size() >= kZip.size() &&
         common::equal_ignoring_ascii_case(name.substr(name.size() - kZip.size()), kZip);
}

// The last part of a location, which may be a URL ("/") or a Windows path ("\").
std::string_view last_part(std::string_view location) {
  const std::size_t slash = location.find_last_of("/\\");
  return slash == std::string_view::npos ? location : location.substr(slash + 1);
}

std::string archive_name(std::string_view location, const std::string& fallback) {
  const std::string_view part = last_part(location);
  return ends_in_zip(part) ? std::string(part) : fallback;
}

std::string num(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::string data_archive_name(const patch::RunRequest& request) {
  const patch::AutoUpdateRequest& update = request.auto_update;
  // For shard "Sample" and version "1" the fallback is "Sample-1.zip".
  return archive_name(update.data, request.shard_name + "-" + update.version + ".zip");
}

std::string base_archive_name(const patch::RunRequest& request) {
  const patch::AutoUpdateRequest& update = request.auto_update;
  return archive_name(update.base_data,
                      request.shard_name + "-base-" + update.base_version + ".zip");
}

std::vector<std::string> usual_names(const patch::PatchKind& kind) {
  // The client's names of the patched copy's inputs, in the kind's order.
  std::vector<std::string> names;
  for (const patch::KindInput& input : kind.patched_inputs()) names.emplace_back(input.client_file);
  return names;
}

// Adds to refusals and still returns plans where it can, so one run reports as many reasons as
// possible. The plans are fit for use only while refusals is empty.
std::vector<ArchivePlan> plan_release(const patch::RunRequest& request,
                                      std::vector<std::string>& refusals) {
  const std::string descriptor = patch::descriptor_path(request);
  const std::string descriptor_name(file_name_of(descriptor));
  std::string text;
  if (!settings::read_ini_text(descriptor, text)) {
    refusals.push_back(descriptor_name + " does not exist: no run was made here");
    // The remaining checks compare against the descriptor's values, so without it there is nothing
    // more to examine.
    return {};
  }
  const settings::IniSnapshot values(text);

  ArchivePlan data{data_archive_name(request), {}};
  ArchivePlan base{base_archive_name(request), {}};
  for (const KindFiles& kind : patch::kind_files(request)) {
    // A kind is packed only if both today's settings and the written descriptor switch it on.
    if (!kind.switched_on || !values.read_bool(settings::kSection, kind.kind->switch_key, false)) {
      continue;
    }
    for (const std::string& file : kind.outputs()) {
      data.sources.push_back({std::string(file_name_of(file)), file});
    }
    const std::vector<std::string> names = usual_names(*kind.kind);
    const std::vector<std::string> patched = kind.patched_inputs();
    // The two lists are paired by position, so both must keep the kind's input order; otherwise a
    // file would be packed under another file's name.
    for (std::size_t i = 0; i < names.size(); ++i) base.sources.push_back({names[i], patched[i]});
  }
  data.sources.push_back({descriptor_name, descriptor});

  // Every key of the descriptor and the info file as a run with today's settings writes it.
  std::vector<std::string> mismatches = descriptor_mismatches(request, values, descriptor_name);
  for (std::string& why : info_file_mismatches(request)) mismatches.push_back(std::move(why));
  for (const std::string& why : mismatches) refusals.push_back(why + ": run again before packing");

  const patch::AutoUpdateRequest& update = request.auto_update;
  std::vector<ArchivePlan> plans;
  if (update.on) {
    const std::string info = patch::info_path(request);
    // The info file has to be added here, before data is moved into plans.
    data.sources.push_back({std::string(file_name_of(info)), info});
  }
  plans.push_back(std::move(data));
  // The base files reach the players' updater only through the info file.
  if (update.on && update.base) {
    // The data archive's name is read from plans because data has been moved from. Case is ignored
    // since "Sample.zip" and "sample.ZIP" are one file on Windows.
    if (common::equal_ignoring_ascii_case(plans[0].name, base.name)) {
      refusals.push_back("AutoUpdateData and AutoUpdateBaseData both name " + base.name +
                         ": name two archives");
    }
    plans.push_back(std::move(base));
  }
  for (const ArchivePlan& plan : plans) {
    if (auto problem = common::file_name_problem(plan.name)) {
      refusals.push_back(plan.name + " cannot be an archive's name here: it " + *problem);
    }
  }
  return plans;
}

PackResult pack_release(const patch::RunRequest& request) {
  // The lock is taken first and held until the function returns, so the clean-up, verify, the
  // writing and the commit all happen under it.
  const common::FolderLock lock(request.working_dir);
  const std::string folder = request.working_dir.empty() ? "." : request.working_dir;
  common::remove_stale_temp_files(folder);

  PackResult result;
  result.verify = verify_files(request);
  // A recovery made while taking the lock is put ahead of verify's own notes, as it happened
  // before them.
  if (lock.recovered()) result.verify.notes.insert(result.verify.notes.begin(), *lock.recovered());
  if (!result.verify.ok()) {
    result.refusals.emplace_back("the release fails verify");
    return result;
  }
  const std::vector<ArchivePlan> plans = plan_release(request, result.refusals);
  if (!result.refusals.empty()) return result;

  // Every archive is written and read back before any takes its name.
  const std::vector<common::FileId> keep_out = patch::run_file_ids(request);
  std::vector<std::unique_ptr<common::OutputFile>> outputs;
  for (const ArchivePlan& plan : plans) {
    auto& out = outputs.emplace_back(
        std::make_unique<common::OutputFile>(request.working_dir + plan.name, keep_out));
    ZipWriter zip(*out, plan.name);
    for (const PackSource& source : plan.sources) {
      common::InputFile in(source.path);
      zip.add(source.name, in);
    }
    // The zip is finished before the file under it, and both before the staged file is opened
    // again. The sizes and entries reported therefore come from what was written, not from the
    // plan.
    zip.finish();
    out->finish();
    common::InputFile back(out->staged_path());
    result.archives.push_back({plan.name, back.size(), check_zip(back, plan.name)});
  }
  common::FileCommit commit(request.working_dir, "pack");
  // All outputs are staged before the single commit, so a failure while writing the second archive
  // leaves the first without its final name.
  for (auto& out : outputs) commit.stage(*out);
  commit.commit();
  return result;
}

std::vector<std::string> pack_lines(const PackResult& result) {
  std::vector<std::string> lines;
  // After a refusal only the reasons and a closing line are given; otherwise each archive's line
  // is followed by its entries, indented.
  if (!result.refusals.empty()) {
    for (const std::string& why : result.refusals) lines.push_back("pack: refused: " + why);
    lines.emplace_back("pack: nothing was packed");
    return lines;
  }
  for (const PackedArchive& archive : result.archives) {
    lines.push_back("packed " + archive.name + ": " + num(archive.entries.size()) + " files, " +
                    num(archive.size) + " bytes");
    for (const ZipEntry& e : archive.entries) {
      lines.push_back("  " + e.name + ": " + num(e.size) + " bytes, " + num(e.compressed) +
                      " packed");
    }
  }
  return lines;
}

}  // namespace tavrinel::check
