#include "patch/verdata_patch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/byte_sum.h"
#include "common/zeroed_table.h"
#include "patch/generator_frame.h"

namespace tavrinel::patch {
namespace {

// Entries handled between two reports of a load's steps.
constexpr std::uint32_t kEntriesPerStep = 1 << 16;

// A patched file at least this large has its byte sum taken on a thread of its own.
constexpr std::size_t kOwnThreadSumBytes = std::size_t{4} << 20;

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

// The hash of the three numbers that must agree.
std::uint64_t key_hash(const VerdataEntry& e) {
  return mix((std::uint64_t{e.file_id} << 32 | e.block_id) ^
             mix(std::uint64_t{e.length} + 0x632BE59BD9B4E019ull));
}

bool same_numbers(const VerdataEntry& a, const VerdataEntry& b) {
  return a.file_id == b.file_id && a.block_id == b.block_id && a.length == b.length;
}

// The slots of an open-addressing table: an entry's position plus one (0 marks an empty slot)
// and the low 32 bits of a hash, whose high bits choose the home slot.
struct Slot {
  std::uint32_t entry = 0;
  std::uint32_t tag = 0;
};

std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h); }

// Slots for held entries: a third of them stays empty, so that the chains stay short.
std::size_t slots_for(std::uint32_t held) {
  return std::max<std::size_t>(16, std::size_t{held} * 3 / 2);
}

// The home slot of a hash among size slots: the hash's range scaled to the table, so that its
// high bits decide.
std::size_t home_of(std::uint64_t h, std::size_t size) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::size_t>((static_cast<Wide>(h) * size) >> 64);
}

// A listener for a comparison's steps that hears each step only when it is beyond the last one
// it heard, so that work started over after a change of plan never reports going back.
class StepReport {
 public:
  StepReport(const LoadSteps& step, std::uint64_t total) : step_(step), total_(total) {}

  void operator()(std::uint64_t done) {
    if (!step_ || (heard_ && done <= last_)) return;
    heard_ = true;
    last_ = done;
    step_(done, total_);
  }
  std::uint64_t total() const { return total_; }

 private:
  const LoadSteps& step_;
  std::uint64_t total_;
  std::uint64_t last_ = 0;
  bool heard_ = false;
};

// The base entries inside their file by their three numbers (file id, block id, length), set
// up from the entry table alone: building it reads no data. A patched entry then compares its
// data with the few base entries that share its numbers. Where more than kCrowded base entries
// share a tag the index gives up (crowded()), and the comparison goes by content instead, so
// that no search walks a long run of them.
class NumbersIndex {
 public:
  static constexpr std::uint32_t kCrowded = 8;

  // Counts the base entries outside their file; report hears of the entries done.
  NumbersIndex(const VerdataTable& table, std::uint32_t& outside, StepReport& report)
      : table_(table), slots_(slots_for(table.held())) {
    // In batches: the home slots of a batch are asked for before the first of them is used.
    constexpr std::uint32_t kBatch = 16;
    std::array<VerdataEntry, kBatch> entries;
    std::array<std::uint64_t, kBatch> hashes{};
    for (std::uint32_t first = 0; first < table.held(); first += kBatch) {
      if (first % kEntriesPerStep == 0) report(first);
      const std::uint32_t n = std::min(kBatch, table.held() - first);
      for (std::uint32_t i = 0; i < n; ++i) {
        entries[i] = table.entry(first + i);
        hashes[i] = key_hash(entries[i]);
        __builtin_prefetch(&slots_[home_of(hashes[i], slots_.size())]);
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!table.inside(entries[i])) {
          ++outside;
        } else if (!crowded_) {
          crowded_ = !insert(hashes[i], first + i);
        }
      }
    }
  }

  bool crowded() const { return crowded_; }
  std::size_t home(std::uint64_t h) const { return home_of(h, slots_.size()); }
  const void* slot_address(std::size_t s) const { return &slots_[s]; }
  std::size_t next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }

  // From slot s of h's chain on: the first slot that is empty or carries h's tag.
  std::size_t candidate(std::size_t s, std::uint64_t h) const {
    while (slots_[s].entry != 0 && slots_[s].tag != tag_of(h)) s = next(s);
    return s;
  }
  // The base entry in slot s plus one, 0 for an empty slot.
  std::uint32_t entry_in(std::size_t s) const { return slots_[s].entry; }

  // Whether a base entry equals e with data, searched from slot s of the chain of e's hash h.
  bool holds_from(std::size_t s, std::uint64_t h, const VerdataEntry& e, common::Bytes data) const {
    for (s = candidate(s, h); slots_[s].entry != 0; s = candidate(next(s), h)) {
      const VerdataEntry b = table_.entry(slots_[s].entry - 1);
      if (same_numbers(b, e) && common::bytes_equal(table_.data(b), data)) return true;
    }
    return false;
  }

 private:
  bool insert(std::uint64_t h, std::uint32_t k) {
    std::uint32_t same_tag = 0;
    std::size_t s = home(h);
    for (; slots_[s].entry != 0; s = next(s)) {
      if (slots_[s].tag == tag_of(h) && ++same_tag > kCrowded) return false;
    }
    slots_[s] = Slot{k + 1, tag_of(h)};
    return true;
  }

  const VerdataTable& table_;
  common::ZeroedTable<Slot> slots_;
  bool crowded_ = false;
};

