#include "patch/patch_run.h"

#include "patch/auto_update.h"
#include "patch/generators.h"
#include "patch/shard_descriptor.h"
#include "settings/settings_keys.h"

namespace tavrinel::patch {
namespace {

// Enables the run button again however the run ends.
class RunButtonGuard {
 public:
  explicit RunButtonGuard(WindowOps& ui) : ui_(ui) { ui_.set_run_enabled(false); }
  ~RunButtonGuard() { ui_.set_run_enabled(true); }
  RunButtonGuard(const RunButtonGuard&) = delete;
  RunButtonGuard& operator=(const RunButtonGuard&) = delete;

 private:
  WindowOps& ui_;
};

}  // namespace

PatchRunReport run_patch(const std::string& working_dir, const settings::IniFile& settings,
                         WindowOps& ui) {
  namespace key = settings::key;
  using settings::kSection;

  PatchRunReport report;
  RunButtonGuard button(ui);
  ui.log_show();
  ui.log_clear();

  const std::string shard = settings.read_string(kSection, key::kShardname, "");
  ShardDescriptor descriptor(working_dir, shard);
  descriptor.start(shard, settings.read_string(kSection, key::kIP, ""),
                   ui.field_text(Field::Edit5));

  ui.set_gauge_min(0);
  ui.set_gauge_max(kGaugeMaximum);

  for (const GeneratorSpec* generator : generators_in_run_order()) {
    if (run_generator_frame(*generator, settings, descriptor, ui) == FrameOutcome::InputMissing) {
      report.input_missing = true;
    }
  }

  run_auto_update(working_dir, settings, descriptor);
  ui.log_append(kClosingLine);
  return report;
}

}  // namespace tavrinel::patch
