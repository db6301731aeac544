// tavrinel.exe driven through the Win32 API as a person would use it: its windows found by
// class and caption, its controls by id; the tests click into fields, type, move the focus,
// click buttons and read what the windows show. Each test starts the program in a folder of
// its own; a real X server (Xvfb) under wine gives it real windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/code_page.h"
#include "desk/behaviour_table.h"
#include "desk/fields.h"
#include "desk/log_model.h"
#include "support/http_server.h"
#include "support/notepad_files.h"
#include "support/start_retried.h"
#include "support/temp_dir.h"
#include "win32/control_ids.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr auto kPatience = std::chrono::seconds(30);

// Waits until ready() holds; false when it did not in time.
bool wait_until(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring text_of(HWND control) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 10000, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_BLOCK, 10000, &got);
  text.resize(got);
  return text;
}

std::string utf8_of(HWND control) { return narrow(text_of(control)); }

// The message of a message box: its static control that holds text.
std::string message_of(HWND box) {
  std::string message;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (lstrcmpiW(name, L"Static") != 0) continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
    const std::string text = utf8_of(child);
    if (!text.empty()) message = text;
  }
  return message;
}

// Runs a program to its end, its output (stdout) kept; the exit status returned.
int run_program(const std::string& command, const std::string& folder, std::string* output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = widen(command);
  const std::wstring dir = widen(folder);
  if (!test::start_retried(command, [&] {
        return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                              &si, &pi) != 0
                   ? 0
                   : GetLastError();
      })) {
    ADD_FAILURE() << "cannot start " << command;
    return -1;
  }
  CloseHandle(write_end);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    out.append(buffer, got);
  CloseHandle(read_end);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  if (output != nullptr) *output = out;
  return static_cast<int>(status);
}

std::string cli(const std::string& arguments, const std::string& folder,
                std::string* output = nullptr) {
  std::string out;
  const int status = run_program("\"" TAVRINEL_CLI_PATH "\" " + arguments, folder, &out);
  if (output != nullptr) *output = out;
  EXPECT_EQ(status, 0) << arguments << "\n" << out;
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Wine makes real windows only with an X display (scripts/windows gives the run one).
bool has_display() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }
#define REQUIRE_DISPLAY() \
  if (!has_display()) GTEST_SKIP() << "no X display for wine"

