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
#include "patch/patch_kind.h"
#include "patch/patch_run.h"
#include "sample/sample_world.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"

namespace tavrinel::cli {
namespace {

constexpr const char* kFooter =
    R"(Every command but sample works in the current directory, from the settings file
tavrinel.ini there. tavrinel-cli COMMAND --help says what a command reads, writes and
returns.

Exit codes:
  0  the command finished
  1  the command failed (the message is on stderr); verify, pack or check-upload: the
     release does not hold
  2  usage error, or no tavrinel.ini in the current directory
  3  run finished, but a switched-on generator was skipped for a missing input)";

// run --help: what it reads, the keys of each kind on a line of their own.
std::string run_footer() {
  constexpr std::size_t kKeyColumn = 10;
  constexpr std::size_t kTextColumn = 49;
  const auto row = [&](const std::string& keys, std::string_view text) {
    std::string line(kKeyColumn, ' ');
    line += keys;
    if (line.size() + 3 > kTextColumn) {
      line += "\n";
      line.append(kTextColumn, ' ');
    } else {
      line.resize(kTextColumn, ' ');
    }
    return line.append(text).append("\n");
  };
  std::string text = "Reads   tavrinel.ini, section [Custom]:\n";
  std::string switches;
  for (const patch::PatchKind* kind : patch::patch_kinds()) {
    std::string keys;
    for (const patch::KindInput& input : kind->inputs) {
      keys.append(keys.empty() ? "" : ", ").append(input.key);
    }
    text += row(keys, kind->texts.help);
    switches.append(switches.empty() ? "" : ", ").append(kind->switch_key);
  }
  text += row(std::string(settings::key::kVersion), "the patch version written to the descriptor");
  text += row(std::string(settings::key::kShardname) + ", " + std::string(settings::key::kIP),
              "name the outputs, fill the descriptor");
  text += row(switches, "switch each generator on (1) or off (0)");
  text += R"(          AutoUpdate, AutoUpdateInfo, AutoUpdateData, LVersion,
          AutoUpdateBase, AutoUpdateBaseData, BaseLVersion
                                                 the auto-update info file
        and the input files that it names.
Writes  the patch files SHARD_*.pch, the descriptor SHARD.ini and, with AutoUpdate=1, the
        info file SHARD.inf, into the current directory. The log goes to stdout; a progress
        bar to stderr when it is a terminal.
Returns 0 when the run finished; 3 when a switched-on generator was skipped for a missing
        input (one summary line on stderr); 1 when it failed.)";
  return text;
}

constexpr const char* kVerifyFooter =
    R"(Reads   tavrinel.ini, the descriptor SHARD.ini, the patch files of the switched-on
        generators and their base and patched copies.
Writes  nothing: a report on stdout, with a line for each patch file of the shard in the
        folder that the descriptor does not list.
Returns 0 when every switched-on patch holds; 1 otherwise.)";

constexpr const char* kPackFooter =
    R"(Reads   what verify reads, and SHARD.inf when AutoUpdate=1.
Writes  into the current directory the data archive, named by the last part of
        AutoUpdateData when it ends in .zip (else SHARD-LVersion.zip), with the patch files
        that SHARD.ini lists, SHARD.ini and, when AutoUpdate=1, SHARD.inf; and when
        AutoUpdate=1 and AutoUpdateBase=1 the base archive, named by AutoUpdateBaseData
        likewise (else SHARD-base-BaseLVersion.zip), with the patched copies under the
        client's file names. Prints verify's report, then each archive's files with sizes.
Returns 0 when packed; 1 when refused (the release fails verify, or SHARD.ini or SHARD.inf
        does not match tavrinel.ini) or when it failed.)";

constexpr const char* kApplyFooter =
    R"(Reads   tavrinel.ini, the patch files and the base copies; with --from ARCHIVE the
        patch files and the descriptor SHARD.ini inside that data archive instead, the kinds
        that its SHARD.ini lists, as the players' updater receives them.
Writes  into DIR (made when missing) a copy of each base file with the patch applied, under
        the base file's name; a line for each kind on stdout.
Returns 0 when applied; 1 when a patch file or the archive cannot be applied (DIR is left
        as it was).)";

constexpr const char* kCheckUploadFooter =
    R"(Reads   tavrinel.ini, SHARD.ini (its Info URL), SHARD.inf, the archives that pack wrote,
        and the base and patched copies; over HTTP or HTTPS the info file at Info and the
        archives that it names in DataFile and BaseDataFile, as the players' updater does.
Writes  nothing into the current directory: the downloads and the copies that the
        downloaded data archive gives the base files go to the system's temporary folder and
        are removed. One line per file (OK, differs with both sizes, the HTTP status, or
        unreachable with the reason), one per kind applied, then the verdict, on stdout.
