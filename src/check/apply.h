// How a players' updater applies the patch files of a run to its copies of the base files:
// map records written over their blocks, index records set into the index with their data
// appended to the data file, verdata records added after the base entries. The inputs are
// only read; the results go to byte sinks, in bounded memory (but for an index file, held
// whole, and the verdata entry tables).
//   apply_map_patch(base_map, map_patch, out);   // throws ApplyError on a malformed patch file
//   ApplyResult r = apply_run(request, "/srv/client-copy/");   // every kind, or none
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/byte_sink.h"
#include "common/file.h"
#include "patch/run_request.h"

namespace tavrinel::check {

// A patch file that cannot be applied as it stands; the message names the file.
class ApplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request that apply refuses before it takes the folder or writes anything: the folder is the
// working directory or holds an input, or two copies would take one name. The message says why
// and what to do.
class ApplyRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ApplyCounts {
  std::uint32_t changed = 0;  // blocks or entries written from the patch
  std::uint32_t removed = 0;  // index entries set to "no data"
  std::uint32_t dropped = 0;  // base verdata entries whose data lie outside their file
};

// Copies the base map to out with each record's 196 bytes written at its block. A record past
// the end of the base map extends it, zeros filling any gap. Records must name ascending block
// numbers below 393,216.
ApplyCounts apply_map_patch(common::InputFile& base, common::InputFile& patch,
                            common::ByteSink& out);

// Copies the base index and data to index_out and data_out. A change record's data (the next
// length bytes of the data patch file) are appended to the data and its entry set to (new
// offset, length, extra); a removal record sets the entry to lookup -1, length -1, extra 0.
// An index shorter than a record's block is first filled with entries without data.
ApplyCounts apply_indexed_patch(common::InputFile& base_index, common::InputFile& base_data,
                                common::InputFile& index_patch, common::InputFile& data_patch,
                                common::ByteSink& index_out, common::ByteSink& data_out);

// A new verdata file: the base entries that the base holds whole, then the patch's entries,
// their data laid out anew after the table in the same order.
ApplyCounts apply_verdata_patch(common::InputFile& base, common::InputFile& patch,
                                common::ByteSink& out);

// Applies the patch files of every switched-on kind of the run that request describes into
// folder (as the user named it, with or without a separator at its end), each result under its
// base file's name. First it refuses (ApplyRefused) a folder that is the working directory or
// holds an input of the run, a switched-on base file without a name, and two base files of one
// name (on Windows also differing in case only); with no kind switched on it returns no line.
// One transaction: every copy is written to a temporary file in the folder, and all take their
// names only once every kind applied; a failure or a kill leaves every earlier file there as it
// was, and a malformed patch file or a failed write says "; nothing in <folder> was changed".
// The folder is locked like a working folder (FileError "Another run is in progress in
// <folder>"), temporary files of dead processes there are removed, and no result may replace an
// input, the settings, the descriptor or a patch file of the run ("Cannot create file <path>").
// Returns one line per kind applied. Throws ApplyRefused, ApplyError or common::FileError.
std::vector<std::string> apply_run(const patch::RunRequest& request, const std::string& folder);

// apply_run with the patch files that a data archive holds, as the players' updater receives
// them: the kinds that the archive's descriptor (shard name + ".ini") lists, their patch files
// taken out of the archive into the system's temporary space, applied to the base files that
// request names. Gives the same copies as apply_run on the release that was packed. An archive
// that is damaged, holds no descriptor of the shard or lacks a patch file that it lists throws
// ApplyError ("; nothing in <folder> was changed"); the lines and messages name its members as
// "Shard-42.zip:Shard_map0.pch".
// listed, when given, receives request with the switches that the archive's descriptor lists.
std::vector<std::string> apply_archive(const patch::RunRequest& request, const std::string& archive,
                                       const std::string& folder,
                                       patch::RunRequest* listed = nullptr);

}  // namespace tavrinel::check