// Entries of one table inside their file, by content: their numbers and their data. Entries equal
// to one already in the table are left out, so that runs of duplicates keep the chains short; the
// slot of an entry's content then stands for all of them.
class ContentIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Every entry of the table inside its file.
  explicit ContentIndex(const VerdataTable& table)
      : table_(table), slots_(slots_for(table.held())) {
    for (std::uint32_t k = 0; k < table.held(); ++k) {
      const VerdataEntry e = table.entry(k);
      if (table.inside(e)) add(k, e);
    }
  }
  // The entries at the positions given, each inside its file; slots gets the slot of each.
  ContentIndex(const VerdataTable& table, std::span<const std::uint32_t> positions,
               std::vector<std::size_t>& slots)
      : table_(table), slots_(slots_for(static_cast<std::uint32_t>(positions.size()))) {
    slots.clear();
    slots.reserve(positions.size());
    for (const std::uint32_t k : positions) slots.push_back(add(k, table.entry(k)));
  }

  // The slot of the content equal to e with data, kNone where the table holds no such entry.
  std::size_t slot_of(const VerdataEntry& e, common::Bytes data) const {
    const std::size_t s = find(entry_hash(e, data), e, data);
    return slots_[s].entry != 0 ? s : kNone;
  }
  bool contains(const VerdataEntry& e, common::Bytes data) const {
    return slot_of(e, data) != kNone;
  }
  std::size_t size() const { return slots_.size(); }

 private:
  // Puts entry k, e, in the table unless its content is there already; its slot.
  std::size_t add(std::uint32_t k, const VerdataEntry& e) {
    const std::uint64_t h = entry_hash(e, table_.data(e));
    const std::size_t s = find(h, e, table_.data(e));
    if (slots_[s].entry == 0) slots_[s] = Slot{k + 1, tag_of(h)};
    return s;
  }

  // The slot of an entry equal to e with data, or the empty slot that ends h's chain.
  std::size_t find(std::uint64_t h, const VerdataEntry& e, common::Bytes data) const {
    std::size_t s = home_of(h, slots_.size());
    for (; slots_[s].entry != 0; s = s + 1 == slots_.size() ? 0 : s + 1) {
      if (slots_[s].tag != tag_of(h)) continue;
      const VerdataEntry b = table_.entry(slots_[s].entry - 1);
      if (same_numbers(b, e) && common::bytes_equal(table_.data(b), data)) return s;
    }
    return s;
  }

  const VerdataTable& table_;
  common::ZeroedTable<Slot> slots_;
};

// What a sweep in file order found: the patched entries it found equal to a base entry, those
// outside their file, and the positions of those it left open, in patched order.
struct Sweep {
  std::uint32_t same = 0;
  std::uint32_t outside = 0;
  std::vector<std::uint32_t> open;
};

// Base entries a sweep looks ahead of its place for the numbers of a patched entry: new and
// dropped entries shift the two tables against each other by a few places.
constexpr std::uint32_t kLookAhead = 4;

