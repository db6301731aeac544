#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "win32/changes_window.h"
#include "win32/control_ids.h"
#include "win32/log_window.h"
#include "win32/options_dialog.h"
#include "win32/shell.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

constexpr int kBrowseCommand = kBrowseId;
constexpr int kCutCommand = 1201, kCopyCommand = 1202, kPasteCommand = 1203,
              kSelectAllCommand = 1204;

}  // namespace

HWND program_window(HWND window) {
  HWND active = GetActiveWindow();
  return active != nullptr ? active : window;
}

MainWindow::MainWindow() {
  create(kMainClass, widen(desk::main_window_caption()), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0,
         desk::kMainWindow.width, desk::kMainWindow.height);
  build_controls();
  controller_ = std::make_unique<desk::DeskController>(static_cast<desk::DeskView&>(*this));
  DragAcceptFiles(hwnd(), TRUE);
}

// Defined here, where types such as ChangesWindow are complete, as their unique_ptr needs for
// deleting them.
MainWindow::~MainWindow() = default;

void MainWindow::set_options_dialog(OptionsDialog* dialog) {
  options_ = dialog;
  options_->set_controller(controller_.get());
}

void MainWindow::set_log_window(LogWindow* log) {
  log_ = log;
  log_->set_actions([this](desk::LogAction action) { controller_->log_action(action); });
  log_->set_activated([this] { controller_->form_activated(desk::Form::Log); });
}

int MainWindow::control_id(std::string_view name) {
  const int number = desk::control_number(name);
  if (name.starts_with("Edit")) return kEditBase + number;
  if (name.starts_with("GroupBox")) return kGroupBase + number;
  if (name == "Button1") return kCreateFilesId;
  if (name == "Button2") return kOptionsId;
  if (name == "TabbedNotebook1") return kNotebookId;
  return -1;
}

void MainWindow::build_controls() {
  const auto controls = desk::main_window_controls();
  for (const desk::ControlRow& c : controls) {
    const desk::Placement at = desk::placement(controls, c);
    switch (c.kind) {
      case desk::ControlKind::Gauge:
        gauge_ = std::make_unique<Gauge>(hwnd(), kGaugeId);
        adopt(gauge_->hwnd(), c.x, c.y, c.width, c.height);
        break;
      case desk::ControlKind::Notebook:
        notebook_ = add(WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN,
                        kNotebookId, c.x, c.y, c.width, c.height);
        break;
      case desk::ControlKind::Page: {
        const std::wstring title = widen(c.text);
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(title.c_str());
        TabCtrl_InsertItem(notebook_, TabCtrl_GetItemCount(notebook_), &tab);
        // The pages start where the notebook's display area does.
        layout_changed();
        break;
      }
      default: {
        HWND control = add(c, at, control_id(c.name));
        if (at.page >= 0) pages_[static_cast<std::size_t>(at.page)].push_back(control);
        break;
      }
    }
  }
  raise_labels();
  // The notebook lies under its pages.
  SetWindowPos(notebook_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  for (const desk::MainField& f : desk::main_fields()) {
    HWND edit_hwnd = field(f);
    const desk::MainField* entry = &f;
    EditHooks hooks;
    hooks.select_on_tab = f.selects_on_focus;
    // Stored when the focus moves to another control of this window; not when the user
    // switches to another program.
    hooks.left = [this, entry](HWND to) {
      if (within(hwnd(), to)) controller_->field_left(*entry);
    };
    if (!f.usual_file().empty()) {
      hooks.context_menu = [this, entry](POINT at) { field_menu(*entry, at); };
    }
    hook_edit(edit_hwnd, std::move(hooks));
  }
  for (std::string_view name : desk::main_window_tab_order()) {
    tab_chain_.push_back(item(control_id(name)));
  }
  show_page(0);
  last_focus_ = tab_chain_.front();
}

// apply_dpi calls this before it moves any control, so the area is worked out from the notebook's
// scaled design size and not from its present window.
void MainWindow::layout_changed() {
  if (notebook_ == nullptr) return;
  // The pages start where the notebook's display area does, at this DPI.
  RECT area{0, 0, scale(529), scale(169)};
  TabCtrl_AdjustRect(notebook_, FALSE, &area);
  set_page_origin({area.left, area.top});
}

void MainWindow::show_page(int page) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    for (HWND control : pages_[i]) {
      ShowWindow(control, static_cast<int>(i) == page ? SW_SHOWNA : SW_HIDE);
    }
  }
  TabCtrl_SetCurSel(notebook_, page);
}

