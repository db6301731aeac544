#include "check/apply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "check/forward_reader.h"
#include "check/patch_files.h"
#include "common/index_entry.h"
#include "common/le32.h"
#include "common/run_lock.h"
#include "patch/patch_kind.h"
#include "patch/patch_records.h"
#include "patch/run_files.h"

namespace tavrinel::check {
namespace {

using patch::kMapBlockSize;
using patch::kVerdataEntrySize;
using patch::kVerdataHeaderSize;
using patch::VerdataEntry;

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

void copy_rest(common::InputFile& in, common::ByteSink& out, std::vector<std::uint8_t>& buffer) {
  buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, in.size() + 1)));
  for (std::size_t got; (got = in.read(buffer)) != 0;) out.write(common::Bytes(buffer).first(got));
}

// Copies length bytes from offset of in to out, in pieces; they must all be there. Ranges taken
// in file order cost a few large reads, not one read each.
void copy_range(ForwardReader& in, std::uint64_t offset, std::uint64_t length,
                common::ByteSink& out) {
  for (std::uint64_t done = 0; done < length;) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(ForwardReader::kMostView, length - done));
    const common::Bytes piece = in.view(offset + done, n);
    if (piece.size() != n) throw ApplyError(in.path() + " ended while it was read");
    out.write(piece);
    done += n;
  }
}

void write_zeros(common::ByteSink& out, std::uint64_t count) {
  static const std::array<std::uint8_t, 4096> zeros{};
  for (; count > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    out.write(common::Bytes(zeros).first(n));
    count -= n;
  }
}

template <class Reader>
void throw_on_fault(const Reader& reader) {
  if (!reader.fault().empty()) throw ApplyError(reader.path() + ": " + reader.fault());
}

}  // namespace

ApplyCounts apply_map_patch(common::InputFile& base, common::InputFile& patch,
                            common::ByteSink& out) {
  ApplyCounts counts;
  patch::MapRecordReader records(patch);
  std::optional<patch::MapRecord> record = records.next();
  auto record_start = [&] { return std::uint64_t{record->block} * kMapBlockSize; };

  std::vector<std::uint8_t> chunk(kMapBlockSize * static_cast<std::size_t>(std::min<std::uint64_t>(
                                                      4096, base.size() / kMapBlockSize + 1)));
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
      partial = n < kMapBlockSize;
      if (!partial) record = records.next();
    }
    out.write(common::Bytes(chunk).first(got));
    written += got;
  }
  for (; record; record = records.next()) {
    const std::uint64_t start = record_start();
    if (start > written) write_zeros(out, start - written);
    // A record whose block the base holds only in part has already written that part.
    const std::size_t from = start < written ? static_cast<std::size_t>(written - start) : 0;
    if (from == 0) ++counts.changed;
    out.write(common::Bytes(record->bytes).subspan(from));
    written = start + kMapBlockSize;
  }
  throw_on_fault(records);
  return counts;
}

ApplyCounts apply_indexed_patch(common::InputFile& base_index, common::InputFile& base_data,
                                common::InputFile& index_patch, common::InputFile& data_patch,
                                common::ByteSink& index_out, common::ByteSink& data_out) {
  ApplyCounts counts;
  // The index (4.7 MB for 393,216 entries) is set up whole, the data files stream.
  std::vector<std::uint8_t> index = common::read_rest(base_index);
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
      while (index.size() < at + common::kIndexEntrySize) {
        index.insert(index.end(), none.begin(), none.end());
      }
    }
    common::IndexEntry entry = record->entry;
    if (record->removal()) {
      common::encode_index_entry(common::IndexEntry{}, index.data() + at);
      ++counts.removed;
      continue;
    }
    if (entry.length < 0 || used + static_cast<std::uint64_t>(entry.length) > data_patch_size) {
      throw ApplyError(index_patch.path() + ": the data of block " + std::to_string(record->block) +
                       " (" + std::to_string(entry.length) + " bytes) are not in " +
                       data_patch.path());
    }
    const std::uint64_t offset = base_data_size + used;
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
  if (used != data_patch_size) {
    throw ApplyError(data_patch.path() + " holds " + std::to_string(data_patch_size - used) +
                     " bytes after the data of the last change record in " + index_patch.path());
  }

  index_out.write(index);
  std::vector<std::uint8_t> buffer;
  copy_rest(base_data, data_out, buffer);
  copy_rest(data_patch, data_out, buffer);
  return counts;
}

