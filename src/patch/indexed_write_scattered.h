// The indexed comparison's writing of the scattered blocks, once each has its fate: the changed
// blocks' patched data gathered in file order, as many as a window holds at a time, and every
// block's record written in block order.
//   ScatteredWriter(in, out, progress, fates).write(first);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/index_entry.h"
#include "patch/indexed_pass.h"

namespace tavrinel::patch::indexed {

class ScatteredWriter {
 public:
  // fates: of the blocks from the first scattered one on.
  ScatteredWriter(const PassInputs& in, PassOutput& out, PassProgress& progress,
                  const std::vector<Fate>& fates)
      : in_(in), out_(out), progress_(progress), fates_(fates) {}

  // Writes the blocks from first on, walking the patched index again; the buffer holds the
  // patched data of as many changed blocks as a window takes.
  void write(std::uint32_t first);

 private:
  // A changed block of one round of writing, and where the buffer holds its patched data.
  struct Gathered {
    std::uint32_t block;
    common::IndexEntry patched;
    std::size_t slot;
    bool short_read;
  };

  // The patched entry of the block, from the index chunk that holds it.
  common::IndexEntry entry(std::uint32_t block);
  // Takes into gathered_ the changed blocks from next_ on whose data fit the window together,
  // or one changed block longer than the window; returns the bytes they take in the buffer, or
  // nullopt for a long block.
  std::optional<std::size_t> take_round();
  // Writes the blocks from written_ up to next_, the gathered ones with their data.
  void write_round(bool long_block);
  // Copies the gathered blocks' patched data into the buffer, reading in patched-file order.
  void gather(std::size_t bytes);
  // A changed block longer than the window: its data go to data_out a view at a time, so a data
  // file that ends early shows only after some of it is out; the run then ends with a read error
  // rather than a data patch file out of step with its index patch file.
  void write_long_block(const common::IndexEntry& patched);

  const PassInputs& in_;
  PassOutput& out_;
  PassProgress& progress_;
  const std::vector<Fate>& fates_;
  std::uint32_t first_ = 0;
  std::uint32_t next_ = 0;     // the first block not yet looked at for a round
  std::uint32_t written_ = 0;  // the first block not yet written
  std::uint32_t chunk_ = UINT32_MAX;
  common::Bytes patched_chunk_;
  std::vector<Gathered> gathered_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace tavrinel::patch::indexed
