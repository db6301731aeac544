/*
 * Copies the message and ends it with a period, judging its last byte as unsigned so that
 * non-ASCII UTF-8 endings get one too.
 */
#include "common/message_text.h"

namespace tavrinel::common {

std::string message_text(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace tavrinel::common
