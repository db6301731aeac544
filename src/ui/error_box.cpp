#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "desk/run_view.h"

namespace tavrinel::ui {
namespace {

// The box belongs to the active window of the program, else to the one shown last, so that it
// opens above them; it is modal to the whole program and takes the activation.
QWidget* owner_window() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* owner = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isWindow()) owner = window;
  }
  return owner;
}

void message_box(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner_window());
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.raise();
  box.activateWindow();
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

void show_error_text(const std::string& text) {
  presenter()(QString::fromLatin1(kApplicationTitle), QString::fromStdString(text));
}

void show_error_box(std::string_view message) {
  presenter()(QString::fromLatin1(kApplicationTitle),
              QString::fromStdString(desk::error_box_text(message)));
}

}  // namespace tavrinel::ui