// tavrinel.exe started in a folder, with its three windows found.
class Desktop {
 public:
  explicit Desktop(const std::string& folder) {
    if (!has_display()) return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = L"\"" + widen(TAVRINEL_DESK_PATH) + L"\"";
    const std::wstring dir = widen(folder);
    if (!test::start_retried("tavrinel.exe", [&] {
          return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                dir.c_str(), &si, &pi_) != 0
                     ? 0
                     : GetLastError();
        })) {
      ADD_FAILURE() << "cannot start tavrinel.exe";
      return;
    }
    WaitForInputIdle(pi_.hProcess, 30000);
    const std::wstring caption = L"Tavrinel V2.00.00 Final";
    wait_until([&] {
      main = FindWindowW(kMainClass, caption.c_str());
      return main != nullptr && IsWindowVisible(main);
    });
    options = FindWindowW(kOptionsClass, L"Options");
    log = FindWindowW(kLogClass, L" ");
    settle();
  }
  ~Desktop() {
    if (pi_.hProcess == nullptr) return;
    if (main != nullptr) PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi_.hProcess, 15000) != WAIT_OBJECT_0)
      TerminateProcess(pi_.hProcess, 9);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool running() const { return main != nullptr; }
  HWND field(int number) const { return GetDlgItem(main, kEditBase + number); }
  HWND option(int number) const { return GetDlgItem(options, kOptionEditBase + number); }
  HWND check_box(int number) const { return GetDlgItem(options, kCheckBoxBase + number); }
  HWND memo() const { return GetDlgItem(log, kMemoId); }

  // Lets the program handle what was posted to it so far.
  void settle() const {
    for (int i = 0; i < 3; ++i) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 60000, &ignored);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  // A click into a control: it takes the focus, the control that had it loses it.
  void click(HWND control) const {
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    settle();
  }
  // A button pressed; the call returns once its handler has (a run included).
  void press(HWND button) const {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_BLOCK, 120000, &ignored);
    settle();
  }
  // A button pressed without waiting: its handler may open a modal window.
  void press_later(HWND button) const { PostMessageW(button, BM_CLICK, 0, 0); }
  // Typing at the end of the field's text.
  void type(HWND control, const std::string& text) const {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(control, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF, SMTO_BLOCK, 10000, &ignored);
    for (const wchar_t c : widen(text)) {
      SendMessageTimeoutW(control, WM_CHAR, c, 1, SMTO_BLOCK, 10000, &ignored);
    }
  }
  void key(HWND control, WPARAM virtual_key) const {
    PostMessageW(control, WM_KEYDOWN, virtual_key, 1);
    PostMessageW(control, WM_KEYUP, virtual_key, 0xC0000001);
    settle();
  }
  // Empties a field as select-all and Delete would.
  void clear(HWND control) const {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(control, EM_SETSEL, 0, -1, SMTO_BLOCK, 10000, &ignored);
    SendMessageTimeoutW(control, WM_CHAR, VK_BACK, 1, SMTO_BLOCK, 10000, &ignored);
  }
  // The error box ("Tavrinel", an error icon, OK) of the program, once it shows.
  HWND error_box() const {
    HWND box = nullptr;
    wait_until([&] {
      box = FindWindowW(L"#32770", L"Tavrinel");
      return box != nullptr && IsWindowVisible(box);
    });
    return box;
  }
  // Chooses an entry of the log window's menu; with a dialog to answer, it is posted.
  void run_log_entry(std::string_view text, bool posted = false) const {
    const auto entries = desk::log_menu();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].text != text) continue;
      if (posted) {
        PostMessageW(main, kLogActionMessage, i, 0);
      } else {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(main, kLogActionMessage, i, 0, SMTO_BLOCK, 60000, &ignored);
      }
    }
    if (!posted) wait_for_checks();
  }
  // Waits until no check runs beside the window thread.
  void wait_for_checks() const {
    wait_until([&] {
      DWORD_PTR busy = 1;
      SendMessageTimeoutW(main, kBusyMessage, 0, 0, SMTO_BLOCK, 10000, &busy);
      return busy == 0;
    });
    settle();
  }

  HWND main = nullptr, options = nullptr, log = nullptr;

 private:
  PROCESS_INFORMATION pi_{};
};

std::string settings_of(const TempDir& dir) {
  return test::exists(dir.file("tavrinel.ini")) ? read_file(dir.file("tavrinel.ini")) : "";
}
bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Desktop, FieldsAreStoredWhenLeftAndReloadedOnActivation) {
  REQUIRE_DISPLAY();
  TempDir dir;
  Desktop desk(dir.path());
  ASSERT_TRUE(desk.running());
  // A first start fills every field from a settings file that is not there: the version too.
  EXPECT_EQ(text_of(desk.field(5)), L"");
  EXPECT_FALSE(test::exists(dir.file("tavrinel.ini")));

  desk.click(desk.field(1));
  desk.type(desk.field(1), "C:\\client\\statics0.mul");
  // The focus came from Version, which was stored on leaving it; Edit1 is not stored yet.
  EXPECT_EQ(settings_of(dir), "[Custom]\nVersion=\n");
  desk.click(desk.field(2));  // leaving it stores it
  EXPECT_TRUE(holds(settings_of(dir), "OStatics=C:\\client\\statics0.mul")) << settings_of(dir);
  desk.type(desk.field(2), "\xc3\xa9\\staidx0.mul");  // UTF-16 all the way: é
  desk.key(desk.field(2), VK_TAB);                    // Tab moves on along the tab order
  EXPECT_TRUE(holds(settings_of(dir), "OStaidx=\xc3\xa9\\staidx0.mul")) << settings_of(dir);

  // Changed behind its back, the file is shown again when the window is activated: here on
  // coming back from the Options dialog.
  write_file(dir.file("tavrinel.ini"),
             "[Custom]\nPStaidx=\\\\server\\share\\staidx0.mul\nVersion=7\n");
  desk.press_later(GetDlgItem(desk.main, kOptionsId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) != FALSE; }));
  desk.press(GetDlgItem(desk.options, kOkId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) == FALSE; }));
  desk.settle();
  EXPECT_EQ(utf8_of(desk.field(4)), "\\\\server\\share\\staidx0.mul");
  EXPECT_EQ(utf8_of(desk.field(5)), "7");
  EXPECT_EQ(utf8_of(desk.field(1)), "");

  // Closing the window stores the field being typed in.
  desk.click(desk.field(5));
  desk.type(desk.field(5), "2a");
  PostMessageW(desk.main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_until([&] { return IsWindow(desk.main) == FALSE; }));
  EXPECT_TRUE(holds(settings_of(dir), "Version=72a")) << settings_of(dir);
}

