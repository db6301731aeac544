#include "patch/verdata_patch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/le32.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

struct VerdataEntry {
  std::uint32_t file_id = 0;
  std::uint32_t block_id = 0;
  std::uint32_t lookup = 0;
  std::uint32_t length = 0;
};

// The entry table of one verdata image: its header count and the entries wholly inside it.
struct EntryTable {
  common::Bytes image;
  std::uint32_t count = 0;
  std::uint32_t held = 0;

  explicit EntryTable(common::Bytes bytes) : image(bytes) {
    if (image.size() < kVerdataHeaderSize) return;
    count = common::read_le32(image.data());
    const std::size_t room = (image.size() - kVerdataHeaderSize) / kVerdataEntrySize;
    held = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
  }

  const std::uint8_t* raw(std::uint32_t k) const {
    return image.data() + kVerdataHeaderSize + std::size_t{k} * kVerdataEntrySize;
  }
  VerdataEntry entry(std::uint32_t k) const {
    const std::uint8_t* p = raw(k);
    return {common::read_le32(p), common::read_le32(p + 4), common::read_le32(p + 8),
            common::read_le32(p + 12)};
  }
  bool inside(const VerdataEntry& e) const {
    return std::uint64_t{e.lookup} + e.length <= image.size();
  }
  // The entry's data; only for an entry inside the image.
  common::Bytes data(const VerdataEntry& e) const { return image.subspan(e.lookup, e.length); }
};

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// A hash of the three numbers that must agree and of the data bytes, so that base entries that
// share file id, block id and length but hold other data rarely meet in the table.
std::uint64_t entry_hash(const VerdataEntry& e, common::Bytes data) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ e.length;
  std::size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data.data() + i, 8);
    h = std::rotl((h ^ word) * 0x9E3779B97F4A7C15ull, 27);
  }
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < data.size(); ++i, shift += 8) tail |= std::uint64_t{data[i]} << shift;
  h = std::rotl((h ^ tail) * 0x9E3779B97F4A7C15ull, 27);
  return mix(h ^ mix((std::uint64_t{e.file_id} << 32 | e.block_id) + 0x632BE59BD9B4E019ull));
}

bool same_entry(const VerdataEntry& a, common::Bytes a_data, const VerdataEntry& b,
                common::Bytes b_data) {
  return a.file_id == b.file_id && a.block_id == b.block_id && a.length == b.length &&
         common::bytes_equal(a_data, b_data);
}

// The base entries by content, in an open-addressing table of fixed size set up once: slot
// values are entry positions plus one, 0 marks an empty slot. Entries equal to one already in
// the table are left out, so that runs of duplicates keep the probe chains short.
class BaseEntryIndex {
 public:
  explicit BaseEntryIndex(const EntryTable& table, std::uint32_t& outside) : table_(table) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, std::size_t{table.held} * 2));
    slots_.assign(capacity, 0);
    hashes_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (std::uint32_t k = 0; k < table.held; ++k) {
      const VerdataEntry e = table.entry(k);
      if (!table.inside(e)) {
        ++outside;
        continue;
      }
      insert(k, e);
    }
  }

  bool contains(const VerdataEntry& e, common::Bytes data) const {
    const std::uint64_t h = entry_hash(e, data);
    for (std::size_t s = h & mask_; slots_[s] != 0; s = (s + 1) & mask_) {
      if (hashes_[s] != h) continue;
      const VerdataEntry b = table_.entry(slots_[s] - 1);
      if (same_entry(b, table_.data(b), e, data)) return true;
    }
    return false;
  }

 private:
  void insert(std::uint32_t k, const VerdataEntry& e) {
    const common::Bytes data = table_.data(e);
    const std::uint64_t h = entry_hash(e, data);
    std::size_t s = h & mask_;
    for (; slots_[s] != 0; s = (s + 1) & mask_) {
      if (hashes_[s] != h) continue;
      const VerdataEntry b = table_.entry(slots_[s] - 1);
      if (same_entry(b, table_.data(b), e, data)) return;
    }
    slots_[s] = k + 1;
    hashes_[s] = h;
  }

  const EntryTable& table_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> hashes_;
  std::size_t mask_ = 0;
};

