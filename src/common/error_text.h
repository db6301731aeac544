// The text that the error message box shows for a failure's message.
#pragma once

#include <string>
#include <string_view>

namespace tavrinel::common {

// The message with "." appended when it is not empty and its last character sorts after ".".
std::string error_box_text(std::string_view message);

}  // namespace tavrinel::common