TEST(Desktop, OptionsConvertVersionsAndStoreSwitchesAtOnce) {
  REQUIRE_DISPLAY();
  TempDir dir;
  write_file(dir.file("tavrinel.ini"), "[Custom]\nLVersion=0x10\nPatchMap=5\nShardname=Isle\n");
  Desktop desk(dir.path());
  ASSERT_TRUE(desk.running());
  desk.press_later(GetDlgItem(desk.main, kOptionsId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) != FALSE; }));
  desk.settle();
  // Opening rewrites what it shows in another form; the main window takes no input meanwhile.
  EXPECT_EQ(utf8_of(desk.option(9)), "16");
  EXPECT_EQ(utf8_of(desk.option(7)), "1");
  EXPECT_EQ(utf8_of(desk.option(1)), "Isle");
  EXPECT_EQ(SendMessageW(desk.check_box(3), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(holds(settings_of(dir), "LVersion=16")) << settings_of(dir);
  EXPECT_TRUE(holds(settings_of(dir), "PatchMap=1")) << settings_of(dir);
  EXPECT_FALSE(holds(settings_of(dir), "BaseLVersion"));
  EXPECT_FALSE(IsWindowEnabled(desk.main));

  // Version fields store on every keystroke: 1, then 12, then 0 for 12a.
  desk.click(desk.option(7));
  desk.clear(desk.option(7));
  EXPECT_TRUE(holds(settings_of(dir), "BaseLVersion=0")) << settings_of(dir);
  const std::pair<const char*, const char*> keystrokes[] = {
      {"1", "BaseLVersion=1\n"}, {"2", "BaseLVersion=12\n"}, {"a", "BaseLVersion=0\n"}};
  for (const auto& [key, stored] : keystrokes) {
    desk.type(desk.option(7), key);
    EXPECT_TRUE(holds(settings_of(dir), stored)) << key << "\n" << settings_of(dir);
  }
  EXPECT_EQ(utf8_of(desk.option(7)), "12a");
  // A switch stores each change of state.
  desk.press(desk.check_box(2));
  EXPECT_TRUE(holds(settings_of(dir), "PatchStatics=1")) << settings_of(dir);
  desk.press(desk.check_box(2));
  EXPECT_TRUE(holds(settings_of(dir), "PatchStatics=0")) << settings_of(dir);
  // Esc does not close the dialog; "&OK" does, storing the name being typed first.
  desk.click(desk.option(1));
  desk.type(desk.option(1), "Moor");
  desk.key(desk.option(1), VK_ESCAPE);
  EXPECT_TRUE(IsWindowVisible(desk.options));
  desk.press(GetDlgItem(desk.options, kOkId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) == FALSE; }));
  EXPECT_TRUE(holds(settings_of(dir), "Shardname=IsleMoor")) << settings_of(dir);
  EXPECT_TRUE(IsWindowEnabled(desk.main));
}

