// The console on Windows.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <array>
#include <cstdio>

#include "cli/console.h"
#include "common/file.h"

namespace tavrinel::cli {
namespace {

// The status that cmd and PowerShell show for a program ended by Ctrl+C.
constexpr UINT kControlCExit = 0xC000013A;

BOOL WINAPI end_at_once(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    // As a kill: no handler of the process runs on, so no half-done step can be taken for done.
    TerminateProcess(GetCurrentProcess(), kControlCExit);
  }
  return FALSE;
}

std::string utf8_of(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

}  // namespace

void set_up_console() {
  common::keep_failed_writes_reported();
  SetConsoleOutputCP(CP_UTF8);
  // The log's bytes as on Linux, lines ending in "\n": no text mode adds a "\r".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleCtrlHandler(end_at_once, TRUE);
}

bool stderr_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool console_is_own() {
  std::array<DWORD, 2> processes{};
  return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

void wait_for_enter() {
  int c = 0;
  while ((c = std::getchar()) != '\n' && c != EOF) {
  }
}

std::vector<std::string> arguments_utf8(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
  LocalFree(static_cast<HLOCAL>(wide));
  return arguments;
}

}  // namespace tavrinel::cli
