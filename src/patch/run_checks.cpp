/*
 * Refusals are returned as finished sentences for the user, so the caller decides how to stop the
 * run. The name check looks at the text alone first and then asks common for the system's naming
 * and length rules. The clash check compares the outputs in an already built RunFiles with its
 * settings file.
 */
#include "patch/run_checks.h"

#include <cstdio>

#include "common/ascii_case.h"
#include "common/file.h"
#include "patch/patch_kind.h"
#include "patch/run_files.h"
#include "patch/run_request.h"

namespace tavrinel::patch {
namespace {

std::string character_name(unsigned char c) {
  if (c == '/') return R"("/")";
  if (c == '\\') return R"("\")";
  if (c == 0) return "NUL (0x00)";
  char text[32];
  std::snprintf(text, sizeof text, "control character 0x%02X", c);
  return text;
}

// The longest name that the run gives a file: the shard name and the longest ending.
std::string longest_output_name(std::string_view shard_name) {
  // Only the length counts: ".inf" is as long as ".ini" and needs no candidate of its own.
  std::string_view longest = ".ini";
  for (const PatchKind* kind : patch_kinds()) {
    for (std::string_view suffix : kind->output_suffixes) {
      if (suffix.size() >= longest.size()) longest = suffix;
    }
  }
  return std::string(shard_name) + std::string(longest);
}

}  // namespace

std::optional<std::string> shard_name_problem(std::string_view shard_name,
                                              const std::string& working_dir) {
  // The message shows the name up to its first NUL; without one, find gives npos and substr keeps
  // the whole name.
  const std::string shown(shard_name.substr(0, shard_name.find('\0')));
  // The character loop below lets dots through, so these two names need their own test.
  if (shard_name == "." || shard_name == "..") {
    return "The shard name \"" + shown +
           "\" cannot name files: it is a folder name. Choose another shard name.";
  }
  for (char ch : shard_name) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20
    // without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
      return "The shard name \"" + shown + "\" holds the character " + character_name(c) +
             ", which a file name in the working directory cannot hold. Choose another shard "
             "name.";
    }
  }
  // The system's own rules for a file name, such as Windows' device names.
  if (auto reason = common::file_name_problem(shard_name)) {
    return "The shard name \"" + shown + "\" " + *reason + ". Choose another shard name.";
  }
  if (auto reason = common::name_length_problem(working_dir, longest_output_name(shard_name))) {
    return "The shard name \"" + shown + "\" " + *reason + ". Choose another shard name.";
  }
  return std::nullopt;
}

std::optional<std::string> settings_file_clash(const RunFiles& files, const RunRequest& request) {
  const RunFile& settings = files.settings();
  if (settings.path.empty()) return std::nullopt;
  // The identity finds the settings file under another path; the path comparison also refuses
  // "Shard.ini" against "shard.INI" when the identities do not match.
  auto is_settings = [&](const RunFile& output) {
    return common::same_file(output.identity, settings.identity) ||
           common::equal_ignoring_ascii_case(output.path, settings.path);
  };
  std::string clash;
  if (is_settings(files.descriptor())) {
    clash = "the descriptor " + files.descriptor().path;
  } else if (request.auto_update.on && is_settings(files.info())) {
    clash = "the auto-update file " + files.info().path;
  } else {
    return std::nullopt;
  }
  return "The shard name \"" + request.shard_name + "\" would make " + clash +
         " the settings file " + settings.path +
         ", which the run would overwrite. Choose another shard name.";
}

}  // namespace tavrinel::patch