TEST(Desktop, CheckUploadLogsWhatTheCliPrints) {
  REQUIRE_DISPLAY();
  TempDir dir;
  const std::string world = dir.file("world"), site = dir.file("site/");
  fs::create_directory(site);
  HttpServer server(site);
  cli("sample \"" + world + "\" --small --seed 5", dir.path());
  // The release's URLs on the test server.
  std::string settings = read_file(world + "/tavrinel.ini");
  for (std::size_t at; (at = settings.find("https://example.org/patches/")) != std::string::npos;) {
    settings.replace(at, 28, server.url(""));
  }
  test::write_file(world + "/tavrinel.ini", settings);
  cli("run", world);
  cli("pack", world);
  for (const char* name : {"Sample.inf", "Sample-1.zip", "Sample-base.zip"}) {
    fs::copy_file(world + "/" + name, site + name);
  }
  std::string cli_out;
  cli("check-upload", world, &cli_out);
  EXPECT_EQ(lines_of(cli_out).back(), "check-upload: OK (3 files, 4 kinds)");
  Desktop desk(world);
  ASSERT_TRUE(desk.running());
  desk.run_log_entry("Check upload\u2026");
  EXPECT_EQ(lines_of(utf8_of(desk.memo())), lines_of(cli_out));
}

TEST(Desktop, CreateFilesWritesWhatTheCliWritesAndVerifyPasses) {
  REQUIRE_DISPLAY();
  TempDir dir;
  const std::string world = dir.file("world"), copy = dir.file("copy");
  cli("sample \"" + world + "\" --small --seed 5", dir.path());
  fs::copy(world, copy, fs::copy_options::recursive);
  std::string cli_log;
  cli("run", copy, &cli_log);
  {
    Desktop desk(world);
    ASSERT_TRUE(desk.running());
    desk.press(GetDlgItem(desk.main, kCreateFilesId));
    ASSERT_TRUE(IsWindowVisible(desk.log));
    // The log window holds the run's lines, as the CLI prints them.
    const std::vector<std::string> shown = lines_of(utf8_of(desk.memo()));
    EXPECT_EQ(shown, lines_of(cli_log));
    EXPECT_EQ(shown.back(), "----------------- FINISHED -----------------");
    EXPECT_EQ(SendMessageW(GetDlgItem(desk.main, kGaugeId), kGaugePercentMessage, 0, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(desk.main, kCreateFilesId)));

    // "Verify patch" adds verify's report; its last line is the verdict.
    std::string verify_out;
    cli("verify", copy, &verify_out);
    desk.run_log_entry("Verify patch");
    const std::vector<std::string> after = lines_of(utf8_of(desk.memo()));
    ASSERT_GT(after.size(), shown.size());
    EXPECT_EQ(after.back(), lines_of(verify_out).back());
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(shown.size()),
                                       after.end()),
              lines_of(verify_out));
  }
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(copy)) {
    const std::string name = entry.path().filename().string();
    if (name == "tavrinel.ini" || !entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".pch" && extension != ".ini" && extension != ".inf") continue;
    EXPECT_EQ(read_file(world + "/" + name), read_file(entry.path().string())) << name;
    ++compared;
  }
  EXPECT_GE(compared, 8);
}

TEST(Desktop, AFailingRunShowsTheErrorBoxAndEnablesTheButtonAgain) {
  REQUIRE_DISPLAY();
  TempDir dir;
  write_file(dir.file("base.mul"), std::string(196 * 4, 'b'));
  write_file(dir.file("patched.mul"), std::string(196 * 4, 'p'));
  const std::string base = dir.file("base.mul");
  write_file(dir.file("tavrinel.ini"), "[Custom]\nShardname=s\nPatchMap=1\nOMap=" + base +
                                           "\nPMap=" + dir.file("patched.mul") + "\n");
  // Another program holds the base map without sharing it.
  HANDLE held =
      CreateFileW(widen(base).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Desktop desk(dir.path());
  ASSERT_TRUE(desk.running());
  desk.press_later(GetDlgItem(desk.main, kCreateFilesId));
  HWND box = desk.error_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(message_of(box), "Cannot open file " + base + ".");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(wait_until([&] { return IsWindow(box) == FALSE; }));
  CloseHandle(held);
  desk.settle();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(desk.main, kCreateFilesId)));
  const std::vector<std::string> shown = lines_of(utf8_of(desk.memo()));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back(), "----------------- FINISHED -----------------");
}

