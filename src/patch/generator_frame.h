// The generator frame: the steps that a run takes around each generator's own comparison
// (banner, switch, input tests, outputs, switch key, gauge reset, release of every file),
// driven by a table of the generator's banner, switch, inputs, outputs and descriptor keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "patch/shard_descriptor.h"
#include "patch/window_ops.h"
#include "settings/ini_file.h"

namespace tavrinel::patch {

class GeneratorContext;

struct GeneratorSpec {
  std::string_view banner;
  std::string_view switch_key;  // in the settings and in the descriptor
  std::string_view sum_key;     // the descriptor's byte-sum key
  std::vector<Field> inputs;    // in the order tested and opened
  std::vector<std::string_view> output_suffixes;  // appended to the shard name, in creation order
  void (*work)(GeneratorContext&);                // the generator's own comparison
};

// What a generator's own work finds: its inputs open at their start, its outputs open and
// empty, its switch key written and the gauge at 0.
class GeneratorContext {
 public:
  GeneratorContext(const GeneratorSpec& generator, std::vector<common::InputFile>& inputs,
                   std::vector<common::OutputFile>& outputs, ShardDescriptor& descriptor,
                   WindowOps& ui)
      : generator_(generator), inputs_(inputs), outputs_(outputs), descriptor_(descriptor), ui_(ui) {}

  common::InputFile& input(std::size_t i) { return inputs_[i]; }
  common::OutputFile& output(std::size_t i) { return outputs_[i]; }
  WindowOps& ui() { return ui_; }

  void log(std::string_view line) { ui_.log_append(line); }
  // Advances the gauge by one: its progress becomes its current progress plus one.
  void step_gauge() { ui_.set_gauge_progress(ui_.gauge_progress() + 1); }
  // Flushes and closes every output, reporting a failed write.
  void finish_outputs();
  // Writes the generator's byte sum into the descriptor.
  void write_sum(std::uint32_t sum) { descriptor_.write_sum(generator_.sum_key, sum); }

 private:
  const GeneratorSpec& generator_;
  std::vector<common::InputFile>& inputs_;
  std::vector<common::OutputFile>& outputs_;
  ShardDescriptor& descriptor_;
  WindowOps& ui_;
};

enum class FrameOutcome { SwitchedOff, InputMissing, Completed };

// Runs one generator inside the frame. File errors propagate as common::FileError; every file
// of the generator is released on every path.
FrameOutcome run_generator_frame(const GeneratorSpec& generator, const settings::IniFile& settings,
                                 ShardDescriptor& descriptor, WindowOps& ui);

// The log line for an input path that names no existing file.
std::string missing_input_line(std::string_view path);

}  // namespace tavrinel::patch
