/*
 * Does an updater's work: merges patch files into copies of the base files, written to another
 * folder. The stream functions apply one patch to open files, the file functions open the paths
 * and word the report lines, and apply_patch_files runs them for the switched-on kinds under
 * folder locks. Copies are only finished at first; they take their names together in one commit
 * after the last kind has succeeded. apply_archive first unpacks the archive into a scratch folder
 * and then goes the same way as apply_run, with the patch files taken from there.
 */
#include "check/apply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "check/kind_checks.h"
#include "check/patch_files.h"
#include "check/scratch_folder.h"
#include "check/zip_reader.h"
#include "common/code_page.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "patch/client_files.h"
#include "patch/patch_kind.h"
#include "patch/patch_records.h"
#include "patch/run_files.h"
#include "settings/ini_encoding.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_keys.h"

namespace tavrinel::check {
namespace {

using patch::kMapBlockSize;
using patch::VerdataEntry;

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

void copy_rest(common::InputFile& in, common::ByteSink& out, std::vector<std::uint8_t>& buffer) {
  // The extra byte keeps the buffer from being empty for an empty file; a 10-byte file gets 11
  // bytes, a large one 1 MiB.
  buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, in.size() + 1)));
  for (std::size_t got; (got = in.read(buffer)) != 0;) out.write(common::Bytes(buffer).first(got));
}

// Writes from one static block of zeros, so a long gap needs no buffer of its own: 10,000 bytes go
// out as 4096, 4096 and 1808.
void write_zeros(common::ByteSink& out, std::uint64_t count) {
  static const std::array<std::uint8_t, 4096> zeros{};
  for (; count > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    out.write(common::Bytes(zeros).first(n));
    count -= n;
  }
}

// A reader's next() gives no record at the end of the file and also on a fault, so the loops below
// call this afterwards to tell the two apart.
template <class Reader>
void throw_on_fault(const Reader& reader) {
  if (!reader.fault().empty()) throw ApplyError(reader.path() + ": " + reader.fault());
}

}  // namespace

// Streams the base once and lays the records over it, then appends those that reach past its end.
// Records must come in ascending block order: a block already written cannot be revisited, and the
// offsets are unsigned differences from written.
ApplyCounts apply_map_patch(common::InputFile& base, common::InputFile& patch,
                            common::ByteSink& out) {
  ApplyCounts counts;
  patch::MapRecordReader records(patch);
  std::optional<patch::MapRecord> record = records.next();
  // Dereferences record, so it may only be called while there is one.
  auto record_start = [&] { return std::uint64_t{record->block} * kMapBlockSize; };

  // A whole number of blocks, at most kMapChunkBlocks; a base of two and a half blocks needs room
  // for three.
  std::vector<std::uint8_t> chunk(kMapBlockSize *
                                  static_cast<std::size_t>(std::min<std::uint64_t>(
                                      patch::kMapChunkBlocks, base.size() / kMapBlockSize + 1)));
  std::uint64_t written = 0;
  for (std::size_t got; (got = base.read(chunk)) != 0;) {
    // Chunks hold whole blocks, so a record reaches past a chunk only where the base ends.
    bool partial = false;
    for (; record && record_start() < written + got && !partial;) {
      const std::uint64_t start = record_start() - written;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kMapBlockSize, got - start));
      std::memcpy(chunk.data() + start, record->bytes.data(), n);
      ++counts.changed;
      // A record cut off by the end of the base stays current instead of moving on, so that the
      // loop after this one can write its remaining bytes.
      partial = n < kMapBlockSize;
      if (!partial) record = records.next();
    }
    out.write(common::Bytes(chunk).first(got));
    written += got;
  }
  for (; record; record = records.next()) {
    const std::uint64_t start = record_start();
    // Blocks between the end of the base and the record are filled with zeros, so the record lands
    // at its own offset.
    if (start > written) write_zeros(out, start - written);
    // A record whose block the base holds only in part has already written that part.
    const std::size_t from = start < written ? static_cast<std::size_t>(written - start) : 0;
    // A record that was begun in the first loop was counted there. If blocks had 100 bytes and the
    // base 250, a record for block 2 would put 50 bytes into the chunk; here from is 50, the other
    // 50 follow and the count stays.
    if (from == 0) ++counts.changed;
    out.write(common::Bytes(record->bytes).subspan(from));
    written = start + kMapBlockSize;
  }
  // A fault shows only after output has been written, so on a throw the caller must discard what
  // out received.
  throw_on_fault(records);
  return counts;
}

