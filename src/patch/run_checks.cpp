#include "patch/run_checks.h"

#include <cstdio>

#include "common/ascii_case.h"
#include "common/file.h"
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

}  // namespace

std::optional<std::string> shard_name_problem(std::string_view shard_name) {
  const std::string shown(shard_name.substr(0, shard_name.find('\0')));
  if (shard_name == "." || shard_name == "..") {
    return "The shard name \"" + shown +
           "\" cannot name files: it is a folder name. Choose another shard name.";
  }
  for (char ch : shard_name) {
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
  return std::nullopt;
}

std::optional<std::string> settings_file_clash(const RunRequest& request) {
  if (request.settings_path.empty()) return std::nullopt;
  const std::string stem = request.working_dir + request.shard_name;
  const std::string descriptor = stem + ".ini";
  const std::string info = stem + ".inf";
  std::string clash;
  if (common::equal_ignoring_ascii_case(descriptor, request.settings_path)) {
    clash = "the descriptor " + descriptor;
  } else if (request.auto_update.on &&
             common::equal_ignoring_ascii_case(info, request.settings_path)) {
    clash = "the auto-update file " + info;
  } else {
    return std::nullopt;
  }
  return "The shard name \"" + request.shard_name + "\" would make " + clash +
         " the settings file " + request.settings_path +
         ", which the run would overwrite. Choose another shard name.";
}

}  // namespace tavrinel::patch
