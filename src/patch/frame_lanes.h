// The generators of a run, two at a time where the machine has the processors for it: each
// generator's frame works on whichever of two threads is free next, in the run's order, while
// the run's own thread hears every observer call, writes the descriptor and stages the files in
// that order, exactly as one generator after the other would have them.
//   run_frames(patch_kinds(), request, descriptor, observer, commit, keep_out, report);
#pragma once

#include <span>

#include "common/file.h"
#include "common/file_commit.h"
#include "patch/generator_frame.h"
#include "patch/patch_kind.h"
#include "patch/run_observer.h"
#include "patch/run_request.h"
#include "patch/shard_descriptor.h"

namespace tavrinel::patch {

// What the frames of a run came to: how many generators were switched on, how many of those
// lacked an input.
struct FrameCounts {
  std::uint32_t switched_on = 0;
  std::uint32_t skipped = 0;
};

// Runs the frames of the generators, in order as far as anything outside can tell: the
// observer's calls, all on the calling thread, the descriptor's keys and the commit's files come
// in the order of one frame after the other, and an error ends the run at the generator where it
// arose, with the observer's calls of that generator up to it and none of a later one (whose work
// is dropped with its files). A second thread takes part when the process may use two processors
// and no file is an input of two generators (the inputs are held without sharing); the
// generators then take the thread that is free next, in order. two_threads false runs them on
// the calling thread alone.
FrameCounts run_frames(std::span<const PatchKind* const> generators, const RunRequest& request,
                       ShardDescriptor& descriptor, RunObserver& observer,
                       common::FileCommit& commit, std::span<const common::FileId> keep_out,
                       bool two_threads = true);

// Whether no file is named as an input by two of the generators that are switched on (by
// identity: two paths of one file are the same input).
bool inputs_apart(std::span<const PatchKind* const> generators, const RunRequest& request);

}  // namespace tavrinel::patch
