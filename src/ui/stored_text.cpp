#include "ui/stored_text.h"

#include <optional>

namespace tavrinel::ui {
namespace {

constexpr char16_t kEscapes = 0xDC00;

unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The code point of a well-formed UTF-8 sequence at s[i] and its length.
std::optional<std::pair<char32_t, std::size_t>> code_point(std::string_view s, std::size_t i) {
  const unsigned lead = byte_at(s, i);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned b = byte_at(s, i + k);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair{value, length};
}

void append_utf8(std::string& out, char32_t c) {
  auto put = [&](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace

QString qt_text(std::string_view stored) {
  QString text;
  text.reserve(static_cast<qsizetype>(stored.size()));
  for (std::size_t i = 0; i < stored.size();) {
    const unsigned lead = byte_at(stored, i);
    if (lead < 0x80) {
      text.append(QChar(static_cast<char16_t>(lead)));
      ++i;
    } else if (const auto c = code_point(stored, i)) {
      const char32_t value[] = {c->first};
      text.append(QString::fromUcs4(value, 1));
      i += c->second;
    } else {
      text.append(QChar(static_cast<char16_t>(kEscapes + lead)));
      ++i;
    }
  }
  return text;
}

std::string stored_text(const QString& shown) {
  std::string out;
  out.reserve(static_cast<std::size_t>(shown.size()));
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const char16_t u = shown[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
      append_utf8(out, QChar::surrogateToUcs4(u, shown[++i].unicode()));
    } else if (u >= kEscapes + 0x80 && u <= kEscapes + 0xFF) {
      out.push_back(static_cast<char>(u - kEscapes));
    } else {
      // Any other lone surrogate keeps its three-byte form, as the settings keep it.
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace tavrinel::ui