// The system DPI that programs started from now on take (wine reads it at a program's start).
void set_system_dpi(DWORD dpi) {
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                  sizeof dpi);
}

struct Control {
  HWND hwnd;
  std::string text;
  RECT rect;  // in the window's client coordinates
};
// The window's children of a class, topmost first.
std::vector<Control> children_of(HWND window, const wchar_t* control_class) {
  std::vector<Control> found;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (lstrcmpiW(name, control_class) != 0) continue;
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    found.push_back({child, utf8_of(child), r});
  }
  return found;
}

// Whether a lies above b among their siblings.
bool above(HWND a, HWND b) {
  for (HWND w = GetWindow(b, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV)) {
    if (w == a) return true;
  }
  return false;
}

// The width of text in the programs' font at dpi.
int text_width(const std::string& text, int dpi) {
  HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const std::wstring wide = widen(text);
  SIZE extent{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return extent.cx;
}

// At 96, 144 and 192 DPI the windows open at the design's size scaled (where the screen holds
// them), and every label is as wide as its text in the font of that DPI and lies above a field
// that its text reaches into, so that no label is cut.
TEST(Desktop, WindowsScaleAndLabelsShowTheirWholeTextAtEveryDpi) {
  REQUIRE_DISPLAY();
  for (const int dpi : {96, 144, 192}) {
    set_system_dpi(static_cast<DWORD>(dpi));
    TempDir dir;
    Desktop desk(dir.path());
    ASSERT_TRUE(desk.running()) << dpi;
    RECT client{};
    GetClientRect(desk.main, &client);
    if (MulDiv(531 + 16, dpi, 96) < GetSystemMetrics(SM_CXSCREEN)) {
      EXPECT_EQ(client.right, MulDiv(531, dpi, 96)) << dpi;
      EXPECT_EQ(client.bottom, MulDiv(244, dpi, 96)) << dpi;
    }
    // The labels of every page, shown or not, and the Options dialog's.
    for (HWND window : {desk.main, desk.options}) {
      const std::vector<Control> labels = children_of(window, L"Static");
      EXPECT_FALSE(labels.empty());
      for (const Control& label : labels) {
        EXPECT_GE(label.rect.right - label.rect.left, text_width(label.text, dpi))
            << label.text << " at " << dpi;
        for (const Control& edit : children_of(window, L"Edit")) {
          RECT overlap{};
          if (IntersectRect(&overlap, &label.rect, &edit.rect) == FALSE) continue;
          EXPECT_TRUE(above(label.hwnd, edit.hwnd)) << label.text << " at " << dpi;
          EXPECT_NE(GetWindowLongW(edit.hwnd, GWL_STYLE) & WS_CLIPSIBLINGS, 0)
              << label.text << " at " << dpi;
        }
      }
    }
  }
  set_system_dpi(96);
}

// The first error box after the start, from a run that opened the log window for the first
// time, lies above every window of the program, at every DPI.
TEST(Desktop, TheFirstErrorBoxIsAboveTheNewLogWindow) {
  REQUIRE_DISPLAY();
  for (const int dpi : {96, 144, 192}) {
    set_system_dpi(static_cast<DWORD>(dpi));
    TempDir dir;
    write_file(dir.file("tavrinel.ini"), "[Custom]\nShardname=a:b\n");
    Desktop desk(dir.path());
    ASSERT_TRUE(desk.running());
    desk.press_later(GetDlgItem(desk.main, kCreateFilesId));
    HWND box = desk.error_box();
    ASSERT_NE(box, nullptr) << dpi;
    EXPECT_TRUE(IsWindowVisible(desk.log)) << dpi;
    EXPECT_TRUE(above(box, desk.log)) << dpi;
    EXPECT_TRUE(above(box, desk.main)) << dpi;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_until([&] { return IsWindow(box) == FALSE; }));
  }
  set_system_dpi(96);
}

