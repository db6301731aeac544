#include "patch/verdata_patch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sum.h"
#include "common/le32.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

using EntryTable = VerdataTable;

// Entries handled between two reports of a load's steps.
constexpr std::uint32_t kEntriesPerStep = 1 << 16;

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
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const auto step = [](std::uint64_t h, const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return std::rotl((h ^ word) * kMul, 27);
  };
  std::uint64_t h = kMul ^ e.length;
  std::size_t i = 0;
  // Four lanes that do not wait for each other take 32 bytes a round.
  if (data.size() >= 32) {
    std::array<std::uint64_t, 4> lane = {h, h ^ 0x243F6A8885A308D3ull, h ^ 0x13198A2E03707344ull,
                                         h ^ 0xA4093822299F31D0ull};
    for (; i + 32 <= data.size(); i += 32) {
      for (std::size_t k = 0; k < 4; ++k) lane[k] = step(lane[k], data.data() + i + 8 * k);
    }
    h = mix(lane[0] ^ std::rotl(lane[1], 16) ^ std::rotl(lane[2], 32) ^ std::rotl(lane[3], 48));
  }
  for (; i + 8 <= data.size(); i += 8) h = step(h, data.data() + i);
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < data.size(); ++i, shift += 8)
    tail |= std::uint64_t{data[i]} << shift;
  h = std::rotl((h ^ tail) * kMul, 27);
  return mix(h ^ mix((std::uint64_t{e.file_id} << 32 | e.block_id) + 0x632BE59BD9B4E019ull));
}

bool same_entry(const VerdataEntry& a, common::Bytes a_data, const VerdataEntry& b,
                common::Bytes b_data) {
  return a.file_id == b.file_id && a.block_id == b.block_id && a.length == b.length &&
         common::bytes_equal(a_data, b_data);
}

// The base entries by content, in an open-addressing table of fixed size set up once. A slot
// holds an entry's position plus one (0 marks an empty slot) and 32 bits of its hash; the home
// slot comes from the other bits. Entries equal to one already in the table are left out, so
// that runs of duplicates keep the probe chains short.
class BaseEntryIndex {
 public:
  // step hears of the entries done of steps.
  BaseEntryIndex(const EntryTable& table, std::uint32_t& outside, const LoadSteps& step,
                 std::uint64_t steps)
      : table_(table) {
    const std::size_t capacity =
        std::bit_ceil(std::max<std::size_t>(16, std::size_t{table.held()} * 2));
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    // In batches: the home slots of a batch are asked for before the first of them is used.
    constexpr std::uint32_t kBatch = 16;
    std::array<std::uint64_t, kBatch> hashes;
    for (std::uint32_t first = 0; first < table.held(); first += kBatch) {
      if (step && first % kEntriesPerStep == 0) step(first, steps);
      const std::uint32_t n = std::min(kBatch, table.held() - first);
      for (std::uint32_t i = 0; i < n; ++i) {
        const VerdataEntry e = table.entry(first + i);
        if (!table.inside(e)) continue;
        hashes[i] = entry_hash(e, table.data(e));
        __builtin_prefetch(home(hashes[i]));
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        const VerdataEntry e = table.entry(first + i);
        if (!table.inside(e)) {
          ++outside;
          continue;
        }
        const std::size_t s = find(first_candidate(hashes[i]), hashes[i], e, table.data(e));
        if (slots_[s].entry == 0) slots_[s] = Slot{first + i + 1, tag(hashes[i])};
      }
    }
  }

  const void* home(std::uint64_t h) const { return &slots_[h & mask_]; }

  // The first slot of h's chain that is empty or carries h's tag.
  std::size_t first_candidate(std::uint64_t h) const {
    std::size_t s = h & mask_;
    while (slots_[s].entry != 0 && slots_[s].tag != tag(h)) s = (s + 1) & mask_;
    return s;
  }

  // The base entry's table bytes in slot s, or nullptr for an empty slot.
  const std::uint8_t* entry_bytes(std::size_t s) const {
    return slots_[s].entry == 0 ? nullptr : table_.raw(slots_[s].entry - 1);
  }

  // Walks h's chain from slot s, a first candidate: the slot of a base entry equal to e with
  // data, or the empty slot that ends the chain.
  std::size_t find(std::size_t s, std::uint64_t h, const VerdataEntry& e,
                   common::Bytes data) const {
    for (; slots_[s].entry != 0; s = (s + 1) & mask_) {
      if (slots_[s].tag != tag(h)) continue;
      const VerdataEntry b = table_.entry(slots_[s].entry - 1);
      if (same_entry(b, table_.data(b), e, data)) return s;
    }
    return s;
  }

