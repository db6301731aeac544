#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "cli/check_commands.h"
#include "cli/cli_observer.h"
#include "cli/console.h"
#include "common/file.h"
#include "common/message_text.h"
#include "common/run_lock.h"
#include "common/version.h"
#include "patch/patch_run.h"
#include "sample/sample_world.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::cli {
namespace {

constexpr const char* kFooter =
    R"(A run reads the settings file tavrinel.ini in the current directory, section [Custom]:
  paths     OStaidx, OStatics, PStaidx, PStatics   statics base/patched index and data
            OMap, PMap                             map base/patched
            OMultiIdx, OMulti, PMultiIdx, PMulti   multi base/patched index and data
            OVerdata, PVerdata                     verdata base/patched
  Version   the patch version written to the descriptor
  Shardname, IP                                    name the outputs, fill the descriptor
  PatchStatics, PatchMap, PatchMulti, PatchVerdata switch each generator on (1) or off (0)
  AutoUpdate, AutoUpdateInfo, AutoUpdateData, LVersion,
  AutoUpdateBase, AutoUpdateBaseData, BaseLVersion the auto-update info file
Outputs land in the current directory. The log goes to stdout; a progress bar to stderr
when it is a terminal.

Exit codes:
  0  the run finished
  1  the run failed (the message is on stderr)
  2  usage error, or no tavrinel.ini in the current directory
  3  the run finished, but a switched-on generator was skipped for a missing input)";

// run, apply, verify and picture work from the settings file in the current directory. Without
// one (or with a link there that leads nowhere) an operator in the wrong folder is told so before
// anything is read or written; a settings file that exists but cannot be read is the reader's
// failure to report.
std::optional<std::string> missing_settings_message() {
  const std::string folder = settings::current_working_directory_path();
  const std::string here = common::without_trailing_separator(folder);
  std::error_code ec;
  const auto status = std::filesystem::status(
      common::native_path(folder + std::string(settings::kSettingsFileName)), ec);
  if (status.type() != std::filesystem::file_type::not_found) return std::nullopt;
  return "No tavrinel.ini in " + here + "; run tavrinel-cli sample " + here +
         " for an example, or start tavrinel there";
}

int run_command() {
  // The settings file is read once; the run then works from the request alone.
  const patch::RunRequest request =
      patch::request_from_working_directory(settings::current_working_directory_path());
  CliObserver observer(stdout, stderr_is_console() ? stderr : nullptr);
  auto report = patch::run_patch(request, observer);
  return report.input_missing ? kExitInputMissing : kExitOk;
}

int sample_command(const std::string& dir, const sample::SampleOptions& options) {
  if (auto problem = sample::sample_problem(dir, options)) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return kExitUsage;
  }
  if (!options.force) {
    if (auto name = sample::occupied_by(dir)) {
      std::fprintf(stderr, "%s\n", sample::occupied_message(dir, *name).c_str());
      return kExitUsage;
    }
  }
  const sample::SampleSummary summary = sample::write_sample_world(dir, options);
  std::printf("Wrote %u files (%.1f MB) and tavrinel.ini into %s\n", summary.files,
              static_cast<double>(summary.bytes_written) / 1e6, dir.c_str());
  std::printf("Try it: cd %s && tavrinel-cli run\n", dir.c_str());
  return kExitOk;
}

}  // namespace

int run_cli(int argc, char** argv) {
  CLI::App app{"Tavrinel: patch files for a shard's client data files"};
  app.name("tavrinel-cli");
  app.set_version_flag("--version", "tavrinel-cli " + std::string(common::kVersionText));
  app.footer(kFooter);
  app.require_subcommand(1);
  // On Windows too, "/name" is a path, never an option: options are "--name" everywhere.
  app.allow_windows_style_options(false);
  auto* run = app.add_subcommand(
      "run", "Run one patch in the current directory, as CreateFiles in the desktop program");

  auto* sample =
      app.add_subcommand("sample",
                         "Write a synthetic world (base and patched copies of every input, and a "
                         "tavrinel.ini with every switch on) into DIR, to try the tool");
  std::string sample_dir;
  sample::SampleOptions options;
  sample->add_option("DIR", sample_dir, "Folder to write the world into")->required();
  sample->add_option("--seed", options.seed, "Seed of the changes")->capture_default_str();
  sample->add_option("--changes", options.changes, "Changed blocks per file pair")
      ->capture_default_str();
  sample->add_option("--verdata-entries", options.verdata_entries, "Entries in the base verdata")
      ->capture_default_str();
  sample->add_flag("--small", options.small, "Short files, for a quick look");
  sample->add_flag("--force", options.force,
                   "Write over the files of an earlier sample world in DIR");
  sample->add_option("--layout", options.layout, "Order of the statics and multi data blocks")
      ->transform(CLI::CheckedTransformer(sample::layout_names()))
      ->default_str("ascending");

  auto* apply = app.add_subcommand(
      "apply",
      "Apply the patch files of a run in the current directory to copies of the base "
      "files, as a players' updater does, and write the results into DIR");
  std::string apply_dir;
  apply
      ->add_option("DIR", apply_dir,
                   "Folder for the results: not the working directory, "
                   "and holding no input")
      ->required();

  auto* verify = app.add_subcommand(
      "verify",
      "Check the patch files of a run in the current directory: byte sums against the "
      "descriptor, and the patch applied to the base copies against the patched copies "
      "(exit 0 when all holds, 1 otherwise)");

  auto* picture = app.add_subcommand(
      "picture",
      "Draw the patched map as a shaded relief with the blocks that the map and the "
      "statics patch change, as a PNG file");
  std::string picture_file;
  unsigned picture_scale = 1;
  picture->add_option("FILE", picture_file, "The PNG file to write")->required();
  picture
      ->add_option("--scale", picture_scale,
                   "Pixels per block side: 1 (768 x 512), 2, 4 or 8 "
                   "(one pixel per cell)")
      ->check(CLI::IsMember({1u, 2u, 4u, 8u}))
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    if (!sample->parsed()) {
      if (const auto message = missing_settings_message()) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return kExitUsage;
      }
    }
    int code = kExitUsage;
    if (run->parsed()) code = run_command();
    if (sample->parsed()) code = sample_command(sample_dir, options);
    if (apply->parsed()) code = apply_command(apply_dir);
    if (verify->parsed()) code = verify_command();
    if (picture->parsed()) code = picture_command(picture_file, picture_scale);
    // A standard output that failed (a closed pipe, a full disk) never cuts a run short: the
    // files are all written, and the failure is reported at the end.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      throw std::runtime_error("Unable to write to standard output");
    }
    return code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", common::message_text(e.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace tavrinel::cli