// A base and a patched file made from each other keep their entries in the same order, with
// changes, additions and removals between them. The sweep walks both tables in that order and
// compares each patched entry with the first of the next few base entries that shares its
// numbers, so that every access runs forward through both files. An entry found equal is
// settled; any other is left open for a search through the whole base file. Gives up, with
// false, once more than an eighth of the patched entries is open: the files do not keep one
// order, and the search by numbers serves them better.
bool sweep_in_order(const VerdataTable& base, const VerdataTable& patched, StepReport& report,
                    Sweep& sweep) {
  // The steps are those of the search: the base entries first, then the patched ones. The walk
  // has no work of its own on the base entries, so their steps are told at once.
  for (std::uint64_t first = 0; first < base.held(); first += kEntriesPerStep) report(first);
  const std::size_t most_open = patched.held() / 8 + 64;
  std::uint32_t place = 0;  // the base entry after the last one that matched numbers
  for (std::uint32_t k = 0; k < patched.held(); ++k) {
    if (k % kEntriesPerStep == 0) report(base.held() + std::uint64_t{k});
    const VerdataEntry e = patched.entry(k);
    if (!patched.inside(e)) {
      ++sweep.outside;
      continue;
    }
    bool settled = false;
    const std::uint32_t end = base.held() - place < kLookAhead ? base.held() : place + kLookAhead;
    for (std::uint32_t j = place; j < end; ++j) {
      const VerdataEntry b = base.entry(j);
      if (!same_numbers(b, e)) continue;
      settled = base.inside(b) && common::bytes_equal(base.data(b), patched.data(e));
      place = j + 1;
      break;
    }
    if (settled) {
      ++sweep.same;
    } else {
      sweep.open.push_back(k);
      if (sweep.open.size() > most_open) return false;
    }
  }
  return true;
}

// Settles the entries a sweep left open: a patched entry is the same when some base entry equals
// it. One forward walk through the base table offers each base entry to an index of the open
// entries by content, hashing the data only of base entries whose numbers some open entry has.
// Counts the base entries outside their file on the way. found(position, same) hears of each
// open entry in patched order.
template <class Found>
void settle_open(const VerdataTable& base, const VerdataTable& patched,
                 std::span<const std::uint32_t> open, std::uint32_t& base_outside,
                 const Found& found) {
  if (open.empty()) {
    for (std::uint32_t j = 0; j < base.held(); ++j) base_outside += !base.inside(base.entry(j));
    return;
  }
  std::vector<std::size_t> open_slots;
  const ContentIndex content(patched, open, open_slots);
  // The numbers of the open entries, as a filter: a hash of each in an open-addressing set.
  std::size_t filter_size = 16;
  while (filter_size < open.size() * 2) filter_size *= 2;
  std::vector<std::uint64_t> filter(filter_size, 0);
  const auto filter_slot = [&](std::uint64_t h) {
    std::size_t s = h & (filter_size - 1);
    while (filter[s] != 0 && filter[s] != h) s = (s + 1) & (filter_size - 1);
    return s;
  };
  const auto filter_key = [](const VerdataEntry& e) { return key_hash(e) | 1; };
  for (const std::uint32_t k : open) {
    const std::uint64_t h = filter_key(patched.entry(k));
    filter[filter_slot(h)] = h;
  }
  std::vector<bool> equalled(content.size(), false);
  for (std::uint32_t j = 0; j < base.held(); ++j) {
    const VerdataEntry b = base.entry(j);
    if (!base.inside(b)) {
      ++base_outside;
      continue;
    }
    const std::uint64_t h = filter_key(b);
    if (filter[filter_slot(h)] != h) continue;
    const std::size_t s = content.slot_of(b, base.data(b));
    if (s != ContentIndex::kNone) equalled[s] = true;
  }
  for (std::size_t i = 0; i < open.size(); ++i)
    found(patched.entry(open[i]), equalled[open_slots[i]]);
}

// What the comparison found of a patched entry.
enum Mark { kDifferent, kSame, kOutside };

// Finds for each patched entry in turn whether a base entry equals it, and tells found (the
// entry, its mark). The entries go in batches through steps, each of which asks the memory for
// what the next one reads (slot, base entry, base data), so that the random accesses into the
// index and the base file overlap instead of waiting one after the other. report hears of each
// batch's first position.
template <class Report, class Found>
void match_by_numbers(const NumbersIndex& numbers, const VerdataTable& base_table,
                      const VerdataTable& patched_table, const Report& report, const Found& found) {
  constexpr std::uint32_t kBatch = 32;
  struct Pending {
    VerdataEntry entry;
    common::Bytes data;
    std::uint64_t hash = 0;
    std::size_t slot = 0;
    common::Bytes base_data;  // the data of the first base entry with the same numbers
    bool inside = false;
  };
  std::array<Pending, kBatch> batch;
  const std::uint32_t held = patched_table.held();
  for (std::uint32_t first = 0; first < held; first += kBatch) {
    report(first);
    const std::uint32_t n = std::min(kBatch, held - first);
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      p.entry = patched_table.entry(first + i);
      p.inside = patched_table.inside(p.entry);
      p.base_data = {};
      if (!p.inside) continue;
      p.data = patched_table.data(p.entry);
      p.hash = key_hash(p.entry);
      p.slot = numbers.home(p.hash);
      __builtin_prefetch(numbers.slot_address(p.slot));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      if (!p.inside) continue;
      p.slot = numbers.candidate(p.slot, p.hash);
      if (const std::uint32_t b = numbers.entry_in(p.slot)) {
        __builtin_prefetch(base_table.raw(b - 1));
      }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      Pending& p = batch[i];
      if (!p.inside || numbers.entry_in(p.slot) == 0) continue;
      const VerdataEntry b = base_table.entry(numbers.entry_in(p.slot) - 1);
      if (!same_numbers(b, p.entry)) continue;
      // Every entry in the index lies inside the base file.
      p.base_data = base_table.data(b);
      const std::size_t reach = std::min<std::size_t>(p.base_data.size(), 256);
      for (std::size_t at = 0; at < reach; at += 64) __builtin_prefetch(p.base_data.data() + at);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const Pending& p = batch[i];
      if (!p.inside) {
        found(p.entry, kOutside);
        continue;
      }
      const bool same =
          numbers.entry_in(p.slot) != 0 &&
          ((p.base_data.data() != nullptr && common::bytes_equal(p.base_data, p.data)) ||
           numbers.holds_from(numbers.next(p.slot), p.hash, p.entry, p.data));
      found(p.entry, same ? kSame : kDifferent);
    }
  }
}

