/*
 * Shows error texts through one program-wide presenter, by default a modal message box that
 * returns only when the user closes it.
 */
#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "desk/run_view.h"

namespace tavrinel::ui {
namespace {

void message_box(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

ErrorBoxPresenter& presenter() {
  static ErrorBoxPresenter current = message_box;
  return current;
}

}  // namespace

ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter replacement) {
  ErrorBoxPresenter previous = std::move(presenter());
  // The slot is never left empty: calling an empty std::function would throw
  // std::bad_function_call out of show_error_box, which guarded calls from its catch block.
  presenter() = replacement ? std::move(replacement) : ErrorBoxPresenter(message_box);
  return previous;
}

void show_error_box(std::string_view message) {
  presenter()(QString::fromLatin1(kApplicationTitle),
              QString::fromStdString(desk::error_box_text(message)));
}

}  // namespace tavrinel::ui
