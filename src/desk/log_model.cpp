#include "desk/log_model.h"

namespace tavrinel::desk {
namespace {

std::string joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    // The last line gets its end too: "a" and "b" give "a\nb\n", and an empty log gives an empty
    // text.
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
  // Reached only when the write has not thrown, so a failed write is never committed.
  file.commit();
}

}  // namespace tavrinel::desk