// Changed blocks get their data appended behind the complete base data and their index entries
// pointed there. The data they had before stay in the file, no longer referred to by those
// entries.
ApplyCounts apply_indexed_patch(common::InputFile& base_index, common::InputFile& base_data,
                                common::InputFile& index_patch, common::InputFile& data_patch,
                                common::ByteSink& index_out, common::ByteSink& data_out) {
  ApplyCounts counts;
  // The index (4.7 MB for 393,216 entries) is set up whole, the data files stream.
  std::vector<std::uint8_t> index = common::read_rest(base_index);
  // Cuts off a partial entry at the end, so that entries added below start on an entry boundary.
  index.resize(index.size() / common::kIndexEntrySize * common::kIndexEntrySize);
  const std::uint64_t base_data_size = base_data.size();
  const std::uint64_t data_patch_size = data_patch.size();
  std::uint64_t used = 0;  // data patch bytes taken by change records so far

  patch::IndexRecordReader records(index_patch);
  for (std::optional<patch::IndexRecord> record; (record = records.next());) {
    const std::size_t at = std::size_t{record->block} * common::kIndexEntrySize;
    if (index.size() < at + common::kIndexEntrySize) {
      // Entries without data up to and including the record's block.
      std::array<std::uint8_t, common::kIndexEntrySize> none;
      common::encode_index_entry(common::IndexEntry{}, none.data());
      // With 10 entries present, a record for block 12 adds entries 10, 11 and 12; the last one is
      // then overwritten by the record.
      while (index.size() < at + common::kIndexEntrySize) {
        index.insert(index.end(), none.begin(), none.end());
      }
    }
    common::IndexEntry entry = record->entry;
    // Handled before the length checks, since a removal takes no bytes from the data patch and
    // must not move used.
    if (record->removal()) {
      common::encode_index_entry(common::IndexEntry{}, index.data() + at);
      ++counts.removed;
      continue;
    }
    // The data patch holds the records' data back to back in record order, so used is both the
    // bytes taken and the next record's start. A negative length has to be caught first, before
    // the cast makes it huge.
    if (entry.length < 0 || used + static_cast<std::uint64_t>(entry.length) > data_patch_size) {
      throw ApplyError(index_patch.path() + ": the data of block " + std::to_string(record->block) +
                       " (" + std::to_string(entry.length) + " bytes) are not in " +
                       data_patch.path());
    }
    // The data patch will follow the base data directly. With 1000 base bytes and records of 30
    // and 20 bytes, the lookups become 1000 and 1030, and used ends at 50.
    const std::uint64_t offset = base_data_size + used;
    // The lookup is a signed 32-bit number, so a start beyond 2,147,483,647 cannot be stored.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      throw ApplyError(data_patch.path() + ": the data of block " + std::to_string(record->block) +
                       " would lie past the 2 GiB that an index entry can reach");
    }
    entry.lookup = static_cast<std::int32_t>(offset);
    common::encode_index_entry(entry, index.data() + at);
    used += static_cast<std::uint64_t>(entry.length);
    ++counts.changed;
  }
  throw_on_fault(records);
  // Left-over bytes mean that the two patch files do not belong together. The check in the loop
  // keeps used from exceeding the size, so the subtraction cannot wrap.
  if (used != data_patch_size) {
    throw ApplyError(data_patch.path() + " holds " + std::to_string(data_patch_size - used) +
                     " bytes after the data of the last change record in " + index_patch.path());
  }

  // Nothing is written until every record has been checked, so a rejected patch leaves both sinks
  // untouched.
  index_out.write(index);
  std::vector<std::uint8_t> buffer;
  // Base first, patch second: the lookups computed above depend on this order.
  copy_rest(base_data, data_out, buffer);
  copy_rest(data_patch, data_out, buffer);
  return counts;
}