void MainWindow::show() {
  center();
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
}

bool MainWindow::handle_key(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    // Enter presses the focused button, as the dialog keys do.
    const HWND focus = GetFocus();
    if (focus == item(kCreateFilesId) || focus == item(kOptionsId)) {
      SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
    return false;
  }
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
  const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    // The focus goes to the page tabs first, so that the field it leaves is stored.
    SetFocus(notebook_);
    const int page = (TabCtrl_GetCurSel(notebook_) + (back ? 3 : 1)) % 4;
    show_page(page);
    return true;
  }
  focus_next(tab_chain_.data(), tab_chain_.size(), !back);
  return true;
}

const desk::MainField* MainWindow::field_of(HWND hwnd_field) const {
  for (const desk::MainField& f : desk::main_fields()) {
    if (field(f) == hwnd_field) return &f;
  }
  return nullptr;
}

void MainWindow::field_menu(const desk::MainField& f, POINT at) {
  HWND edit = field(f);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kCutCommand, L"Cu&t");
  AppendMenuW(menu, MF_STRING, kCopyCommand, L"&Copy");
  AppendMenuW(menu, MF_STRING, kPasteCommand, L"&Paste");
  AppendMenuW(menu, MF_STRING, kSelectAllCommand, L"Select &All");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kBrowseCommand, L"Browse\u2026");
  const int command =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
  DestroyMenu(menu);
  switch (command) {
    case kCutCommand:
      SendMessageW(edit, WM_CUT, 0, 0);
      break;
    case kCopyCommand:
      SendMessageW(edit, WM_COPY, 0, 0);
      break;
    case kPasteCommand:
      SendMessageW(edit, WM_PASTE, 0, 0);
      break;
    case kSelectAllCommand:
      SendMessageW(edit, EM_SETSEL, 0, -1);
      break;
    case kBrowseCommand:
      controller_->browse(f);
      break;
    default:
      break;
  }
}

std::string MainWindow::drop_target(POINT at) const {
  auto hit = [&](HWND control) {
    if (!IsWindowVisible(control)) return false;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return PtInRect(&r, at) != FALSE;
  };
  for (const desk::MainField& f : desk::main_fields()) {
    if (hit(field(f))) return std::string(f.control);
  }
  for (const desk::ControlRow& c : desk::main_window_controls()) {
    if (!desk::group_fields(c.name).empty() && hit(item(control_id(c.name)))) {
      return std::string(c.name);
    }
  }
  return {};
}

void MainWindow::dropped(HANDLE handle) {
  auto* drop = static_cast<HDROP>(handle);
  POINT at{};
  DragQueryPoint(drop, &at);
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(narrow(path));
  }
  DragFinish(drop);
  controller_->dropped(drop_target(at), paths);
}

std::string MainWindow::field_text(const desk::MainField& f) const {
  return window_text_utf8(field(f));
}

void MainWindow::set_field_text(const desk::MainField& f, std::string_view text) {
  SetWindowTextW(field(f), widen(text).c_str());
}

desk::OptionControls& MainWindow::option_controls() { return options_->controls(); }

void MainWindow::run_options() {
  if (options_ == nullptr) return;
  options_->run_modal(hwnd(), log_ != nullptr ? log_->hwnd() : nullptr);
  // Back from the dialog this window is the active one again.
  SetActiveWindow(hwnd());
}

void MainWindow::show_error(const std::string& text) {
  win32::show_error(program_window(hwnd()), text);
}

std::string MainWindow::choose_file(const desk::FileDialog& dialog) {
  std::wstring filter;
  for (const desk::FileDialog::Filter& f : dialog.filters) {
    filter += widen(f.name) + L" (" + widen(f.patterns) + L")";
    filter += L'\0';
    filter += widen(f.patterns);
    filter += L'\0';
  }
  filter += L'\0';
  return win32::choose_file(
      program_window(hwnd()),
      dialog.kind == desk::FileDialog::Kind::Save ? FileChoice::Save : FileChoice::Open,
      dialog.title, dialog.folder, dialog.name, filter.c_str());
}

std::string MainWindow::log_selection() const {
  return log_ != nullptr ? log_->selection() : std::string();
}

