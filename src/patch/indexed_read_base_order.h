// The indexed comparison's reading of blocks whose data lie scattered: the blocks to compare are
// taken a region of the base data file at a time, and each is settled as Nothing, a change or
// unreadable in the fates of the scattered blocks.
//   BaseOrderCompare(in, fates).compare(items);   // items: the blocks whose fate is Compare
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/indexed_pass.h"

namespace tavrinel::patch::indexed {

// A block whose base and patched data must be compared.
struct CompareItem {
  std::uint32_t base_lookup;
  std::uint32_t patched_lookup;
  std::uint32_t length;
  std::uint32_t block;  // relative to the first scattered block: its place in the fates
};

class BaseOrderCompare {
 public:
  BaseOrderCompare(const PassInputs& in, std::vector<Fate>& fates) : in_(in), fates_(fates) {}

  // Compares the items a region of the base data file at a time, reordering them. The items are
  // dealt into buckets, one per view-sized stretch of the base data file, in place. A bucket
  // whose patched data lie close together too, as when both files keep their blocks in the same
  // order, whatever it is, is compared from one view a side; otherwise consecutive buckets are
  // taken together up to a window of base data, and their patched data read in patched-file
  // order. Items longer than the window less a stretch are compared a view at a time, so that
  // the base data of one bucket, which start within a stretch, never reach past a window.
  void compare(std::vector<CompareItem>& items);

 private:
  // The fate of a compared block from what its reads found.
  void settle(const CompareItem& item, bool base_short, bool patched_short, bool differs);
  // A block longer than the window, compared a view of each side at a time.
  void compare_long_block(const CompareItem& item);
  // Orders the items by bucket, in place; returns where each bucket starts, and last the count.
  std::vector<std::uint32_t> deal_into_buckets(std::vector<CompareItem>& items,
                                               std::uint64_t stretch) const;
  // The end of the buckets from b on whose base data, taken together, fit a window (at least
  // one); low and high become the stretch of the base data file that they lie in.
  std::size_t window_end(const std::vector<CompareItem>& items,
                         const std::vector<std::uint32_t>& bucket_start, std::size_t b,
                         std::uint64_t& low, std::uint64_t& high) const;
  // Compares the items from one view of each data file when each side's data lie within a few
  // views; returns false, having changed nothing, when they do not.
  bool compare_close_together(std::span<const CompareItem> items);
  // Compares the items, whose base data lie within [low, high), from one view of the base data
  // file and their patched data read in patched-file order.
  void compare_by_patched_order(std::span<CompareItem> items, std::uint64_t low,
                                std::uint64_t high);

  const PassInputs& in_;
  std::vector<Fate>& fates_;
  std::vector<std::uint8_t> found_;  // per item being compared: what its reads found
};

}  // namespace tavrinel::patch::indexed
