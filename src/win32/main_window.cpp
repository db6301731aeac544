#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "check/pack.h"
#include "check/verify.h"
#include "common/file.h"
#include "desk/check_actions.h"
#include "patch/patch_kind.h"
#include "settings/settings_keys.h"
#include "settings/working_directory.h"
#include "win32/changes_window.h"
#include "win32/control_ids.h"
#include "win32/log_window.h"
#include "win32/options_dialog.h"
#include "win32/shell.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

constexpr DWORD kEditStyle = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroupStyle = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
constexpr int kBrowseCommand = kBrowseId;
constexpr int kCutCommand = 1201, kCopyCommand = 1202, kPasteCommand = 1203,
              kSelectAllCommand = 1204;

class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR old_;
};

}  // namespace

bool& activated_from_elsewhere() {
  static bool from_elsewhere = false;
  return from_elsewhere;
}

MainWindow::MainWindow() {
  working_dir_ = settings::current_working_directory_path();
  settings_ =
      std::make_unique<settings::IniFile>(working_dir_ + std::string(settings::kSettingsFileName));
  create(kMainClass, widen(desk::main_window_caption()), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0,
         531, 244);
  build_controls();
  DragAcceptFiles(hwnd(), TRUE);
}

MainWindow::~MainWindow() = default;

void MainWindow::set_log_window(LogWindow* log) {
  log_ = log;
  log_->set_actions([this](desk::LogAction action) { run_log_action(action); });
  log_->set_protected_files(
      [this] { return patch::run_file_ids(desk::stored_request(*settings_, working_dir_)); });
  log_->set_output_folder(working_dir_);
}

void MainWindow::build_controls() {
  // In the order of their tab stops: Version, CreateFiles, Options, the page tabs, the pages.
  add(L"BUTTON", L"Version", kGroupStyle, kGroupBase + 5, 0, 176, 73, 41);
  add(L"EDIT", L"1", kEditStyle, kEditBase + 5, 8, 188, 57, 21);
  add(L"BUTTON", L"CreateFiles", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kCreateFilesId, 456, 200,
      73, 22);
  add(L"BUTTON", L"Options", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kOptionsId, 456, 176, 73, 22);
  gauge_ = std::make_unique<Gauge>(hwnd(), kGaugeId);
  adopt(gauge_->hwnd(), 0, 224, 529, 17);

  notebook_ = add(WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN, kNotebookId,
                  0, 0, 529, 169);
  const wchar_t* titles[] = {L"Statics", L"Map", L"Multi", L"Verdata"};
  for (int i = 0; i < 4; ++i) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(titles[i]);
    TabCtrl_InsertItem(notebook_, i, &tab);
  }
  layout_changed();

  // Each page: its groups, labels and fields, at positions on the notebook's page.
  auto group = [&](int page, int number, const wchar_t* text, int x, int y, int width, int height) {
    pages_[static_cast<std::size_t>(page)].push_back(
        add(L"BUTTON", text, kGroupStyle, kGroupBase + number, x, y, width, height, true));
    return POINT{x, y};
  };
  auto label = [&](int page, POINT at, const wchar_t* text, int x, int y) {
    pages_[static_cast<std::size_t>(page)].push_back(
        add(L"STATIC", text, kLabelStyle, -1, at.x + x, at.y + y, 46, 13, true));
  };
  auto edit = [&](int page, POINT at, int number, int x, int y, int width) {
    pages_[static_cast<std::size_t>(page)].push_back(
        add(L"EDIT", L"", kEditStyle, kEditBase + number, at.x + x, at.y + y, width, 21, true));
  };
  auto two_files = [&](int page, int number, const wchar_t* text, int x, int y,
                       const wchar_t* upper, const wchar_t* lower, int first_edit) {
    const POINT at = group(page, number, text, x, y, 513, 65);
    label(page, at, upper, 8, 20);
    label(page, at, lower, 8, 44);
    edit(page, at, first_edit, 56, 16, 449);
    edit(page, at, first_edit + 1, 56, 40, 449);
  };
  auto one_file = [&](int page, int number, const wchar_t* text, int y, int edit_number) {
    const POINT at = group(page, number, text, 0, y, 513, 49);
    edit(page, at, edit_number, 8, 16, 497);
  };
  two_files(0, 1, L"Base-Statics", 3, 0, L"statics0", L"staidx0", 1);
  two_files(0, 2, L"Patched-Statics", 3, 72, L"statics0", L"staidx0", 3);
  one_file(1, 6, L"Base-Map", 0, 7);
  one_file(1, 7, L"Patched-Map", 56, 8);
  two_files(2, 9, L"Base Multi", 3, 0, L"multi.mul", L"multi.idx", 10);
  two_files(2, 10, L"Patched Multi", 3, 72, L"multi.mul", L"multi.idx", 12);
  one_file(3, 11, L"Base-Verdata", 0, 14);
  one_file(3, 12, L"Patched-Verdata", 56, 15);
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
      if (within(hwnd(), to)) store(*entry);
    };
    if (!f.usual_file().empty()) {
      hooks.context_menu = [this, entry](POINT at) { field_menu(*entry, at); };
    }
    hook_edit(edit_hwnd, std::move(hooks));
  }
  tab_chain_ = {item(kEditBase + 5), item(kCreateFilesId), item(kOptionsId), notebook_};
  for (int n : {1, 2, 3, 4, 7, 8, 10, 11, 12, 13, 14, 15})
    tab_chain_.push_back(item(kEditBase + n));
  show_page(0);
  last_focus_ = item(kEditBase + 5);
}