Returns 0 when every file is uploaded as packed and the applied copies match the patched
        copies; 1 otherwise.)";

constexpr const char* kPictureFooter =
    R"(Reads   tavrinel.ini, the patched map and the map and statics patch files.
Writes  FILE, a PNG picture; the count of each colour on stdout.
Returns 0 when written; 1 when the settings name no patched map or it failed.)";

constexpr const char* kSampleFooter =
    R"(Reads   nothing.
Writes  into DIR (made when missing) base and patched copies of every input and a
        tavrinel.ini naming them, every generator switched on.
Returns 0 when written; 2 when DIR holds an earlier sample world and --force is not given.)";

// run, apply, verify and picture work from the settings file in the current directory. Without
// one (or with a link there that leads nowhere) an operator in the wrong folder is told so before
// anything is read or written; a settings file that exists but cannot be read is the reader's
// failure to report.
std::optional<std::string> missing_settings_message() {
  // The folder text has to end in a separator, since the file name is appended to it directly;
  // here is the same text without it, for the message.
  const std::string folder = settings::current_working_directory_path();
  const std::string here = common::without_trailing_separator(folder);
  std::error_code ec;
  // With an error code, status does not throw. It follows links, so a dangling one gives not_found
  // like a missing file; when the type cannot be found out, for example for lack of access rights,
  // it is another value and the command goes on.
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
  const patch::PatchRunReport report = patch::run_patch(request, observer);
  if (!report.input_missing()) return kExitOk;
  std::fflush(stdout);
  std::fprintf(stderr, "%u of %u %s not written: see the FEHLER lines\n",
               static_cast<unsigned>(report.skipped), static_cast<unsigned>(report.switched_on),
               report.switched_on == 1 ? "patch" : "patches");
  return kExitInputMissing;
}

// An unknown command is named, where CLI11 would only say that a command is required.
std::optional<std::string> unknown_command(int argc, char** argv, const CLI::App& app) {
  // The first argument that is neither empty nor an option decides: in "sample world" the name
  // sample matches and world is not looked at. With options alone, as in --version, nothing is
  // reported and CLI11 handles them.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.empty() || argument[0] == '-') continue;
    // The empty filter makes CLI11 list all defined commands; called without an argument,
    // get_subcommands gives those already parsed, which is none before app.parse.
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->check_name(argument)) return std::nullopt;
    }
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (!names.empty()) names += ", ";
      names += command->get_name();
    }
    std::string message = argument;
    message.append(" is no command of tavrinel-cli; the commands are ")
        .append(names)
        .append(" (tavrinel-cli --help)");
    return message;
  }
  return std::nullopt;
}

// Refuses in two stages: sample_problem is asked even with --force, while an occupied folder is
// refused only without it. Either refusal returns 2 before write_sample_world is reached.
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
  // Megabytes are counted in millions of bytes, so 2,500,000 bytes print as 2.5 MB.
  std::printf("Wrote %u files (%.1f MB) and tavrinel.ini into %s\n", summary.files,
              static_cast<double>(summary.bytes_written) / 1e6, dir.c_str());
  std::printf("Try it: cd %s && tavrinel-cli run\n", dir.c_str());
  return kExitOk;
}

// The commands, and what their arguments and options hold once parsed.
struct Commands {
  CLI::App* run = nullptr;
  CLI::App* sample = nullptr;
  CLI::App* apply = nullptr;
  CLI::App* verify = nullptr;
  CLI::App* pack = nullptr;
  CLI::App* check_upload = nullptr;
  CLI::App* picture = nullptr;
  std::string sample_dir;
  sample::SampleOptions options;
  std::string apply_dir;
  std::string apply_archive;
  unsigned upload_timeout = 30;
  std::string picture_file;
  unsigned picture_scale = 1;
};

void add_sample_command(CLI::App& app, Commands& c) {
  auto* sample =
      app.add_subcommand("sample",
                         "Write a synthetic world (base and patched copies of every input, and a "
                         "tavrinel.ini with every switch on) into DIR, to try the tool");
  c.sample = sample;
  sample->footer(kSampleFooter);
  sample::SampleOptions& options = c.options;
  sample->add_option("DIR", c.sample_dir, "Folder to write the world into")->required();
  sample->add_option("--seed", options.seed, "Seed of the changes")->capture_default_str();
  sample->add_option("--changes", options.changes, "Changed blocks per file pair")
      ->capture_default_str();
  sample->add_option("--verdata-entries", options.verdata_entries, "Entries in the base verdata")
      ->capture_default_str();
  sample->add_flag("--small", options.small, "Short files, for a quick look");
  sample->add_flag("--force", options.force,
                   "Write over the files of an earlier sample world in DIR");
  sample
      ->add_option("--layout", options.layout,
                   "Order of the statics and multi data blocks: ascending, descending, "
                   "rowmajor or shuffled")
      ->transform(CLI::Validator(
          [](std::string& value) {
            const auto names = sample::layout_names();
            const auto found = names.find(value);
            if (found == names.end()) {
              return value + " is no layout: name ascending, descending, rowmajor or shuffled";
            }
            value = std::to_string(static_cast<int>(found->second));
            return std::string();
          },
          ""))
      ->type_name("ORDER")
      ->default_str("ascending");
}

