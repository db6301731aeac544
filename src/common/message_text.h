// How a failure's message is shown to the operator (the desktop program's error box,
// tavrinel-cli's stderr): as a sentence.
//   message_text("Cannot open file map0.mul") == "Cannot open file map0.mul."
#pragma once

#include <string>
#include <string_view>

namespace tavrinel::common {

// The message with "." appended when it is not empty and its last character sorts after ".".
std::string message_text(std::string_view message);

}  // namespace tavrinel::common
