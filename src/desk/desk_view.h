// What the desktop controller needs of a desktop program's windows, and nothing more: the main
// window's fields, run button and gauge, the log window's lines, the Options dialog's controls,
// the changes window, the error box, the file dialogs, the clipboard and the file manager, and a
// way back to the user-interface thread. Each front end implements it over its toolkit; the
// tests implement it with a recorder.
//   class MyView : public desk::DeskView { ... };  desk::DeskController desk(my_view);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/check_actions.h"
#include "desk/fields.h"
#include "desk/options.h"
#include "desk/run_view.h"

namespace tavrinel::desk {

// The program's windows that activation tells apart. The error box, the file dialogs and the
// changes window are no forms: coming back from them activates nothing.
enum class Form { Main, Options, Log, Other };

// A file dialog as the controller asks for it.
struct FileDialog {
  enum class Kind { Open, Save };
  struct Filter {
    std::string_view name;      // "Client files (*.mul;*.idx)"
    std::string_view patterns;  // "*.mul;*.idx"
  };
  Kind kind = Kind::Open;
  std::string title;
  std::string folder;  // where it opens
  std::string name;    // the file name it offers (Save) or preselects (Open); may be empty
  std::vector<Filter> filters;
};

class DeskView : public RunView {
 public:
  // The main window's fields.
  virtual std::string field_text(const MainField& field) const = 0;
  virtual void set_field_text(const MainField& field, std::string_view text) = 0;
  // The Options dialog's controls, and showing it modally (returns when it closes).
  virtual OptionControls& option_controls() = 0;
  virtual void run_options() = 0;

  // The error box: modal, above every window of the program, caption "Tavrinel".
  virtual void show_error(const std::string& text) = 0;
  // The chosen path, or empty when the dialog was cancelled.
  virtual std::string choose_file(const FileDialog& dialog) = 0;
  // The text selected in the log window, with "\n" line ends; empty when nothing is.
  virtual std::string log_selection() const = 0;
  // Puts text ("\n" line ends) on the clipboard.
  virtual void copy_text(const std::string& text) = 0;
  // Shows a folder in the file manager; false when nothing could.
  virtual bool open_folder(const std::string& folder) = 0;

  // The changes window: shown (opened and brought to the front) with a picture, redrawn in
  // place, whether it is open, and its caption.
  virtual void show_changes(const ChangesPicture& picture, unsigned pixels_per_block) = 0;
  virtual void redraw_changes(const ChangesPicture& picture, unsigned pixels_per_block) = 0;
  virtual bool changes_open() const = 0;
  virtual void set_changes_title(const std::string& title) = 0;

  // A check that runs beside the user-interface thread: the windows show that one is under
  // way (a moving gauge, the wait cursor) until it ends.
  virtual void set_busy(bool busy) = 0;
  // Runs task on the user-interface thread, soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Throws away the input that waited while a run held the thread.
  virtual void drop_queued_input() {}
};

}  // namespace tavrinel::desk