void MainWindow::copy_text(const std::string& text) {
  // The clipboard's text has Windows' line ends.
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  copy_to_clipboard(hwnd(), widen(crlf));
}

bool MainWindow::open_folder(const std::string& folder) { return win32::open_folder(folder); }

void MainWindow::show_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) {
  if (!changes_) {
    changes_ = std::make_unique<ChangesWindow>();
    changes_->set_save_picture([this] { controller_->save_picture(); });
  }
  changes_->set_picture(picture, pixels_per_block);
  changes_->show();
}

void MainWindow::redraw_changes(const desk::ChangesPicture& picture, unsigned pixels_per_block) {
  changes_->set_picture(picture, pixels_per_block);
}

bool MainWindow::changes_open() const { return changes_ && IsWindowVisible(changes_->hwnd()); }

void MainWindow::set_changes_title(const std::string& title) {
  SetWindowTextW(changes_->hwnd(), widen(title).c_str());
}

void MainWindow::set_busy(bool busy) { gauge_->set_busy(busy); }

void MainWindow::post(std::function<void()> task) {
  auto* posted = new std::function<void()>(std::move(task));
  if (!PostMessageW(hwnd(), kPostedTaskMessage, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

void MainWindow::drop_queued_input() { win32::drop_queued_input(hwnd()); }

void MainWindow::set_run_enabled(bool enabled) {
  EnableWindow(item(kCreateFilesId), enabled ? TRUE : FALSE);
}

void MainWindow::show_log() {
  // The log is optional here and in the next two methods: without one the call does nothing.
  if (log_ != nullptr) log_->show_log();
}

void MainWindow::clear_log() {
  if (log_ != nullptr) log_->clear();
}

void MainWindow::append_log_line(std::string_view line) {
  if (log_ != nullptr) log_->append(line);
}

void MainWindow::set_gauge_range(std::uint32_t total) {
  gauge_->set_range(static_cast<int>(total));
}

void MainWindow::set_gauge_progress(std::uint32_t done) {
  gauge_->set_progress(static_cast<int>(done));
}

void MainWindow::keep_painted() { handle_paint_messages(); }

bool MainWindow::copied_drop(const COPYDATASTRUCT& data) {
  if (data.dwData != kDropData) return false;
  const std::string text(static_cast<const char*>(data.lpData), data.cbData);
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  if (!lines.empty()) {
    const std::string target = lines.front();
    lines.erase(lines.begin());
    controller_->dropped(target, lines);
  }
  return true;
}

void MainWindow::activated(bool active) {
  if (!active) {
    const HWND focus = GetFocus();
    if (within(hwnd(), focus)) last_focus_ = focus;
    return;
  }
  controller_->form_activated(desk::Form::Main);
  if (last_focus_ != nullptr && IsWindowVisible(last_focus_) && IsWindowEnabled(last_focus_)) {
    SetFocus(last_focus_);
  } else {
    SetFocus(item(kEditBase + 5));
  }
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == kCreateFilesId) {
        controller_->create_files();
        return 0;
      }
      if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == kOptionsId) {
        controller_->options();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->hwndFrom == notebook_ && header->code == TCN_SELCHANGE) {
        show_page(TabCtrl_GetCurSel(notebook_));
      }
      break;
    }
    case kLogActionMessage: {
      const auto menu = desk::log_menu();
      if (wparam < menu.size()) controller_->log_action(menu[wparam].action);
      return 0;
    }
    case kBrowseMessage:
      if (wparam < desk::main_fields().size()) controller_->browse(desk::main_fields()[wparam]);
      return 0;
    case kBusyMessage:
      return controller_->busy() ? 1 : 0;
    case kPostedTaskMessage: {
      const std::unique_ptr<std::function<void()>> task(
          reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case kDropMessage:
      if (copied_drop(*reinterpret_cast<const COPYDATASTRUCT*>(lparam))) return TRUE;
      break;
    case WM_ACTIVATE:
      activated(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_DROPFILES:
      dropped(reinterpret_cast<HANDLE>(wparam));
      return 0;
    case WM_CLOSE:
      // Closing stores the field that has the focus, as leaving it would.
      if (const desk::MainField* f = field_of(GetFocus())) controller_->field_left(*f);
      DestroyWindow(hwnd());
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return Form::handle(message, wparam, lparam);
}

}  // namespace tavrinel::win32