ApplyCounts apply_verdata_patch(common::InputFile& base, common::InputFile& patch,
                                common::ByteSink& out) {
  ApplyCounts counts;
  std::vector<VerdataEntry> entries;  // the base entries kept, then the patch's

  // The base's entry table, read in pieces; entries whose data lie outside the file are left.
  const std::uint64_t base_size = base.size();
  if (base_size >= kVerdataHeaderSize) {
    std::array<std::uint8_t, kVerdataHeaderSize> head;
    if (base.read_at(0, head) != head.size()) throw ApplyError(base.path() + " ended while read");
    const std::uint64_t room = (base_size - kVerdataHeaderSize) / kVerdataEntrySize;
    const auto held =
        static_cast<std::size_t>(std::min<std::uint64_t>(common::read_le32(head.data()), room));
    common::allocate_for_reading(base.path(), held * sizeof(VerdataEntry),
                                 [&] { entries.reserve(held); });
    std::vector<std::uint8_t> table(4096 * kVerdataEntrySize);
    for (std::size_t k = 0; k < held;) {
      const std::size_t n = std::min<std::size_t>(4096, held - k);
      const auto piece = common::MutableBytes(table).first(n * kVerdataEntrySize);
      if (base.read_at(kVerdataHeaderSize + k * kVerdataEntrySize, piece) != piece.size()) {
        throw ApplyError(base.path() + " ended while it was read");
      }
      for (std::size_t i = 0; i < n; ++i) {
        const VerdataEntry e = patch::decode_verdata_entry(table.data() + i * kVerdataEntrySize);
        if (std::uint64_t{e.lookup} + e.length > base_size) {
          ++counts.dropped;
        } else {
          entries.push_back(e);
        }
      }
      k += n;
    }
  }
  const std::size_t from_base = entries.size();
  // The patch's entries: no more of them than its size holds whole.
  common::allocate_for_reading(patch.path(), patch.size(), [&] {
    patch::VerdataRecordReader records(patch);
    for (std::optional<VerdataEntry> e; (e = records.next());) {
      entries.push_back(*e);
      ++counts.changed;
    }
    throw_on_fault(records);
  });

  // The table with every entry's data laid out anew after it, in the same order.
  std::uint64_t offset = kVerdataHeaderSize + std::uint64_t{entries.size()} * kVerdataEntrySize;
  std::array<std::uint8_t, kVerdataHeaderSize> head;
  common::write_le32(head.data(), static_cast<std::uint32_t>(entries.size()));
  out.write(head);
  std::array<std::uint8_t, kVerdataEntrySize> raw;
  for (const VerdataEntry& source : entries) {
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
      throw ApplyError(patch.path() + ": the applied verdata would exceed 4 GiB");
    }
    VerdataEntry e = source;
    e.lookup = static_cast<std::uint32_t>(offset);
    patch::encode_verdata_entry(e, raw.data());
    out.write(raw);
    offset += e.length;
  }
  ForwardReader base_data(base);
  for (std::size_t k = 0; k < from_base; ++k) {
    copy_range(base_data, entries[k].lookup, entries[k].length, out);
  }
  patch::VerdataRecordReader records(patch);
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, patch.size() + 1)));
  while (records.next()) {
    for (std::size_t got; (got = records.read_data(buffer)) != 0;) {
      out.write(common::Bytes(buffer).first(got));
    }
  }
  throw_on_fault(records);
  return counts;
}