std::vector<std::uint8_t> read_whole(common::InputFile& file) {
  std::vector<std::uint8_t> bytes(file.size());
  bytes.resize(file.read(bytes));
  return bytes;
}

void log_file_issues(GeneratorContext& context, std::string_view role, const std::string& path,
                     const VerdataFileIssues& issues, std::uint32_t count,
                     std::string_view outside_effect) {
  const std::string name = std::string(role) + " verdata " + path;
  if (issues.no_header) {
    context.log(name + " is shorter than 4 bytes and holds no entries");
  } else if (issues.entries_held < count) {
    context.log(name + " is short: it holds " + std::to_string(issues.entries_held) + " of the " +
                std::to_string(count) + " entries that its header counts; the other " +
                std::to_string(count - issues.entries_held) + " take no part");
  }
  if (issues.outside != 0) {
    context.log(name + ": " + std::to_string(issues.outside) +
                " entries with data outside the file " + std::string(outside_effect));
  }
}

}  // namespace

VerdataTotals compare_verdata(common::Bytes base, common::Bytes patched, common::ByteSink& out,
                              VerdataIssues& issues) {
  VerdataTotals totals;
  totals.byte_sum = common::add_byte_sum(0, patched);
  const EntryTable base_table(base);
  const EntryTable patched_table(patched);
  totals.base_count = base_table.count;
  totals.patched_count = patched_table.count;
  issues = {};
  issues.base.no_header = base.size() < kVerdataHeaderSize;
  issues.base.entries_held = base_table.held;
  issues.patched.no_header = patched.size() < kVerdataHeaderSize;
  issues.patched.entries_held = patched_table.held;

  const BaseEntryIndex index(base_table, issues.base.outside);
  std::array<std::uint8_t, kVerdataEntrySize> record;
  for (std::uint32_t k = 0; k < patched_table.held; ++k) {
    const VerdataEntry p = patched_table.entry(k);
    if (!patched_table.inside(p)) {
      ++issues.patched.outside;
      continue;
    }
    const common::Bytes data = patched_table.data(p);
    if (index.contains(p, data)) {
      ++totals.same;
      continue;
    }
    ++totals.different;
    std::memcpy(record.data(), patched_table.raw(k), kVerdataEntrySize);
    common::write_le32(record.data() + 8, totals.data_offset);
    out.write(record);
    if (!data.empty()) out.write(data);
    totals.data_offset += p.length;
  }
  return totals;
}

void make_verdata_patch(GeneratorContext& context) {
  auto& base_file = context.input(0);
  auto& patched_file = context.input(1);
  VerdataTotals totals;
  {
    context.log("Loading base Verdata into memory...");
    const std::vector<std::uint8_t> base = read_whole(base_file);
    context.log("Loading patched Verdata into memory...");
    const std::vector<std::uint8_t> patched = read_whole(patched_file);

    VerdataIssues issues;
    totals = compare_verdata(base, patched, context.output(0), issues);
    log_file_issues(context, "Base", base_file.path(), issues.base, totals.base_count,
                    "match no patched entry");
    log_file_issues(context, "Patched", patched_file.path(), issues.patched,
                    totals.patched_count, "are left out of the patch");
    context.log("Total basics Blocks " + std::to_string(totals.base_count));
    context.log("Total patched Blocks " + std::to_string(totals.patched_count));
    context.log("Different Blocks found : " + std::to_string(totals.different));
    context.log("Same Blocks found : " + std::to_string(totals.same));
    context.finish_outputs();
  }  // both file images are released here, before the sum reaches the descriptor
  context.write_sum(totals.byte_sum);
}

}  // namespace tavrinel::patch
