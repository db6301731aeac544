// The writers of a sample world's files, each staging its files into the world's commit and
// counting them in the summary: the map, an indexed file pair (statics, multi), the verdata and
// the settings file. Private to sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_commit.h"
#include "patch/client_files.h"
#include "patch/run_request.h"
#include "sample/sample_random.h"
#include "sample/sample_world.h"

namespace tavrinel::sample {

// The client's name for the file of a run's input role.
inline std::string client_name(std::string patch::RunRequest::*role) {
  return std::string(patch::client_file_name(role));
}

// The base and patched map, blocks long, with changes blocks edited in the patched copy.
void write_map(Random& random, SampleSummary& summary, const std::string& dir, std::uint32_t blocks,
               std::uint32_t changes, common::FileCommit& commit);

// The base and patched index and data files of an indexed kind: blocks entries, of which about
// with_data_percent have from 1 to max_records records of record_size bytes, laid out in order;
// the patched copy with changes of every kind that the index comparison tells apart.
void write_indexed_pair(Random& random, SampleSummary& summary, const std::string& dir,
                        const std::string& index_name, const std::string& data_name,
                        std::uint32_t blocks, std::uint32_t with_data_percent,
                        std::size_t record_size, std::uint32_t max_records, std::uint32_t changes,
                        const std::vector<std::uint32_t>& order, common::FileCommit& commit);

// The base verdata with entries entries, and the patched one with changes of them changed.
void write_verdata(Random& random, SampleSummary& summary, const std::string& dir,
                   std::uint32_t entries, std::uint32_t changes, common::FileCommit& commit);

// The settings file, naming every file of the world with every switch on.
void write_settings(const std::string& dir, common::FileCommit& commit);

}  // namespace tavrinel::sample
