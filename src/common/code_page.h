// The ANSI code page: the 8-bit character set in which Windows, and the Windows tools that
// predate Unicode, keep text that is not Unicode. Text inside the program is UTF-8; a code page
// converts between the two. Other systems have none: there, bytes that are not UTF-8 stay bytes.
//   if (const CodePage* ansi = ansi_code_page()) text = ansi->to_utf8(bytes);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrinel::common {

class CodePage {
 public:
  virtual ~CodePage() = default;
  // The code page as messages name it: "ANSI code page 1252".
  virtual std::string name() const = 0;
  // The UTF-8 of text in the code page; every byte gives a character.
  virtual std::string to_utf8(std::string_view bytes) const = 0;
  // The code page's bytes of UTF-8 text; nullopt when the text is not UTF-8 or holds a character
  // that the code page lacks (never a look-alike or a "?" in its place).
  virtual std::optional<std::string> from_utf8(std::string_view utf8) const = 0;
};

// The system's ANSI code page on Windows (GetACP); nullptr on other systems and where the ANSI
// code page is UTF-8 itself.
const CodePage* ansi_code_page();

// Windows' code page of that number (1252, 932, ...); nullptr on other systems and for a number
// that Windows does not know.
std::unique_ptr<CodePage> windows_code_page(unsigned number);

}  // namespace tavrinel::common