  bool found(std::size_t s) const { return slots_[s].entry != 0; }

 private:
  struct Slot {
    std::uint32_t entry = 0;
    std::uint32_t tag = 0;
  };
  static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  const EntryTable& table_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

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
                              VerdataIssues& issues, const LoadSteps& step) {
  VerdataTotals totals;
  totals.byte_sum = common::add_byte_sum(0, patched);
  const EntryTable base_table(base);
  const EntryTable patched_table(patched);
  totals.base_count = base_table.count();
  totals.patched_count = patched_table.count();
  issues = {};
  issues.base.no_header = base_table.no_header();
  issues.base.entries_held = base_table.held();
  issues.patched.no_header = patched_table.no_header();
  issues.patched.entries_held = patched_table.held();

  const std::uint64_t steps = std::uint64_t{base_table.held()} + patched_table.held();
  const BaseEntryIndex index(base_table, issues.base.outside, step, steps);
  // The patched entries go in batches through steps, each of which asks the memory for what
  // the next step reads (home slot, base entry, base data), so that the random accesses into
  // the table and the base image overlap instead of waiting one after the other.
  constexpr std::uint32_t kBatch = 16;
  struct Pending {
    VerdataEntry entry;
    common::Bytes data;
    std::uint64_t hash = 0;
    std::size_t slot = 0;
    bool inside = false;
  };
  std::array<Pending, kBatch> batch;
  for (std::uint32_t first = 0; first < patched_table.held(); first += kBatch) {
    if (step && first % kEntriesPerStep == 0) step(base_table.held() + std::uint64_t{first}, steps);
    const std::uint32_t n = std::min(kBatch, patched_table.held() - first);
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      p.entry = patched_table.entry(first + i);
      p.inside = patched_table.inside(p.entry);
      if (!p.inside) continue;
      p.data = patched_table.data(p.entry);
      p.hash = entry_hash(p.entry, p.data);
      __builtin_prefetch(index.home(p.hash));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      if (!p.inside) continue;
      p.slot = index.first_candidate(p.hash);
      if (const std::uint8_t* b = index.entry_bytes(p.slot)) __builtin_prefetch(b);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const Pending& p = batch[i];
      if (!p.inside) continue;
      if (const std::uint8_t* b = index.entry_bytes(p.slot)) {
        const std::uint32_t lookup = common::read_le32(b + 8);
        if (lookup < base.size()) __builtin_prefetch(base.data() + lookup);
      }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const Pending& p = batch[i];
      if (!p.inside) {
        ++issues.patched.outside;
        continue;
      }
      if (index.found(index.find(p.slot, p.hash, p.entry, p.data))) {
        ++totals.same;
        continue;
      }
      ++totals.different;
      VerdataEntry written = p.entry;
      written.lookup = totals.data_offset;
      write_verdata_record(out, written, p.data);
      totals.data_offset += p.entry.length;
    }
  }
  if (step) step(steps, steps);
  return totals;
}

GeneratorResult make_verdata_patch(GeneratorContext& context) {
  auto& base_file = context.input(0);
  auto& patched_file = context.input(1);
  VerdataTotals totals;
  {
    context.log("Loading base Verdata into memory...");
    const common::FileView base(base_file);
    context.log("Loading patched Verdata into memory...");
    const common::FileView patched(patched_file);

    VerdataIssues issues;
    totals = compare_verdata(
        base.bytes(), patched.bytes(), context.output(0), issues,
        [&](std::uint64_t done, std::uint64_t total) { context.loading(done, total); });
    // A file cut short or grown meanwhile leaves nothing of the comparison standing.
    base.check_unchanged();
    patched.check_unchanged();
    log_file_issues(context, "Base", base_file.path(), issues.base, totals.base_count,
                    "match no patched entry");
    log_file_issues(context, "Patched", patched_file.path(), issues.patched, totals.patched_count,
                    "are left out of the patch");
    context.log("Total basics Blocks " + std::to_string(totals.base_count));
    context.log("Total patched Blocks " + std::to_string(totals.patched_count));
    context.log("Different Blocks found : " + std::to_string(totals.different));
    context.log("Same Blocks found : " + std::to_string(totals.same));
  }  // both file views are released here, before the frame closes the output
  return {totals.byte_sum, {}};
}

}  // namespace tavrinel::patch
