#include "patch/generator_frame.h"

#include "settings/settings_keys.h"

namespace tavrinel::patch {

void GeneratorContext::progress(std::uint32_t done) {
  while (reported_ < done) {
    reported_ = done - reported_ > kProgressStep ? reported_ + kProgressStep : done;
    ui_.set_gauge_progress(static_cast<int>(reported_));
  }
}

std::string missing_input_line(std::string_view path) {
  return "FEHLER: " + std::string(path) + " existiert nicht";
}

FrameOutcome run_generator_frame(const GeneratorSpec& generator, const settings::IniFile& settings,
                                 ShardDescriptor& descriptor, WindowOps& ui) {
  ui.log_append(generator.banner);
  if (!settings.read_bool(settings::kSection, generator.switch_key, false)) {
    return FrameOutcome::SwitchedOff;
  }

  // Every input is tested, also after a missing one, so each gets its own line.
  std::vector<common::InputFile> inputs;
  inputs.reserve(generator.inputs.size());
  bool missing = false;
  for (Field field : generator.inputs) {
    std::string path = ui.field_text(field);
    if (!common::file_exists(path)) {
      ui.log_append(missing_input_line(path));
      missing = true;
    } else {
      inputs.emplace_back(std::move(path));
    }
  }
  if (missing) return FrameOutcome::InputMissing;

  std::vector<common::OutputFile> outputs;
  outputs.reserve(generator.output_suffixes.size());
  for (std::string_view suffix : generator.output_suffixes) {
    outputs.emplace_back(settings.read_string(settings::kSection, settings::key::kShardname, "") +
                         std::string(suffix));
  }

  descriptor.write_switch(generator.switch_key);
  ui.set_gauge_progress(0);

  GeneratorContext context(generator, inputs, outputs, descriptor, ui);
  GeneratorResult result = generator.work(context);
  for (auto& out : outputs) out.close();
  descriptor.write_sum(generator.sum_key, result.byte_sum);
  for (const auto& line : result.count_lines) ui.log_append(line);
  return FrameOutcome::Completed;
}

}  // namespace tavrinel::patch