// Writes a new table of the kept base entries followed by the patch's, then all data in that same
// order. Patch entries do not replace base entries with the same ids; both stay, the patch's
// later. The patch is read twice, because the table needs every entry before the first data byte
// can go out.
ApplyCounts apply_verdata_patch(common::InputFile& base, common::InputFile& patch,
                                common::ByteSink& out) {
  ApplyCounts counts;
  // The base entries that the base holds whole are kept; those whose data lie outside it are
  // left.
  const common::FileView base_view(base);
  const patch::VerdataTable table(base_view.bytes());
  // This total sizes the new table, so the loops that add entries and data must pick base entries
  // by the same inside() test. Of 5 base entries with 1 outside, 4 are kept; 2 patch entries make
  // a table of 6.
  std::uint64_t kept = 0;
  for (std::uint32_t k = 0; k < table.held(); ++k) {
    if (table.inside(table.entry(k))) {
      ++kept;
    } else {
      ++counts.dropped;
    }
  }
  // The patch's entries: no more of them than its size holds whole.
  std::vector<VerdataEntry> added;
  common::allocate_for_reading(patch.path(), patch.size(), [&] {
    patch::VerdataRecordReader records(patch);
    for (std::optional<VerdataEntry> e; (e = records.next());) {
      added.push_back(*e);
      ++counts.changed;
    }
    throw_on_fault(records);
  });

  // The table with every entry's data laid out anew after it, in the same order.
  patch::VerdataWriter writer(out, static_cast<std::uint32_t>(kept + added.size()));
  // All entries are added before any data, so a result that is too large is refused before the
  // first add_data.
  const auto add = [&](const VerdataEntry& e) {
    if (!writer.add_entry(e))
      throw ApplyError(patch.path() + ": the applied verdata would exceed 4 GiB");
  };
  for (std::uint32_t k = 0; k < table.held(); ++k) {
    if (const VerdataEntry e = table.entry(k); table.inside(e)) add(e);
  }
  for (const VerdataEntry& e : added) add(e);
  for (std::uint32_t k = 0; k < table.held(); ++k) {
    if (const VerdataEntry e = table.entry(k); table.inside(e)) writer.add_data(table.data(e));
  }
  // Comes after the last use of the base's bytes, so that the check covers all that was copied
  // from the view.
  base_view.check_unchanged();
  // The first pass kept only the entries; this one goes through the records again to stream their
  // data in pieces of at most 1 MiB.
  patch::VerdataRecordReader records(patch);
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, patch.size() + 1)));
  while (records.next()) {
    for (std::size_t got; (got = records.read_data(buffer)) != 0;) {
      writer.add_data(common::Bytes(buffer).first(got));
    }
  }
  throw_on_fault(records);
  return counts;
}

std::vector<std::string> apply_map_files(const patch::KindFiles& kind, const CopyOutput& output) {
  // Both inputs are opened before the output is asked for, so an input that cannot be opened fails
  // before a copy is begun.
  common::InputFile base(kind.base_data);
  common::InputFile patch(kind.patch);
  common::OutputFile& out = output(kind.base_data);
  const ApplyCounts counts = apply_map_patch(base, patch, out);
  // Completes the copy without giving it its final name; the commit in apply_patch_files does
  // that.
  out.finish();
  return {"map: " + std::to_string(counts.changed) + " blocks from " + kind.patch + " into " +
          out.path()};
}

