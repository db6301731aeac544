/*
 * Decodes an INI file's bytes into UTF-8 text and encodes an edited text back into the same
 * encoding. The IniText constructor picks the encoding from the byte-order mark or the bytes
 * themselves, and encode relies on that choice. For a code page file it also keeps the original
 * bytes and a table that ties each line of the text to its bytes. encode copies those bytes for
 * lines that are still present and converts only the rest, because decoding and encoding again
 * need not give the same bytes.
 */
#include "settings/ini_encoding.h"

#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/code_page.h"
#include "common/utf8.h"

namespace tavrinel::settings {
namespace {

using common::append_utf8;
using common::next_code_point;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// Goes through unsigned char because a plain char may be signed, which would spoil the shifts and
// comparisons done with the result.
unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::string utf8_of_utf16(std::string_view bytes, bool big_endian) {
  auto unit = [&](std::size_t i) -> char32_t {
    const unsigned a = byte_at(bytes, i);
    const unsigned b = byte_at(bytes, i + 1);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  std::string text;
  text.reserve(bytes.size() / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    // Both bytes of the second unit must exist before it is read. A high surrogate without a low
    // one after it falls through and is kept as a code point of its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of the pair carries 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        append_utf8(text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; the loop's own step skips the high one.
        i += 2;
        continue;
      }
    }
    append_utf8(text, u);
  }
  // A lone last byte is half a character: nothing a text can keep.
  if (i < bytes.size()) append_utf8(text, kReplacement);
  return text;
}

std::string byte_name(unsigned b) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", b);
  return name;
}

[[noreturn]] void lacks(const std::string& encoding, const std::string& what) {
  throw EncodingError("the file is in " + encoding + ", which has no " + what +
                      "; save it as UTF-8 or Unicode to store this value");
}

std::string utf16_of_utf8(std::string_view text, bool big_endian, const std::string& encoding) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  };
  for (std::size_t i = 0; i < text.size();) {
    // Passing true lets lone surrogates through, so those that utf8_of_utf16 kept return to the
    // file as the same units. is_utf8 passes false and rejects them.
    const auto c = next_code_point(text, i, true);
    if (!c) lacks(encoding, "character for the byte " + byte_name(byte_at(text, i)));
    if (c->value >= 0x10000) {
      // The reverse of the pairing in utf8_of_utf16: 0x1F600 less 0x10000 is 0xF600, whose upper
      // bits give D83D and lower 10 bits DE00.
      put(0xD800 + ((c->value - 0x10000) >> 10));
      put(0xDC00 + ((c->value - 0x10000) & 0x3FF));
    } else {
      put(c->value);
    }
    i += c->length;
  }
  return out;
}