void add_apply_command(CLI::App& app, Commands& c) {
  auto* apply = app.add_subcommand(
      "apply",
      "Apply the patch files of a run in the current directory to copies of the base "
      "files, as a players' updater does, and write the results into DIR");
  c.apply = apply;
  apply->footer(kApplyFooter);
  apply
      ->add_option("DIR", c.apply_dir,
                   "Folder for the results: not the working directory, "
                   "and holding no input")
      ->required();

  apply
      ->add_option("--from", c.apply_archive,
                   "A data archive (as pack writes it) whose patch files to apply, in place of "
                   "those of the run")
      ->type_name("ARCHIVE");
}

// verify, pack and check-upload.
void add_release_commands(CLI::App& app, Commands& c) {
  c.verify = app.add_subcommand(
      "verify",
      "Check the patch files of a run in the current directory: byte sums against the "
      "descriptor, and the patch applied to the base copies against the patched copies");
  c.verify->footer(kVerifyFooter);

  c.pack = app.add_subcommand(
      "pack",
      "Verify the run in the current directory and pack its release: the data archive for "
      "the players' updater and, when base files are offered, the base archive");
  c.pack->footer(kPackFooter);

  auto* check_upload = app.add_subcommand(
      "check-upload",
      "Fetch the info file and the archives of the release from where the descriptor sends "
      "the players' updater, compare them with the files here, and apply the downloaded "
      "archive to copies of the base files");
  c.check_upload = check_upload;
  check_upload->footer(kCheckUploadFooter);
  check_upload
      ->add_option("--timeout", c.upload_timeout,
                   "Seconds without an answer from the server before a file counts as unreachable")
      ->check(CLI::Range(1u, 3600u))
      ->type_name("SECONDS")
      ->capture_default_str();
}

void add_picture_command(CLI::App& app, Commands& c) {
  auto* picture = app.add_subcommand(
      "picture",
      "Draw the patched map as a shaded relief with the blocks that the map and the "
      "statics patch change, as a PNG file");
  c.picture = picture;
  picture->footer(kPictureFooter);
  picture->add_option("FILE", c.picture_file, "The PNG file to write")->required();
  picture
      ->add_option("--scale", c.picture_scale,
                   "Pixels per block side: 1 (768 x 550 with the colour key), 2, 4 or 8 "
                   "(one pixel per cell)")
      ->check(CLI::IsMember({1u, 2u, 4u, 8u}))
      ->capture_default_str();
}

// Runs the command that was parsed; its exit code.
int run_parsed(const Commands& c) {
  try {
    if (!c.sample->parsed()) {
      if (const auto message = missing_settings_message()) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return kExitUsage;
      }
    }
    int code = kExitUsage;
    if (c.run->parsed()) code = run_command();
    if (c.sample->parsed()) code = sample_command(c.sample_dir, c.options);
    if (c.apply->parsed()) code = apply_command(c.apply_dir, c.apply_archive);
    if (c.check_upload->parsed()) code = check_upload_command(c.upload_timeout);
    if (c.verify->parsed()) code = verify_command();
    if (c.pack->parsed()) code = pack_command();
    if (c.picture->parsed()) code = picture_command(c.picture_file, c.picture_scale);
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

}  // namespace

int run_cli(int argc, char** argv) {
  CLI::App app{"Tavrinel: patch files for a shard's client data files"};
  app.name("tavrinel-cli");
  app.set_version_flag("--version", "tavrinel-cli " + std::string(common::kVersionText));
  app.require_subcommand(1);
  // On Windows too, "/name" is a path, never an option: options are "--name" everywhere.
  app.allow_windows_style_options(false);
  Commands commands;
  auto* run = app.add_subcommand(
      "run", "Run one patch in the current directory, as CreateFiles in the desktop program");
  run->footer(run_footer());
  commands.run = run;
  add_sample_command(app, commands);
  add_apply_command(app, commands);
  add_release_commands(app, commands);
  add_picture_command(app, commands);

  // Set after the commands, which would take it over as their own.
  app.footer(kFooter);

  if (const auto unknown = unknown_command(argc, argv, app)) {
    std::fprintf(stderr, "%s\n", unknown->c_str());
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  return run_parsed(commands);
}

}  // namespace tavrinel::cli