void MainWindow::layout_changed() {
  if (notebook_ == nullptr) return;
  // The pages start where the notebook's display area does, at this DPI.
  RECT area{0, 0, scale(529), scale(169)};
  TabCtrl_AdjustRect(notebook_, FALSE, &area);
  set_page_origin({area.left, area.top});
}

void MainWindow::show_page(int page) {
  for (int i = 0; i < 4; ++i) {
    for (HWND control : pages_[static_cast<std::size_t>(i)]) {
      ShowWindow(control, i == page ? SW_SHOWNA : SW_HIDE);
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

void MainWindow::fill_fields() {
  guarded(hwnd(), [this] {
    const desk::FieldTexts stored = desk::stored_field_texts(*settings_);
    for (const desk::MainField& f : desk::main_fields()) {
      SetWindowTextW(field(f), widen(stored[f.index]).c_str());
    }
  });
}

void MainWindow::store(const desk::MainField& f) {
  guarded(hwnd(), [&] { desk::store_field(*settings_, f, window_text_utf8(field(f))); });
}

void MainWindow::enter_path(const desk::MainField& f, const std::string& path) {
  SetWindowTextW(field(f), widen(path).c_str());
  store(f);
}

desk::FieldTexts MainWindow::field_texts() const {
  desk::FieldTexts texts;
  for (const desk::MainField& f : desk::main_fields()) texts[f.index] = window_text_utf8(field(f));
  return texts;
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
    case kBrowseCommand: {
      const std::string current = window_text_utf8(edit);
      const std::string start = desk::browse_start_folder(current, working_dir_);
      const std::string name(common::file_name_of(current));
      const std::string chosen =
          choose_file(hwnd(), FileChoice::Open, "Browse", start, name,
                      L"Client files (*.mul;*.idx)\0*.mul;*.idx\0All files (*.*)\0*.*\0");
      if (!chosen.empty()) enter_path(f, chosen);
      break;
    }
    default:
      break;
  }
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
  auto hit = [&](HWND control) {
    if (!IsWindowVisible(control)) return false;
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return PtInRect(&r, at) != FALSE;
  };
  // A file dropped on a path field: the first dropped path that names a file.
  for (const desk::MainField& f : desk::main_fields()) {
    if (f.usual_file().empty() || !hit(field(f))) continue;
    for (const std::string& path : paths) {
      if (common::file_exists(path)) {
        enter_path(f, path);
        return;
      }
    }
    return;
  }
  // A folder dropped on a group: each field gets the file of its usual name found there.
  for (int number : {1, 2, 6, 7, 9, 10, 11, 12}) {
    if (!hit(item(kGroupBase + number))) continue;
    const std::string group = "GroupBox" + std::to_string(number);
    for (const std::string& path : paths) {
      if (common::path_kind(path) != common::PathKind::Directory) continue;
      for (const desk::DroppedFile& file : desk::folder_drop(group, path)) {
        enter_path(*file.field, file.path);
      }
      return;
    }
    return;
  }
}

void MainWindow::create_files() {
  guarded(hwnd(), [this] {
    desk::create_files(
        [this] { return desk::run_request(*settings_, working_dir_, field_texts()); }, run_show_);
  });
  drop_queued_input(hwnd());
}

void MainWindow::open_options() {
  if (options_ == nullptr) return;
  options_->run_modal(hwnd(), log_ != nullptr ? log_->hwnd() : nullptr);
  // Back from the dialog this window is the active one again: it reloads its fields.
  SetActiveWindow(hwnd());
}

void MainWindow::run_log_action(desk::LogAction action) {
  switch (action) {
    case desk::LogAction::VerifyPatch:
      verify_patch();
      break;
    case desk::LogAction::ShowChanges:
      show_changes();
      break;
    case desk::LogAction::SavePicture:
      save_picture();
      break;
    case desk::LogAction::PackRelease:
      pack_release();
      break;
    case desk::LogAction::CheckUpload:
      check_upload();
      break;
    default:
      break;
  }
}

void MainWindow::pack_release() {
  HWND owner = log_ != nullptr ? log_->hwnd() : hwnd();
  guarded(owner, [this] {
    check::PackResult result;
    {
      WaitCursor wait;
      result = check::pack_release(desk::stored_request(*settings_, working_dir_));
    }
    if (log_ == nullptr) return;
    for (const std::string& line : check::report_lines(result.verify)) log_->append(line);
    for (const std::string& line : check::pack_lines(result)) log_->append(line);
  });
}

void MainWindow::check_upload() {
  HWND owner = log_ != nullptr ? log_->hwnd() : hwnd();
  guarded(owner, [this] {
    std::vector<std::string> lines;
    {
      WaitCursor wait;
      lines = desk::check_upload_lines(desk::stored_request(*settings_, working_dir_));
    }
    if (log_ == nullptr) return;
    for (const std::string& line : lines) log_->append(line);
  });
}

void MainWindow::verify_patch() {
  HWND owner = log_ != nullptr ? log_->hwnd() : hwnd();
  guarded(owner, [this] {
    std::vector<std::string> lines;
    {
      WaitCursor wait;
      lines = desk::verify_lines(desk::stored_request(*settings_, working_dir_));
    }
    if (log_ == nullptr) return;
    for (const std::string& line : lines) log_->append(line);
  });
}

void MainWindow::show_changes() {
  HWND owner = log_ != nullptr ? log_->hwnd() : hwnd();
  guarded(owner, [this] {
    desk::ChangesPicture picture;
    {
      WaitCursor wait;
      picture =
          desk::changes_picture(desk::stored_request(*settings_, working_dir_), desk::kWindowScale);
    }
    if (!changes_) {
      changes_ = std::make_unique<ChangesWindow>();
      changes_->set_save_picture([this] { save_picture(); });
    }
    changes_->set_picture(std::move(picture), desk::kWindowScale);
    changes_->show();
  });
}

void MainWindow::save_picture() {
  HWND owner = GetActiveWindow();
  if (owner == nullptr) owner = hwnd();
  const std::string path =
      choose_file(owner, FileChoice::Save, "Save picture\u2026", working_dir_,
                  desk::kPictureFileName, L"PNG pictures (*.png)\0*.png\0", L"png");
  if (path.empty()) return;
  guarded(owner, [&] {
    WaitCursor wait;
    desk::save_changes_picture(desk::stored_request(*settings_, working_dir_), path);
  });
}

void MainWindow::set_run_enabled(bool enabled) {
  EnableWindow(item(kCreateFilesId), enabled ? TRUE : FALSE);
}

void MainWindow::show_log() {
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

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == kCreateFilesId) {
        create_files();
        return 0;
      }
      if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == kOptionsId) {
        open_options();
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
      if (wparam < menu.size()) {
        if (log_ != nullptr) log_->run_action(menu[wparam].action);
      }
      return 0;
    }
    case WM_ACTIVATEAPP:
      if (wparam != FALSE) activated_from_elsewhere() = true;
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (within(hwnd(), focus)) last_focus_ = focus;
        return 0;
      }
      // Activation among the program's own windows (and the first one) fills the fields.
      if (!activated_ || !activated_from_elsewhere()) fill_fields();
      activated_ = true;
      activated_from_elsewhere() = false;
      if (last_focus_ != nullptr && IsWindowVisible(last_focus_) && IsWindowEnabled(last_focus_)) {
        SetFocus(last_focus_);
      } else {
        SetFocus(item(kEditBase + 5));
      }
      return 0;
    case WM_DROPFILES:
      dropped(reinterpret_cast<HANDLE>(wparam));
      return 0;
    case WM_CLOSE:
      // Closing stores the field that has the focus, as leaving it would.
      if (const desk::MainField* f = field_of(GetFocus())) store(*f);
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