namespace {

// The guards of apply_run, before anything is locked or written: the copies take the base
// files' names in folder, so the folder may be neither the working directory nor one that holds
// an input, and no two base files of the switched-on kinds may share a name. Returns whether
// any kind is switched on.
bool refuse_what_apply_cannot_do(const patch::RunRequest& request, const std::string& folder) {
  const auto folder_id = common::file_id_of(folder.empty() ? "." : folder);
  const auto working_dir =
      common::file_id_of(request.working_dir.empty() ? "." : request.working_dir);
  if (folder_id && folder_id == working_dir) {
    throw ApplyRefused(folder + " is the working directory; name another folder");
  }
  std::vector<std::string> names;
  for (const patch::KindFiles& kind : patch::kind_files(request)) {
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
      if (input->empty() && input == &kind.base_index) continue;
      const std::string name(file_name_of(*input));
      if (name.empty()) {
        throw ApplyRefused("the " + std::string(kind.kind->name) +
                           " base file has no name in the settings");
      }
      for (const std::string& earlier : names) {
        if (!common::same_file_name(earlier, name)) continue;
        std::string named = "two base files are named " + earlier;
        if (earlier != name) named.append(" and ").append(name);
        throw ApplyRefused(named + "; their copies would overwrite each other");
      }
      names.push_back(name);
    }
  }
  return !names.empty();
}

}  // namespace

std::vector<std::string> apply_run(const patch::RunRequest& request, const std::string& folder) {
  if (!refuse_what_apply_cannot_do(request, folder)) return {};
  const bool ends_in_separator =
      !folder.empty() && (folder.back() == '/' || folder.back() == common::kPathSeparator);
  const std::string dir = ends_in_separator ? folder : folder + common::kPathSeparator;
  const std::string nothing_changed = "; nothing in " + folder + " was changed";
  const common::RunLock lock(dir);
  common::remove_stale_temp_files(dir);

  // No copy may take the place of a file of the run.
  const auto kinds = patch::kind_files(request);
  const std::vector<common::FileId> keep_out = patch::RunFiles(request).existing_ids();

  std::vector<common::OutputFile> outputs;
  outputs.reserve(2 * kinds.size());
  auto output = [&](const std::string& base_path) -> common::OutputFile& {
    return outputs.emplace_back(dir + std::string(file_name_of(base_path)),
                                std::span<const common::FileId>(keep_out), kCopyChunk);
  };
  std::vector<std::string> lines;
  try {
    for (const patch::KindFiles& kind : kinds) {
      if (!kind.switched_on) continue;
      if (!kind.kind->indexed()) {
        // Map and verdata: one base file and one patch file make one copy.
        const bool map = kind.kind->id == patch::KindId::Map;
        common::InputFile base(kind.base_data);
        common::InputFile patch(kind.patch);
        common::OutputFile& out = output(kind.base_data);
        const ApplyCounts counts =
            map ? apply_map_patch(base, patch, out) : apply_verdata_patch(base, patch, out);
        out.finish();
        const std::string n = std::to_string(counts.changed);
        lines.push_back(map ? "map: " + n + " blocks from " + kind.patch + " into " + out.path()
                            : "verdata: the base entries and " + n + " entries from " + kind.patch +
                                  " into " + out.path());
        if (counts.dropped != 0) {
          lines.push_back("verdata: " + std::to_string(counts.dropped) +
                          " base entries with data outside " + kind.base_data + " were left out");
        }
        continue;
      }
      common::InputFile base_index(kind.base_index);
      common::InputFile base_data(kind.base_data);
      common::InputFile index_patch(kind.patch);
      common::InputFile data_patch(kind.data_patch);
      common::OutputFile& index_out = output(kind.base_index);
      common::OutputFile& data_out = output(kind.base_data);
      const ApplyCounts counts =
          apply_indexed_patch(base_index, base_data, index_patch, data_patch, index_out, data_out);
      index_out.finish();
      data_out.finish();
      lines.push_back(std::string(kind.kind->name) + ": " + std::to_string(counts.changed) +
                      " blocks changed and " + std::to_string(counts.removed) + " removed from " +
                      kind.patch + " and " + kind.data_patch + " into " + index_out.path() +
                      " and " + data_out.path());
    }
  } catch (const ApplyError& e) {
    // Nothing in the folder changed: say so, so that nobody looks for half a result.
    throw ApplyError(e.what() + nothing_changed);
  } catch (const common::FileError& e) {
    // A copy that could not be written (a full disk, a file size limit): the same.
    for (const common::OutputFile& out : outputs) {
      if (e.what() == "Unable to write to " + out.path()) {
        throw common::FileError(e.what() + nothing_changed);
      }
    }
    throw;
  }
  // Every copy is complete: only now do they take their names.
  for (common::OutputFile& out : outputs) out.commit();
  return lines;
}

}  // namespace tavrinel::check