// A line of a text: its body and the line end after it (LF, CRLF, a lone CR or none).
struct Split {
  std::string_view body;
  std::string_view end;
};
// Start with pos at 0 and call until it returns false. The bodies and ends joined in order give
// the text back exactly: "a\r\nb" yields "a" with CRLF, then "b" with an empty end. A text that
// closes with a line break gets no extra empty line. The views point into text, which must outlive
// them.
bool next_line(std::string_view text, std::size_t& pos, Split& line) {
  if (pos >= text.size()) return false;
  std::size_t stop = text.find_first_of("\r\n", pos);
  if (stop == std::string_view::npos) stop = text.size();
  std::size_t next = stop;
  if (next < text.size()) {
    ++next;
    if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
  line = {text.substr(pos, stop - pos), text.substr(stop, next - stop)};
  pos = next;
  return true;
}

// The code page's bytes of one line; EncodingError naming the first character it lacks.
std::string code_page_bytes(const common::CodePage& ansi, std::string_view body) {
  // The whole line is tried first; the walk below runs only after a failure, to find the character
  // to name in the error.
  if (auto bytes = ansi.from_utf8(body)) return std::move(*bytes);
  for (std::size_t i = 0; i < body.size();) {
    const auto c = next_code_point(body, i, false);
    if (!c) lacks(ansi.name(), "character for the byte " + byte_name(byte_at(body, i)));
    const std::string_view one = body.substr(i, c->length);
    if (!ansi.from_utf8(one)) lacks(ansi.name(), "\"" + std::string(one) + "\"");
    i += c->length;
  }
  // Reached when every character converts alone but the line as a whole does not.
  lacks(ansi.name(), "form for this text");
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  // Empty input passes, so an empty file counts as UTF-8 even where there is a code page.
  for (std::size_t i = 0; i < bytes.size();) {
    // The common case, a run of ASCII, without the decoder.
    if (byte_at(bytes, i) < 0x80) {
      ++i;
      continue;
    }
    const auto c = next_code_point(bytes, i, false);
    if (!c) return false;
    i += c->length;
  }
  return true;
}

IniText::IniText(std::string_view bytes, const common::CodePage* ansi) : ansi_(ansi) {
  // The marks are tested first because they settle the encoding whatever follows, and text_ leaves
  // them out; encode puts them back.
  if (bytes.starts_with(kUtf8Mark)) {
    encoding_ = TextEncoding::Utf8WithMark;
    text_ = bytes.substr(kUtf8Mark.size());
  } else if (bytes.starts_with(kUtf16LEMark) || bytes.starts_with(kUtf16BEMark)) {
    const bool big_endian = bytes.starts_with(kUtf16BEMark);
    encoding_ = big_endian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    text_ = utf8_of_utf16(bytes.substr(2), big_endian);
  } else if (ansi == nullptr || is_utf8(bytes)) {
    encoding_ = TextEncoding::Utf8;
    text_ = bytes;
  } else {
    // Line by line, so that each line of the text knows its bytes: CR and LF are never part of
    // a character in an ANSI code page, not even of a two-byte one.
    encoding_ = TextEncoding::Ansi;
    // The loop must read this copy and not the argument, since byte_begin is measured from
    // bytes_.data().
    bytes_ = bytes;
    text_.reserve(bytes.size() + bytes.size() / 2);
    std::size_t pos = 0;
    Split line;
    while (next_line(bytes_, pos, line)) {
      const auto byte_begin = static_cast<std::size_t>(line.body.data() - bytes_.data());
      const std::size_t text_begin = text_.size();
      text_ += ansi->to_utf8(line.body);
      // Offsets are stored, not views, because text_ is still growing and may move its storage.
      lines_.push_back({text_begin, text_.size() - text_begin, byte_begin, line.body.size()});
      text_ += line.end;
    }
  }
}

std::string IniText::encoding_name() const {
  switch (encoding_) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithMark:
      return "UTF-8";
    case TextEncoding::Utf16LE:
      return "UTF-16 LE";
    case TextEncoding::Utf16BE:
      return "UTF-16 BE";
    case TextEncoding::Ansi:
      return ansi_ != nullptr ? ansi_->name() : "ANSI";
  }
  return {};
}

std::string IniText::encode(std::string_view edited) const {
  switch (encoding_) {
    case TextEncoding::Utf8:
      return std::string(edited);
    case TextEncoding::Utf8WithMark:
      return std::string(kUtf8Mark).append(edited);
    case TextEncoding::Utf16LE:
      return std::string(kUtf16LEMark) + utf16_of_utf8(edited, false, encoding_name());
    case TextEncoding::Utf16BE:
      return std::string(kUtf16BEMark) + utf16_of_utf8(edited, true, encoding_name());
    case TextEncoding::Ansi:
      break;
  }
  // The lines of the file by their text, each to be used once, in the file's order.
  struct Uses {
    std::vector<const SourceLine*> lines;
    std::size_t next = 0;
  };
  // The keys are views into text_, which stays unchanged during this call.
  std::unordered_map<std::string_view, Uses> unused;
  for (const SourceLine& line : lines_) {
    unused[std::string_view(text_).substr(line.text_begin, line.text_size)].lines.push_back(&line);
  }
  std::string out;
  out.reserve(bytes_.size() + edited.size());
  std::size_t pos = 0;
  Split line;
  while (next_line(edited, pos, line)) {
    const auto found = unused.find(line.body);
    // Equal lines are handed out in turn: if the file holds a line twice, its first two uses in
    // edited take the bytes of the first and second, and a third is converted anew.
    if (found != unused.end() && found->second.next < found->second.lines.size()) {
      const SourceLine* source = found->second.lines[found->second.next++];
      out.append(bytes_, source->byte_begin, source->byte_size);
    } else {
      // ansi_ is not null here, as the constructor chooses Ansi only when it was given a code
      // page.
      out += code_page_bytes(*ansi_, line.body);
    }
    // Line ends come from edited, not from the source line, so a changed line end is written even
    // where the body's old bytes are reused.
    out += line.end;
  }
  return out;
}

}  // namespace tavrinel::settings