std::vector<std::string> apply_verdata_files(const patch::KindFiles& kind,
                                             const CopyOutput& output) {
  common::InputFile base(kind.base_data);
  common::InputFile patch(kind.patch);
  common::OutputFile& out = output(kind.base_data);
  const ApplyCounts counts = apply_verdata_patch(base, patch, out);
  out.finish();
  std::vector<std::string> lines = {"verdata: the base entries and " +
                                    std::to_string(counts.changed) + " entries from " + kind.patch +
                                    " into " + out.path()};
  // Reported only when there were some, as the copy then holds fewer base entries than the base
  // file.
  if (counts.dropped != 0) {
    lines.push_back("verdata: " + std::to_string(counts.dropped) +
                    " base entries with data outside " + kind.base_data + " were left out");
  }
  return lines;
}

std::vector<std::string> apply_indexed_files(const patch::KindFiles& kind,
                                             const CopyOutput& output) {
  common::InputFile base_index(kind.base_index);
  common::InputFile base_data(kind.base_data);
  common::InputFile index_patch(kind.patch);
  common::InputFile data_patch(kind.data_patch);
  // Two outputs are in use at once, so the reference to the first must survive the request for the
  // second; the reserve in apply_patch_files provides for that.
  common::OutputFile& index_out = output(kind.base_index);
  common::OutputFile& data_out = output(kind.base_data);
  const ApplyCounts counts =
      apply_indexed_patch(base_index, base_data, index_patch, data_patch, index_out, data_out);
  index_out.finish();
  data_out.finish();
  return {std::string(kind.kind->name) + ": " + std::to_string(counts.changed) +
          " blocks changed and " + std::to_string(counts.removed) + " removed from " + kind.patch +
          " and " + kind.data_patch + " into " + index_out.path() + " and " + data_out.path()};
}

