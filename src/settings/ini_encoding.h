// The encodings in which Windows tools save an INI file, and the program's text of such a file.
// A file is UTF-16 (little or big endian) when it starts with that byte-order mark, UTF-8 when
// it starts with UTF-8's mark or its bytes are UTF-8, and otherwise in the system's ANSI code
// page, as Notepad and Windows' own INI functions read it. Where there is no ANSI code page
// (every system but Windows) such bytes are read and written as they are: paths there are bytes.
// IniText keeps what it takes to write an edited text back in the file's own encoding.
//   IniText file(bytes, common::ansi_code_page());
//   std::string edited = ini_assign(file.text(), "Custom", "OMap", path, "\r\n");
//   std::string out = file.encode(edited);   // EncodingError when the encoding lacks a character
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::common {
class CodePage;
}

namespace tavrinel::settings {

enum class TextEncoding { Utf8, Utf8WithMark, Utf16LE, Utf16BE, Ansi };

// A text that the file's encoding cannot hold; the message says which encoding and character:
// the file is in ANSI code page 1252, which has no "Ω"; save it as UTF-8 or Unicode to store
// this value.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_utf8(std::string_view bytes);

class IniText {
 public:
  // An empty file, in UTF-8.
  IniText() = default;
  // The text of a file's bytes; ansi is the code page for bytes that are not UTF-8 (nullptr:
  // they stay as they are).
  IniText(std::string_view bytes, const common::CodePage* ansi);

  TextEncoding encoding() const { return encoding_; }
  // As messages name it: "UTF-8", "UTF-16 LE", "UTF-16 BE", "ANSI code page 1252".
  std::string encoding_name() const;
  // UTF-8 without a byte-order mark; bytes kept as they are where the file is neither UTF-8
  // nor in a code page. A UTF-16 file's unpaired surrogates are kept too (as UTF-8 encodes any
  // code point), so that they are written back as they were.
  const std::string& text() const { return text_; }

  // The file's bytes for edited, a version of text(), in the file's encoding and with its
  // byte-order mark. Every line of the file that edited still holds keeps its bytes, also where
  // a code page reads two byte sequences alike. Throws EncodingError when the encoding cannot
  // hold a character of edited.
  std::string encode(std::string_view edited) const;

 private:
  // A line's body (without its line end) in the text and in the file's bytes.
  struct SourceLine {
    std::size_t text_begin = 0;
    std::size_t text_size = 0;
    std::size_t byte_begin = 0;
    std::size_t byte_size = 0;
  };

  TextEncoding encoding_ = TextEncoding::Utf8;
  std::string text_;
  const common::CodePage* ansi_ = nullptr;
  // Kept for a file in a code page only.
  std::string bytes_;
  std::vector<SourceLine> lines_;
};

}  // namespace tavrinel::settings
