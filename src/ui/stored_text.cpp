#include "ui/stored_text.h"

#include "common/utf8.h"

namespace tavrinel::ui {
namespace {

constexpr char16_t kEscapes = 0xDC00;

unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

QString qt_text(std::string_view stored) {
  QString text;
  text.reserve(static_cast<qsizetype>(stored.size()));
  for (std::size_t i = 0; i < stored.size();) {
    const unsigned lead = byte_at(stored, i);
    if (lead < 0x80) {
      text.append(QChar(static_cast<char16_t>(lead)));
      ++i;
    } else if (const auto c = common::next_code_point(stored, i)) {
      const char32_t value[] = {c->value};
      text.append(QString::fromUcs4(value, 1));
      i += c->length;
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
      common::append_utf8(out, QChar::surrogateToUcs4(u, shown[++i].unicode()));
    } else if (u >= kEscapes + 0x80 && u <= kEscapes + 0xFF) {
      out.push_back(static_cast<char>(u - kEscapes));
    } else {
      // Any other lone surrogate keeps its three-byte form, as the settings keep it.
      common::append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace tavrinel::ui