namespace {

// The guards of apply_run, before anything is locked or written: the copies take the base
// files' names in folder, so the folder may be neither the working directory nor one that holds
// an input, and no two base files of the switched-on kinds may share a name. Returns whether
// any kind is switched on.
bool refuse_what_apply_cannot_do(const patch::RunRequest& request, const std::string& folder) {
  // Folders are compared by file identity, not by spelling, so another path to the same folder is
  // caught too. A folder without an identity skips these comparisons.
  const auto folder_id = common::file_id_of(folder.empty() ? "." : folder);
  const auto working_dir =
      common::file_id_of(request.working_dir.empty() ? "." : request.working_dir);
  if (folder_id && folder_id == working_dir) {
    throw ApplyRefused(folder + " is the working directory; name another folder");
  }
  std::vector<std::string> names;
  for (const patch::KindFiles& kind : patch::kind_files(request)) {
    // Runs before the switched_on test, so the inputs of kinds that are switched off are protected
    // as well.
    for (const std::string& input : kind.inputs()) {
      if (!input.empty() && folder_id &&
          common::file_id_of(common::folder_of(input)) == folder_id) {
        throw ApplyRefused(std::string(folder)
                               .append(" holds the input ")
                               .append(input)
                               .append("; name another folder"));
      }
    }
    if (!kind.switched_on) continue;
    for (const std::string* input : {&kind.base_index, &kind.base_data}) {
      // Tells the two fields apart by address: a kind without an index file is normal and passes,
      // while an empty base_data goes on to be refused for having no name.
      if (input->empty() && input == &kind.base_index) continue;
      const std::string name(file_name_of(*input));
      if (name.empty()) {
        throw ApplyRefused("the " + std::string(kind.kind->name) +
                           " base file has no name in the settings");
      }
      for (const std::string& earlier : names) {
        if (!common::same_file_name(earlier, name)) continue;
        std::string named = "two base files are named " + earlier;
        // Names can match under same_file_name and still be spelled differently; then the message
        // shows both.
        if (earlier != name) named.append(" and ").append(name);
        throw ApplyRefused(named + "; their copies would overwrite each other");
      }
      names.push_back(name);
    }
  }
  // Each switched-on kind adds at least its data file's name or throws, so an empty list means
  // that no kind is on.
  return !names.empty();
}

// apply_run, the patch files taken from patch_folder when it is not empty.
std::vector<std::string> apply_patch_files(const patch::RunRequest& request,
                                           const std::string& folder,
                                           const std::string& patch_folder) {
  // With no kind switched on, the result is empty and no lock is taken.
  if (!refuse_what_apply_cannot_do(request, folder)) return {};
  // A plain '/' is accepted besides the platform's own separator; "/tmp/applied" gets one added,
  // "/tmp/applied/" stays as it is.
  const bool ends_in_separator =
      !folder.empty() && (folder.back() == '/' || folder.back() == common::kPathSeparator);
  const std::string dir = ends_in_separator ? folder : folder + common::kPathSeparator;
  const std::string nothing_changed = "; nothing in " + folder + " was changed";
  // The release is read as one whole, and the copies are made as one change.
  const common::FolderLock release(request.working_dir);
  const common::FolderLock lock(dir);
  // Needs the folder's lock first, since temporary files found without it could belong to an apply
  // still at work.
  common::remove_stale_temp_files(dir);
  std::vector<std::string> lines;
  // Work that the locks finished for an earlier, interrupted change is reported ahead of this
  // run's own lines.
  for (const auto* recovered : {&release.recovered(), &lock.recovered()}) {
    if (*recovered) lines.push_back(**recovered);
  }

  // No copy may take the place of a file of the run.
  const auto kinds = patch::kind_files(request);
  const std::vector<common::FileId> keep_out = patch::RunFiles(request).existing_ids();

  std::vector<common::OutputFile> outputs;
  // A copy of each base file at most: output's references stay valid.
  outputs.reserve(patch::kKindInputCount / 2);
  // Gives each copy its base file's name in dir. The outputs refer to keep_out through a span, so
  // keep_out is declared before them and outlives them.
  const CopyOutput output = [&](const std::string& base_path) -> common::OutputFile& {
    return outputs.emplace_back(common::path_in(dir, file_name_of(base_path)),
                                std::span<const common::FileId>(keep_out), kCopyChunk);
  };
  try {
    // Taken by value, because the patch paths may be redirected below while kinds stays as it was.
    for (patch::KindFiles kind : kinds) {
      if (!kind.switched_on) continue;
      // Only the patch and data patch move to patch_folder; the base files are still read from the
      // request's paths.
      if (!patch_folder.empty()) {
        kind.patch = patch_folder + std::string(file_name_of(kind.patch));
        if (!kind.data_patch.empty()) {
          kind.data_patch = patch_folder + std::string(file_name_of(kind.data_patch));
        }
      }
      for (std::string& line : kind_check(kind.kind->id).apply(kind, output)) {
        lines.push_back(std::move(line));
      }
    }
  } catch (const ApplyError& e) {
    // Nothing in the folder changed: say so, so that nobody looks for half a result.
    throw ApplyError(e.what() + nothing_changed);
  } catch (const common::FileError& e) {
    // A copy that could not be written (a full disk, a file size limit): the same.
    for (const common::OutputFile& out : outputs) {
      // Recognised by its text, so this wording must stay equal to the one OutputFile throws.
      // Other file errors, such as an unreadable input, go on unchanged.
      if (e.what() == "Unable to write to " + out.path()) {
        throw common::FileError(e.what() + nothing_changed);
      }
    }
    throw;
  }
  // Every copy is complete: only now do they take their names, together.
  common::FileCommit commit(dir, "apply");
  try {
    // Every copy is staged before the single commit, so the new files appear as one set and not
    // kind by kind.
    for (common::OutputFile& out : outputs) commit.stage(out);
    commit.commit();
  } catch (const common::CommitError&) {
    throw;  // the change is recorded: the next apply into the folder finishes it
  } catch (const common::FileError& e) {
    // CommitError is caught ahead of this handler, since after one the folder may be partly
    // changed and this ending would be untrue.
    throw common::FileError(e.what() + nothing_changed);
  }
  return lines;
}

// A sink that keeps what it is given, for a descriptor taken out of an archive.
class TextSink : public common::ByteSink {
 public:
  void write(common::Bytes data) override { text.append(data.begin(), data.end()); }
  std::string text;
};

// Every mention of the scratch folder's path in text, as the archive's member.
std::string as_members(std::string text, const std::string& scratch, const std::string& archive) {
  // With scratch "/tmp/s1/" and archive "u.zip", "/tmp/s1/map.dat" reads "u.zip:map.dat". The
  // search goes on behind the inserted text, so that text is not replaced again. scratch must not
  // be empty, as an empty text matches everywhere.
  const std::string shown = archive + ":";
  for (std::size_t at = 0; (at = text.find(scratch, at)) != std::string::npos;) {
    text.replace(at, scratch.size(), shown);
    at += shown.size();
  }
  return text;
}

}  // namespace

