// The error message box: a failure that escapes an event handler is shown in a modal box with
// the caption "Tavrinel", and the program goes on with its event loop.
//   void TForm1::Button1Click() { ui::guarded([&] { patch::run_patch(...); }); }
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string_view>

namespace tavrinel::ui {

inline constexpr const char* kApplicationTitle = "Tavrinel";

// Shows one error box. The default is a blocking critical QMessageBox; tests put a recorder here.
using ErrorBoxPresenter = std::function<void(const QString& caption, const QString& text)>;

// Replaces the presenter and returns the one it replaced; an empty function restores the default.
ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter replacement);

// Shows the failure's message, with "." appended by the usual rule.
void show_error_box(std::string_view message);
// Shows the box's text as it is.
void show_error_text(const std::string& text);

// Runs a handler's body; an exception that escapes it abandons the rest of the body and is shown
// in the error box.
template <typename Body>
void guarded(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    show_error_box(e.what());
  }
}

}  // namespace tavrinel::ui
