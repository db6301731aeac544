// Settings texts in Qt's controls, without loss. The settings hold UTF-8, except where a file's
// bytes are neither Unicode nor in a code page (on Linux, where a path is bytes): each byte of
// such a sequence shows as one of the lone surrogates U+DC80..U+DCFF and turns back into its byte,
// so that a field that shows a stored path gives the same bytes back when it is left.
//   edit->setText(qt_text("J\xFCrgen"));      // "J", U+DCFC, "rgen"
//   stored_text(edit->text()) == "J\xFCrgen"
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tavrinel::ui {

QString qt_text(std::string_view stored);
std::string stored_text(const QString& shown);

}  // namespace tavrinel::ui
