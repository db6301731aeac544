#include "patch/generator_frame.h"

namespace tavrinel::patch {

void GeneratorContext::progress(std::uint32_t done) {
  while (reported_ < done) {
    reported_ = done - reported_ > kProgressStep ? reported_ + kProgressStep : done;
    observer_.progress(reported_);
  }
}

std::string missing_input_line(std::string_view path) {
  return "FEHLER: " + std::string(path) + " existiert nicht";
}

FrameWork work_in_generator_frame(const PatchKind& generator, const RunRequest& request,
                                  RunObserver& observer, std::span<const common::FileId> keep_out) {
  FrameWork work;
  observer.log_line(generator.banner);
  if (!(request.*generator.switch_on)) return work;

  // Every input is tested, also after a missing one, so each gets its own line.
  std::vector<common::InputFile> inputs;
  inputs.reserve(generator.inputs.size());
  bool missing = false;
  for (const KindInput& input : generator.inputs) {
    const std::string& path = request.*input.role;
    if (!common::file_exists(path)) {
      observer.log_line(missing_input_line(path));
      missing = true;
    } else {
      inputs.emplace_back(path);
    }
  }
  if (missing) {
    work.outcome = FrameOutcome::InputMissing;
    return work;
  }

  work.outputs.reserve(generator.output_suffixes.size());
  for (std::string_view suffix : generator.output_suffixes) {
    work.outputs.emplace_back(request.shard_name + std::string(suffix), keep_out);
  }
  observer.progress(0);

  GeneratorContext context(inputs, work.outputs, observer);
  work.result = generator.work(context);
  // All of the new files are complete before any joins the run's commit, where they take their
  // names with the rest of the run's files.
  for (auto& out : work.outputs) out.finish();
  work.outcome = FrameOutcome::Completed;
  return work;
}

void settle_generator_frame(const PatchKind& generator, FrameWork& work,
                            ShardDescriptor& descriptor, RunObserver& observer,
                            common::FileCommit& commit) {
  if (work.outcome != FrameOutcome::Completed) return;
  descriptor.write_switch(generator.switch_key);
  for (auto& out : work.outputs) commit.stage(out);
  descriptor.write_sum(generator.sum_key, work.result.byte_sum);
  for (const auto& line : work.result.count_lines) observer.log_line(line);
}

FrameOutcome run_generator_frame(const PatchKind& generator, const RunRequest& request,
                                 ShardDescriptor& descriptor, RunObserver& observer,
                                 common::FileCommit& commit,
                                 std::span<const common::FileId> keep_out) {
  FrameWork work = work_in_generator_frame(generator, request, observer, keep_out);
  settle_generator_frame(generator, work, descriptor, observer, commit);
  return work.outcome;
}

}  // namespace tavrinel::patch
