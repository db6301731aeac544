#include "desk/log_model.h"

#include <array>

namespace tavrinel::desk {
namespace {

constexpr std::array<LogMenuEntry, 8> kLogMenu{{
    {LogAction::Copy, "Copy", "Copy"},
    {LogAction::SaveLog, "SaveLog", "Save log\u2026"},
    {LogAction::OpenOutputFolder, "OpenOutputFolder", "Open output folder"},
    {LogAction::VerifyPatch, "VerifyPatch", "Verify patch"},
    {LogAction::ShowChanges, "ShowChanges", "Show changes\u2026"},
    {LogAction::SavePicture, "SavePicture", "Save picture\u2026"},
    {LogAction::PackRelease, "PackRelease", "Pack release\u2026"},
    {LogAction::CheckUpload, "CheckUpload", "Check upload\u2026"},
}};

std::string joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

}  // namespace

std::string LogModel::text() const { return joined(lines_, "\n"); }
std::string LogModel::text_crlf() const { return joined(lines_, "\r\n"); }

void save_log(const LogModel& log, const std::string& path,
              std::span<const common::FileId> keep_out) {
  const std::string text = log.text();
  // A refused name is refused with its reason: the output layer says only that it cannot.
  if (std::string why = common::output_refusal_reason(path, keep_out); !why.empty()) {
    throw common::FileError("Cannot create file " + path + ": " + why);
  }
  common::OutputFile file(path, keep_out);
  file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  file.commit();
}

std::span<const LogMenuEntry> log_menu() { return kLogMenu; }

}  // namespace tavrinel::desk
