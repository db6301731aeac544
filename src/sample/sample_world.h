// A synthetic world to try the tool on: base and patched copies of every input file, with a
// seeded, chosen number of changes of every kind the generators tell apart, and a settings
// file that names them with every switch on. The map's heights come from smooth noise (sea at
// a flat water line, plains, hills) and the changes gather in a few regions of the map's grid,
// so that a picture of a run shows them where a world builder would have made them.
//   write_sample_world("/tmp/world", {.seed = 7, .changes = 1000});
//   // then: cd /tmp/world && tavrinel-cli run
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrinel::sample {

// The order in which the blocks of the statics and multi data files are laid out; the index
// and every block's content are the same whatever the layout.
enum class BlockLayout {
  Ascending,   // block 0 first, as the index runs
  RowMajor,    // row by row of the block grid, whose index runs column by column (512 a column)
  Descending,  // the last block first
  Shuffled,    // a seeded random order
};

// The block numbers below block_count in the order their data sit in a data file.
std::vector<std::uint32_t> block_order(BlockLayout layout, std::uint32_t block_count,
                                       std::uint64_t seed);

// The layouts by the names that the command line takes: ascending, rowmajor, descending,
// shuffled.
std::map<std::string, BlockLayout> layout_names();

struct SampleOptions {
  std::uint64_t seed = 1;
  std::uint32_t changes = 1000;                 // changed blocks per map, statics and multi pair
  std::uint32_t verdata_entries = 10000;        // entries in the base verdata
  bool small = false;                           // short files, for a quick look
  BlockLayout layout = BlockLayout::Ascending;  // of the statics and multi data files
  bool force = false;                           // write over the files of an earlier world
};

struct SampleSummary {
  std::uint64_t bytes_written = 0;
  std::uint32_t files = 0;
};

// The files that a sample world consists of, relative to its folder: tavrinel.ini first.
std::vector<std::string> sample_world_files();
// The first of them that dir already holds (a file, a folder or a link), if any.
std::optional<std::string> occupied_by(const std::string& dir);
// "<dir> already holds <name>; choose a new or empty folder".
std::string occupied_message(const std::string& dir, const std::string& name);

// The most verdata entries a sample world holds: it is made in memory, and its verdata files
// stay far below the 4 GiB that their 32-bit offsets reach.
inline constexpr std::uint32_t kMostVerdataEntries = 1'000'000;

// Why the world cannot be written into dir as options say, checked before anything is written:
// more verdata entries than kMostVerdataEntries, or a link at dir's base or patched folder,
// which the world would be written through (also with options.force); nullopt when it can.
std::optional<std::string> sample_problem(const std::string& dir, const SampleOptions& options);

// Writes base/ and patched/ copies and tavrinel.ini into dir (created when missing), through
// the output layer. sample_problem's refusals come first, as FileError; a folder that holds any
// of its files is refused with occupied_message's FileError, unless options.force. Throws
// common::FileError when a file cannot be written.
SampleSummary write_sample_world(const std::string& dir, const SampleOptions& options);

}  // namespace tavrinel::sample