// Compares every patched entry with the base entries that share its numbers, found through an
// index of the whole base file, or by content where too many of them share their numbers.
// account(entry, data, same) hears of each patched entry inside its file, in patched order.
template <class Account>
void compare_by_search(const VerdataTable& base_table, const VerdataTable& patched_table,
                       StepReport& report, VerdataIssues& issues, const Account& account) {
  const NumbersIndex numbers(base_table, issues.base.outside, report);
  const auto report_patched = [&](std::uint32_t first) {
    if (first % kEntriesPerStep == 0) report(base_table.held() + std::uint64_t{first});
  };
  if (numbers.crowded()) {
    const ContentIndex content(base_table);
    for (std::uint32_t k = 0; k < patched_table.held(); ++k) {
      report_patched(k);
      const VerdataEntry e = patched_table.entry(k);
      if (!patched_table.inside(e)) {
        ++issues.patched.outside;
        continue;
      }
      account(e, patched_table.data(e), content.contains(e, patched_table.data(e)));
    }
  } else {
    match_by_numbers(numbers, base_table, patched_table, report_patched,
                     [&](const VerdataEntry& e, Mark mark) {
                       if (mark == kOutside) {
                         ++issues.patched.outside;
                       } else {
                         account(e, patched_table.data(e), mark == kSame);
                       }
                     });
  }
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
                              VerdataIssues& issues, const LoadSteps& step) {
  VerdataTotals totals;
  // The byte sum reads the patched file from start to end, which the comparison does not: on a
  // large file it runs on a thread of its own beside the comparison.
  std::uint32_t byte_sum = 0;
  std::jthread summing;
  if (patched.size() >= kOwnThreadSumBytes) {
    try {
      summing = std::jthread([&byte_sum, patched] { byte_sum = common::add_byte_sum(0, patched); });
    } catch (const std::system_error&) {
      // No thread to be had (a limit on threads or memory): the sum is taken here instead.
    }
  }
  if (!summing.joinable()) byte_sum = common::add_byte_sum(0, patched);
  const VerdataTable base_table(base);
  const VerdataTable patched_table(patched);
  totals.base_count = base_table.count();
  totals.patched_count = patched_table.count();
  issues = {};
  issues.base.no_header = base_table.no_header();
  issues.base.entries_held = base_table.held();
  issues.patched.no_header = patched_table.no_header();
  issues.patched.entries_held = patched_table.held();

  StepReport report(step, std::uint64_t{base_table.held()} + patched_table.held());
  const auto account = [&](const VerdataEntry& e, common::Bytes data, bool same) {
    if (same) {
      ++totals.same;
      return;
    }
    ++totals.different;
    VerdataEntry written = e;
    written.lookup = totals.data_offset;
    write_verdata_record(out, written, data);
    totals.data_offset += e.length;
  };
  Sweep sweep;
  if (sweep_in_order(base_table, patched_table, report, sweep)) {
    totals.same = sweep.same;
    issues.patched.outside = sweep.outside;
    settle_open(base_table, patched_table, sweep.open, issues.base.outside,
                [&](const VerdataEntry& e, bool same) { account(e, patched_table.data(e), same); });
  } else {
    compare_by_search(base_table, patched_table, report, issues, account);
  }
  if (summing.joinable()) summing.join();
  totals.byte_sum = byte_sum;
  report(report.total());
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