std::vector<std::string> apply_run(const patch::RunRequest& request, const std::string& folder) {
  // The empty patch folder leaves the patch paths as the request gives them.
  return apply_patch_files(request, folder, "");
}

// Checks and unpacks the archive completely before the target folder is touched. The request
// supplies the base files and the descriptor's name, while the descriptor inside the archive
// decides which kinds are applied.
std::vector<std::string> apply_archive(const patch::RunRequest& request, const std::string& archive,
                                       const std::string& folder, patch::RunRequest* listed) {
  const std::string nothing_changed = "; nothing in " + folder + " was changed";
  const std::string shown(file_name_of(archive));
  // Lives until the function returns, so the unpacked files are still there while
  // apply_patch_files reads them.
  const ScratchFolder scratch;
  patch::RunRequest from_archive = request;
  try {
    common::InputFile file(archive);
    ZipReader zip(file, shown);
    const std::string descriptor_name(file_name_of(check::descriptor_path(request)));
    const ZipMember* descriptor = zip.find(descriptor_name);
    if (descriptor == nullptr) {
      throw ApplyError(shown + " holds no " + descriptor_name + ": it is no data archive of " +
                       (request.shard_name.empty() ? "this shard" : request.shard_name) +
                       nothing_changed);
    }
    TextSink text;
    zip.extract(*descriptor, text);
    const settings::IniSnapshot values(
        settings::IniText(text.text, common::ansi_code_page()).text());
    // The updater applies the kinds that the archive's descriptor lists, to the base files.
    for (const patch::PatchKind* kind : patch::patch_kinds()) {
      // Overwrites the request's own switch. A key that the descriptor lacks reads as false, so a
      // kind it does not list is off even if the request had it on.
      from_archive.*kind->switch_on = values.read_bool(settings::kSection, kind->switch_key, false);
    }
    for (const patch::KindFiles& kind : patch::kind_files(from_archive)) {
      if (!kind.switched_on) continue;
      for (const std::string& name : kind.outputs()) {
        // The name serves both as the member to find and as the file name in scratch, where
        // apply_patch_files later looks for it by the patch path's last part.
        const ZipMember* member = zip.find(name);
        if (member == nullptr) {
          throw ApplyError(std::string(shown)
                               .append(" holds no ")
                               .append(name)
                               .append(", although its ")
                               .append(descriptor_name)
                               .append(" lists the ")
                               .append(kind.kind->name)
                               .append(" patch")
                               .append(nothing_changed));
        }
        common::OutputFile out(scratch.file(name));
        zip.extract(*member, out);
        // Committed member by member, so each file is complete under its name before the apply
        // opens it.
        out.commit();
      }
    }
  } catch (const ZipError& e) {
    throw ApplyError(e.what() + nothing_changed);
  }
  // Set once the archive has proved complete but before applying, so the caller has the kinds even
  // if the apply then throws; an archive rejected above leaves it untouched.
  if (listed != nullptr) *listed = from_archive;
  try {
    std::vector<std::string> lines = apply_patch_files(from_archive, folder, scratch.path());
    for (std::string& line : lines) line = as_members(std::move(line), scratch.path(), shown);
    return lines;
  } catch (const ApplyError& e) {
    // The message may already end by saying that nothing changed, so only the scratch paths are
    // reworded here.
    throw ApplyError(as_members(e.what(), scratch.path(), shown));
  }
}

}  // namespace tavrinel::check