// Pack release on a world with a large verdata runs beside the window thread: the windows
// answer meanwhile, CreateFiles waits, the gauge moves, and a second Pack release asked for
// meanwhile is not started.
TEST(Desktop, PackRunsBesideTheWindowsAndOnceAtATime) {
  REQUIRE_DISPLAY();
  TempDir dir;
  cli("sample \"" + dir.path() + "world\" --verdata-entries 300000", dir.path());
  cli("run", dir.file("world"));
  for (const int dpi : {96, 144, 192}) {
    set_system_dpi(static_cast<DWORD>(dpi));
    Desktop desk(dir.file("world"));
    ASSERT_TRUE(desk.running());
    desk.run_log_entry("Pack release\u2026", true);
    ASSERT_TRUE(wait_until([&] {
      DWORD_PTR busy = 0;
      SendMessageTimeoutW(desk.main, kBusyMessage, 0, 0, SMTO_BLOCK, 10000, &busy);
      return busy == 1;
    }));
    desk.run_log_entry("Pack release\u2026", true);
    int answered = 0, busy_seen = 0;
    for (;;) {
      // The button is read before the busy state: a check that ends between the two reads has
      // given the button back only once it no longer says it is busy.
      const bool enabled = IsWindowEnabled(GetDlgItem(desk.main, kCreateFilesId)) != FALSE;
      DWORD_PTR busy = 0;
      const auto start = std::chrono::steady_clock::now();
      if (SendMessageTimeoutW(desk.main, kBusyMessage, 0, 0, SMTO_BLOCK, 10000, &busy) != 0 &&
          std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        ++answered;
      }
      if (busy == 0) break;
      ++busy_seen;
      EXPECT_FALSE(enabled) << dpi;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(answered, busy_seen + 1) << dpi;
    desk.wait_for_checks();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(desk.main, kCreateFilesId))) << dpi;
    int verdicts = 0;
    for (const std::string& line : lines_of(utf8_of(desk.memo()))) {
      verdicts += line.starts_with("verify: ") ? 1 : 0;
    }
    EXPECT_EQ(verdicts, 1) << dpi;
    EXPECT_TRUE(test::exists(dir.file("world/Sample-1.zip"))) << dpi;
  }
  set_system_dpi(96);
}

// The system's file dialog of the program, once it shows: answered with a path, or cancelled.
bool answer_file_dialog(const std::wstring& title, const std::string& answer) {
  HWND dialog = nullptr;
  if (!wait_until([&] {
        dialog = FindWindowW(L"#32770", title.c_str());
        return dialog != nullptr && IsWindowVisible(dialog);
      })) {
    ADD_FAILURE() << "no dialog " << narrow(title);
    return false;
  }
  DWORD_PTR ignored = 0;
  if (answer.empty()) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  } else {
    // The file name box: a combo box (cmb13) or an edit field (edt1), whichever shows.
    std::wstring text = widen(answer);
    for (wchar_t& c : text) c = c == L'/' ? L'\\' : c;
    for (const int id : {0x47c, 0x480}) {
      HWND name = GetDlgItem(dialog, id);
      if (name == nullptr) continue;
      SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK,
                          10000, &ignored);
    }
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  }
  const bool closed = wait_until([&] { return IsWindow(dialog) == FALSE; });
  if (!closed) {
    std::string children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[64] = {};
      GetClassNameW(child, name, 64);
      children += narrow(name) + " " + std::to_string(GetDlgCtrlID(child)) + " '" + utf8_of(child) +
                  "'" + (IsWindowVisible(child) ? "" : " hidden") + "\n";
    }
    ADD_FAILURE() << "the dialog stays open; its controls:\n" << children;
  }
  return closed;
}

