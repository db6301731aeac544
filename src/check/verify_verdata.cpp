#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "check/verify_kinds.h"
#include "common/byte_sum.h"
#include "common/file.h"
#include "patch/client_files.h"
#include "patch/patch_records.h"

namespace tavrinel::check {
namespace {

using common::Bytes;
using patch::KindFiles;
using patch::VerdataEntry;

// A whole verdata file and the entries of it that take part: those wholly inside its table
// whose data lie inside the file, sorted by what the run compares (file id, block id, length,
// data), so that equal entries stand together.
class VerdataImage {
 public:
  explicit VerdataImage(Bytes image) : table_(image) {
    count = table_.count();
    held = table_.held();
    sorted.reserve(held);
    for (std::uint32_t k = 0; k < held; ++k) {
      if (inside(entry(k))) {
        sorted.push_back(k);
      } else if (outside++ == 0) {
        first_outside = k;
      }
    }
    std::sort(sorted.begin(), sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
      return compare(entry(a), data(entry(a)), entry(b), data(entry(b))) < 0;
    });
  }

  VerdataEntry entry(std::uint32_t k) const { return table_.entry(k); }
  bool inside(const VerdataEntry& e) const { return table_.inside(e); }
  Bytes data(const VerdataEntry& e) const { return table_.data(e); }

  // Orders entries by file id, block id, length, then data.
  static int compare(const VerdataEntry& a, Bytes a_data, const VerdataEntry& b, Bytes b_data) {
    if (const int c = compare_key(a, b); c != 0) return c;
    return a_data.empty() ? 0 : std::memcmp(a_data.data(), b_data.data(), a_data.size());
  }
  static int compare_key(const VerdataEntry& a, const VerdataEntry& b) {
    if (a.file_id != b.file_id) return a.file_id < b.file_id ? -1 : 1;
    if (a.block_id != b.block_id) return a.block_id < b.block_id ? -1 : 1;
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    return 0;
  }

  std::uint32_t count = 0;
  std::uint32_t held = 0;
  std::uint32_t outside = 0;
  std::uint32_t first_outside = 0;
  std::vector<std::uint32_t> sorted;  // positions in the table

 private:
  patch::VerdataTable table_;
};

// Which patched entries the records of the verdata patch file bring (by position in the
// patched table), the records checked as they stream past.
void take_verdata_records(const KindFiles& kind, const VerdataImage& patched, KindReport& report,
                          std::vector<std::uint8_t>& brought) {
  common::InputFile file(kind.patch);
  patch::VerdataRecordReader records(file);
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t offset = 0;
  std::uint32_t r = 0;
  for (std::optional<VerdataEntry> e; (e = records.next()); ++r, offset += e->length) {
    ++report.changed;
    if (e->lookup != offset) {
      report.fault(file.path(), "record " + num(r) + " has lookup " + num(e->lookup) +
                                    ", the data before it total " + num(offset));
    }
    // The patched entries equal to the record so far: a run of the sorted table that narrows
    // with every piece of its data.
    auto lo = patched.sorted.begin();
    auto hi = patched.sorted.end();
    const auto key_less = [&](std::uint32_t k, const VerdataEntry& x) {
      return VerdataImage::compare_key(patched.entry(k), x) < 0;
    };
    const auto key_greater = [&](const VerdataEntry& x, std::uint32_t k) {
      return VerdataImage::compare_key(x, patched.entry(k)) < 0;
    };
    lo = std::lower_bound(lo, hi, *e, key_less);
    hi = std::upper_bound(lo, hi, *e, key_greater);
    for (std::uint64_t done = 0; done < e->length;) {
      const std::size_t got = records.read_data(piece);
      if (got == 0) break;
      const Bytes p = Bytes(piece).first(got);
      const auto at = static_cast<std::size_t>(done);
      const auto piece_of = [&](std::uint32_t k) {
        return patched.data(patched.entry(k)).subspan(at, got);
      };
      lo = std::lower_bound(lo, hi, p, [&](std::uint32_t k, Bytes x) {
        return std::memcmp(piece_of(k).data(), x.data(), x.size()) < 0;
      });
      hi = std::upper_bound(lo, hi, p, [&](Bytes x, std::uint32_t k) {
        return std::memcmp(x.data(), piece_of(k).data(), x.size()) < 0;
      });
      done += got;
    }
    if (!records.fault().empty()) break;
    if (lo == hi) {
      report.fault(file.path(), "record " + num(r) + " (" + patch::verdata_entry_text(*e) +
                                    ") is no entry of " + kind.patched_data);
      continue;
    }
    bool extra_found = false;
    for (auto it = lo; it != hi; ++it) {
      brought[*it] = 1;
      extra_found = extra_found || patched.entry(*it).extra == e->extra;
    }
    if (!extra_found) {
      report.fault(file.path(), "record " + num(r) + " carries extra " + num(e->extra) + ", " +
                                    kind.patched_data + " entry " + num(*lo) + " extra " +
                                    num(patched.entry(*lo).extra));
    }
  }
  if (!records.fault().empty()) {
    report.fault(file.path(), records.fault() + "; the records from there on are not taken");
  }
}

}  // namespace

void verify_verdata(const KindFiles& kind, KindReport& report) {
  // Both viewed whole, as the run views them; the patch file streams past.
  common::InputFile base_file(kind.base_data);
  common::InputFile patched_file(kind.patched_data);
  const common::FileView base_view(base_file);
  const common::FileView patched_view(patched_file);
  report.sum = common::add_byte_sum(0, patched_view.bytes());
  const VerdataImage base(base_view.bytes());
  const VerdataImage patched(patched_view.bytes());
  if (patched.held < patched.count) {
    report.leave_out("entry " + num(patched.held) + " and every entry after it: " +
                     kind.patched_data + " ends inside its entry table");
    report.left_out += patched.count - patched.held - 1;
  }
  if (patched.outside != 0) {
    const std::uint32_t shown = report.left_out;
    report.leave_out("entry " + num(patched.first_outside) + ": its data lie outside " +
                     kind.patched_data);
    report.left_out = shown + patched.outside;
  }

  // Each patched entry is in the base or among the records: the base's sorted table walked
  // beside the patched one marks those in the base.
  std::vector<std::uint8_t> brought(patched.held, 0);
  std::vector<std::uint8_t> in_base(patched.held, 0);
  {
    auto b = base.sorted.begin();
    for (const std::uint32_t k : patched.sorted) {
      const VerdataEntry pe = patched.entry(k);
      const Bytes pd = patched.data(pe);
      int c = -1;
      while (b != base.sorted.end() &&
             (c = VerdataImage::compare(base.entry(*b), base.data(base.entry(*b)), pe, pd)) < 0) {
        ++b;
      }
      in_base[k] = b != base.sorted.end() && c == 0 ? 1 : 0;
    }
  }
  take_verdata_records(kind, patched, report, brought);

  for (std::uint32_t k = 0; k < patched.held; ++k) {
    const VerdataEntry e = patched.entry(k);
    if (!patched.inside(e)) continue;
    ++report.compared;
    if (in_base[k] != 0) ++report.from_base;
    if (in_base[k] == 0 && brought[k] == 0) {
      ++report.differing;
      report.fault(kind.patched_data, "entry " + num(k) + " (" + patch::verdata_entry_text(e) +
                                          ") is in neither " + kind.base_data + " nor " +
                                          kind.patch);
    }
  }
  base_view.check_unchanged();
  patched_view.check_unchanged();
}

}  // namespace tavrinel::check
