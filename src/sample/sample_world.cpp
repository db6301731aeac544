/*
 * Builds a whole sample world, a base and a patched copy of the client files plus the settings
 * that name them, from one seed. write_sample_world checks the target, creates and locks the
 * folders, lets each writer stage its files and then commits them together. One random stream runs
 * through the writers in turn, so their order is part of what a seed means.
 */
#include "sample/sample_world.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "common/file.h"
#include "common/file_commit.h"
#include "common/index_entry.h"
#include "sample/sample_random.h"
#include "sample/sample_writers.h"
#include "settings/settings_keys.h"

namespace tavrinel::sample {

using patch::RunRequest;

// Gives the order in which blocks' data go into a data file; the index beside it stays in block
// order. The result holds each number below block_count once.
std::vector<std::uint32_t> block_order(BlockLayout layout, std::uint32_t block_count,
                                       std::uint64_t seed) {
  std::vector<std::uint32_t> order(block_count);
  std::iota(order.begin(), order.end(), 0u);
  switch (layout) {
    case BlockLayout::Ascending:
      break;
    case BlockLayout::RowMajor: {
      constexpr std::uint32_t kRows = common::kMapGridRows;
      const std::uint32_t columns = (block_count + kRows - 1) / kRows;
      order.clear();
      for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
          // Blocks are numbered down the columns, so a row steps by kRows: 4096 blocks in 8
          // columns come out as 0, 512, 1024 up to 3584, then 1, 513 and so on. The test below
          // skips the places a partly filled last column lacks.
          const std::uint64_t n = std::uint64_t{x} * kRows + y;
          if (n < block_count) order.push_back(static_cast<std::uint32_t>(n));
        }
      }
      break;
    }
    case BlockLayout::Descending:
      std::reverse(order.begin(), order.end());
      break;
    case BlockLayout::Shuffled: {
      // Its own stream, so that the world's content does not depend on the layout.
      Random random(seed ^ 0x6C61796F7574ull);
      for (std::uint32_t i = block_count; i > 1; --i)
        std::swap(order[i - 1], order[random.below(i)]);
      break;
    }
  }
  return order;
}

std::map<std::string, BlockLayout> layout_names() {
  return {{"ascending", BlockLayout::Ascending},
          {"rowmajor", BlockLayout::RowMajor},
          {"descending", BlockLayout::Descending},
          {"shuffled", BlockLayout::Shuffled}};
}

// Paths relative to the world's folder, the settings file first. occupied_by looks for exactly
// these, so a file that a writer gains must be added here too.
std::vector<std::string> sample_world_files() {
  std::vector<std::string> files{std::string(settings::kSettingsFileName)};
  for (const char* copy : {"base/", "patched/"}) {
    for (std::string RunRequest::*role :
         {&RunRequest::base_map, &RunRequest::base_staidx, &RunRequest::base_statics,
          &RunRequest::base_multi_idx, &RunRequest::base_multi, &RunRequest::base_verdata}) {
      files.push_back(std::string(copy) + client_name(role));
    }
  }
  return files;
}

std::optional<std::string> occupied_by(const std::string& dir) {
  for (const std::string& name : sample_world_files()) {
    std::error_code ec;
    const std::string path = std::string(dir).append("/").append(name);
    // symlink_status does not follow links, so a dangling link counts as occupying the name. So
    // does a path whose status cannot be read, since its type is then not not_found.
    if (std::filesystem::symlink_status(common::native_path(path), ec).type() !=
        std::filesystem::file_type::not_found) {
      return name;
    }
  }
  return std::nullopt;
}

std::string occupied_message(const std::string& dir, const std::string& name) {
  return dir + " already holds " + name + "; choose a new or empty folder";
}

// Returns the first reason to refuse, or nullopt. write_sample_world asks it before looking at
// force, so force overrides neither the entry limit nor the links.
std::optional<std::string> sample_problem(const std::string& dir, const SampleOptions& options) {
  if (options.verdata_entries > kMostVerdataEntries) {
    return "--verdata-entries " + std::to_string(options.verdata_entries) + " is more than the " +
           std::to_string(kMostVerdataEntries) + " entries that a sample verdata file may hold";
  }
  for (const char* copy : {"/base", "/patched"}) {
    const std::string folder = dir + copy;
    if (common::path_kind(folder) == common::PathKind::Link) {
      return folder +
             " is a link, and sample writes nothing through a link; remove it or choose a new or "
             "empty folder";
    }
  }
  return std::nullopt;
}

SampleSummary write_sample_world(const std::string& dir, const SampleOptions& options) {
  if (auto problem = sample_problem(dir, options)) throw common::FileError(*problem);
  if (!options.force) {
    if (auto name = occupied_by(dir)) throw common::FileError(occupied_message(dir, *name));
  }
  std::error_code ec;
  std::filesystem::create_directories(common::native_path(dir + "/base"), ec);
  // Runs only if the first call succeeded, so that its error is not overwritten. Folders that
  // already exist are no error.
  if (!ec) std::filesystem::create_directories(common::native_path(dir + "/patched"), ec);
  if (ec) throw common::FileError("Cannot create file " + dir + "/base");

  // The world's three folders held, and its files replaced as one change: a kill leaves the
  // earlier world or this one, and what a killed writer staged goes with the next one's locks.
  const common::FolderLock world_lock(dir);
  const common::FolderLock base_lock(dir + "/base");
  const common::FolderLock patched_lock(dir + "/patched");
  // Comes after the locks and before anything is staged, so the sweep meets no file of this run.
  common::remove_stale_temp_files(dir + "/base");
  common::remove_stale_temp_files(dir + "/patched");
  common::FileCommit commit(dir, "sample");

  SampleSummary summary;
  // Passed by reference to each writer: one more or one fewer draw in an early writer changes
  // everything drawn after it.
  Random random(options.seed);
  // A small world is short: the generators walk every block number and read past its end.
  const std::uint32_t blocks = options.small ? 4096 : common::kBlockCount;
  // Must be as long as the block count given to the writers, which use its numbers as indices into
  // their blocks. Both index and data pairs share it.
  const std::vector<std::uint32_t> order = block_order(options.layout, blocks, options.seed);
  write_map(random, summary, dir, blocks, options.changes, commit);
  // About 70 blocks in 100 get data, 1 to 24 records of 7 bytes, which makes 7 to 168 bytes each
  // in the base copy.
  write_indexed_pair(random, summary, dir, client_name(&RunRequest::base_staidx),
                     client_name(&RunRequest::base_statics), blocks, 70, 7, 24, options.changes,
                     order, commit);
  write_indexed_pair(random, summary, dir, client_name(&RunRequest::base_multi_idx),
                     client_name(&RunRequest::base_multi), blocks, 25, 12, 10, options.changes,
                     order, commit);
  write_verdata(random, summary, dir,
                options.small ? std::min(options.verdata_entries, 200u) : options.verdata_entries,
                options.changes, commit);
  // Staged with the rest but not counted in the summary, which it is not given.
  write_settings(dir, commit);
  commit.commit();
  return summary;
}

}  // namespace tavrinel::sample