int field_number(std::string_view control) {
  return std::stoi(std::string(control.substr(control.find_first_of("0123456789"))));
}

// tavrinel.exe worked for the behaviour table.
class WineDriver : public test::DeskDriver {
 public:
  bool start(const std::string& folder) override {
    if (!has_display()) return false;
    desk_ = std::make_unique<Desktop>(folder);
    return desk_->running();
  }
  std::string field(std::string_view control) override {
    return utf8_of(desk_->field(field_number(control)));
  }
  void enter(std::string_view control, const std::string& text) override {
    HWND edit = desk_->field(field_number(control));
    desk_->click(edit);
    collect_boxes();
    desk_->clear(edit);
    desk_->type(edit, text);
    desk_->key(edit, VK_TAB);
    collect_boxes();
  }
  void create_files() override { desk_->press(GetDlgItem(desk_->main, kCreateFilesId)); }
  void press_enter() override {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(desk_->main, nullptr), &info);
    const std::vector<std::string> before = log_lines();
    desk_->key(info.hwndFocus, VK_RETURN);
    // A run ends with its closing line and the button enabled again.
    wait_until([&] {
      const std::vector<std::string> now = log_lines();
      return now != before && !now.empty() &&
             now.back() == "----------------- FINISHED -----------------" &&
             IsWindowEnabled(GetDlgItem(desk_->main, kCreateFilesId)) != FALSE;
    });
    collect_boxes();
  }
  void log_entry(desk::LogAction action, const std::string& answer) override {
    const desk::LogMenuEntry* chosen = nullptr;
    for (const desk::LogMenuEntry& entry : desk::log_menu()) {
      if (entry.action == action) chosen = &entry;
    }
    const bool asks = action == desk::LogAction::SaveLog || action == desk::LogAction::SavePicture;
    desk_->run_log_entry(chosen->text, asks);
    if (asks) {
      answer_file_dialog(action == desk::LogAction::SaveLog ? L"Save log" : L"Save picture\u2026",
                         answer);
      desk_->wait_for_checks();
    }
    collect_boxes();
  }
  void browse(std::string_view control, const std::string& answer) override {
    PostMessageW(desk_->main, kBrowseMessage, desk::main_field(control)->index, 0);
    answer_file_dialog(L"Browse", answer);
    desk_->settle();
    collect_boxes();
  }
  void drop(std::string_view control, const std::vector<std::string>& paths) override {
    std::string data(control);
    for (const std::string& path : paths) data += "\n" + path;
    COPYDATASTRUCT copy{kDropData, static_cast<DWORD>(data.size()), data.data()};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(desk_->main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_BLOCK,
                        30000, &ignored);
    desk_->settle();
    collect_boxes();
  }
  std::vector<std::string> log_lines() override { return lines_of(utf8_of(desk_->memo())); }
  std::vector<std::string> error_boxes() override {
    collect_boxes();
    return std::exchange(boxes_, {});
  }
  std::string changes_title() override {
    HWND window = FindWindowW(kChangesClass, nullptr);
    return window != nullptr && IsWindowVisible(window) ? utf8_of(window) : "";
  }

 private:
  // Closes the error boxes that show, noting their texts.
  void collect_boxes() {
    for (int i = 0; i < 10; ++i) {
      desk_->settle();
      HWND box = FindWindowW(L"#32770", L"Tavrinel");
      if (box == nullptr || !IsWindowVisible(box)) return;
      boxes_.push_back(message_of(box));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      wait_until([&] { return IsWindow(box) == FALSE; });
    }
  }

  std::unique_ptr<Desktop> desk_;
  std::vector<std::string> boxes_;
};

class WineBehaviour : public testing::TestWithParam<test::Behaviour> {};

TEST_P(WineBehaviour, AsTheDesktopProgramsDo) {
  REQUIRE_DISPLAY();
  test::run_behaviour<WineDriver>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Wine, WineBehaviour, testing::ValuesIn(test::desk_behaviours()),
                         test::behaviour_name);

