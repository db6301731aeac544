// TForm1 on Windows: the four notebook pages of paths, the version, "Options", "CreateFiles"
// and the gauge. It owns the desktop controller, hands it each event of the windows and is the
// view the controller talks to.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/controller.h"
#include "desk/desk_view.h"
#include "patch/patch_kind.h"
#include "win32/form.h"
#include "win32/gauge.h"

namespace tavrinel::win32 {

class OptionsDialog;
class LogWindow;
class ChangesWindow;

class MainWindow : public Form, private desk::DeskView {
 public:
  // Takes the current directory as the working directory path and opens the settings file
  // there. Throws when the current directory cannot be determined.
  MainWindow();
  ~MainWindow() override;

  desk::DeskController& controller() { return *controller_; }
  void set_options_dialog(OptionsDialog* dialog);
  void set_log_window(LogWindow* log);
  void show();

  // Keys the message loop hands over: Tab and Shift+Tab along the tab order, Ctrl+Tab and
  // Ctrl+Shift+Tab to the next or previous page, Enter on a button presses it. True when the
  // key was used.
  bool handle_key(const MSG& msg);

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;
  void layout_changed() override;

 private:
  // The control id of a name of the table of controls; -1 for a label.
  static int control_id(std::string_view name);
  void build_controls();
  void show_page(int page);
  HWND field(const desk::MainField& f) const { return item(control_id(f.control)); }
  const desk::MainField* field_of(HWND hwnd) const;
  void field_menu(const desk::MainField& field, POINT at);
  void dropped(HANDLE drop);  // an HDROP
  // A drop as the tests give it: the control's name, then the paths, a line each. False for
  // copied data that is no drop.
  bool copied_drop(const COPYDATASTRUCT& data);
  // The window gained the focus, or (active false) lost it: the focus is kept and given back.
  void activated(bool active);
  // The control under a point of the client area that takes drops: "Edit1", "GroupBox9".
  std::string drop_target(POINT at) const;

  // desk::DeskView
  std::string field_text(const desk::MainField& field) const override;
  void set_field_text(const desk::MainField& field, std::string_view text) override;
  desk::OptionControls& option_controls() override;
  void run_options() override;
  void show_error(const std::string& text) override;
  std::string choose_file(const desk::FileDialog& dialog) override;
  std::string log_selection() const override;
  void copy_text(const std::string& text) override;
  bool open_folder(const std::string& folder) override;
  void show_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) override;
  void redraw_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) override;
  bool changes_open() const override;
  void set_changes_title(const std::string& title) override;
  void set_busy(bool busy) override;
  void post(std::function<void()> task) override;
  void drop_queued_input() override;
  void set_run_enabled(bool enabled) override;
  void show_log() override;
  void clear_log() override;
  void append_log_line(std::string_view line) override;
  void set_gauge_range(std::uint32_t total) override;
  void set_gauge_progress(std::uint32_t done) override;
  void keep_painted() override;

  OptionsDialog* options_ = nullptr;
  LogWindow* log_ = nullptr;
  std::unique_ptr<ChangesWindow> changes_;
  std::unique_ptr<Gauge> gauge_;
  std::unique_ptr<desk::DeskController> controller_;
  HWND notebook_ = nullptr;
  std::array<std::vector<HWND>, patch::kKindCount> pages_;  // a page for each kind
  std::vector<HWND> tab_chain_;
  HWND last_focus_ = nullptr;
};

// The top-level window of this program that is active, else window.
HWND program_window(HWND window);

}  // namespace tavrinel::win32