// The rows of the table that a display's scaling could touch, also at 144 and 192 DPI: a
// pasted path's quotes and Enter on the focused button.
TEST(Desktop, QuotesAndEnterHoldAtEveryDpi) {
  REQUIRE_DISPLAY();
  for (const int dpi : {144, 192}) {
    set_system_dpi(static_cast<DWORD>(dpi));
    for (const test::Behaviour& row : test::desk_behaviours()) {
      const std::string name = row.name;
      if (name != "StoresALeftFieldWithoutQuotesAroundThePath" &&
          name != "EnterPressesTheFocusedButton") {
        continue;
      }
      SCOPED_TRACE(name + " at " + std::to_string(dpi));
      test::run_behaviour<WineDriver>(row);
    }
  }
  set_system_dpi(96);
}

// tavrinel.ini as Notepad saves it as "Unicode" and in the ANSI code page: the fields show its
// texts, leaving a field keeps the file's encoding and the bytes of what did not change, and a
// character that the code page lacks is refused with the reason.
TEST(Desktop, SettingsSavedByNotepadShowTheirTextsAndKeepTheirEncoding) {
  REQUIRE_DISPLAY();
  TempDir dir;
  const std::string path = dir.file("tavrinel.ini");
  write_file(path,
             test::utf16le_file(u"[Custom]\r\nVersion=42\r\nOStatics=C:\\M\u00fcller\\s0\r\n"));
  Desktop desk(dir.path());
  ASSERT_TRUE(desk.running());
  EXPECT_EQ(text_of(desk.field(5)), L"42");
  EXPECT_EQ(text_of(desk.field(1)), L"C:\\M\u00fcller\\s0");
  desk.click(desk.field(5));
  desk.type(desk.field(5), "1");
  desk.click(desk.field(1));
  desk.click(desk.field(2));
  EXPECT_EQ(settings_of(dir),
            test::utf16le_file(u"[Custom]\r\nVersion=421\r\nOStatics=C:\\M\u00fcller\\s0\r\n"));

  const common::CodePage* ansi = common::ansi_code_page();
  if (ansi == nullptr) GTEST_SKIP() << "the ANSI code page is UTF-8";
  const std::string saved = "[Custom]\r\nOStatics=C:\\M\xFCller\\s0\r\n";
  write_file(path, saved);
  desk.press_later(GetDlgItem(desk.main, kOptionsId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) != FALSE; }));
  desk.press(GetDlgItem(desk.options, kOkId));
  ASSERT_TRUE(wait_until([&] { return IsWindowVisible(desk.options) == FALSE; }));
  desk.settle();
  EXPECT_EQ(utf8_of(desk.field(1)), "C:\\M" + ansi->to_utf8("\xFC") + "ller\\s0");
  desk.click(desk.field(1));
  desk.click(desk.field(2));
  // Pressing Options stored the field it left, OStaidx; the dialog's OK, its shard name.
  const std::string kept = saved + "OStaidx=\r\nShardname=\r\n";
  EXPECT_EQ(settings_of(dir), kept);

  // U+10348, a letter that no ANSI code page has: refused, the field keeps it, the file its bytes.
  desk.type(desk.field(2), "\xF0\x90\x8D\x88");
  desk.click(desk.field(3));
  HWND box = desk.error_box();
  ASSERT_NE(box, nullptr);
  std::string shown_path = dir.path();
  shown_path.back() = '\\';
  EXPECT_EQ(message_of(box), "Unable to write to " + shown_path + "tavrinel.ini: the file is in " +
                                 ansi->name() +
                                 ", which has no \"\xF0\x90\x8D\x88\"; save it as "
                                 "UTF-8 or Unicode to store this value.");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(wait_until([&] { return IsWindow(box) == FALSE; }));
  desk.settle();
  EXPECT_EQ(utf8_of(desk.field(2)), "\xF0\x90\x8D\x88");
  EXPECT_EQ(settings_of(dir), kept);
}

}  // namespace
}  // namespace tavrinel::win32
