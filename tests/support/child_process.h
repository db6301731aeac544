// tavrinel-cli as a child process in a test's folder, its standard output thrown away, ended at
// once when the test says (SIGKILL; on Windows TerminateProcess, which is as abrupt) or awaited.
// The including test target defines TAVRINEL_CLI_PATH.
//   ChildProcess run(dir.path(), {"run"});
//   run.kill();                      // wherever it is
//   int code = run.wait();           // its exit code, -1 when it was killed
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/start_retried.h"

namespace tavrinel::test {

class ChildProcess {
 public:
  ChildProcess(const std::string& folder, const std::vector<std::string>& args) {
#ifdef _WIN32
    std::string command = "\"" TAVRINEL_CLI_PATH "\"";
    for (const std::string& arg : args) command += " \"" + arg + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = null;
    PROCESS_INFORMATION info{};
    const bool started = start_retried(command, [&] {
      return CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            folder.c_str(), &startup, &info) != 0
                 ? 0
                 : GetLastError();
    });
    CloseHandle(null);
    if (!started) throw std::runtime_error("cannot start " + command);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
#else
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(TAVRINEL_CLI_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(TAVRINEL_CLI_PATH, argv.data());
      ::_exit(127);
    }
#endif
  }
  ~ChildProcess() {
    kill();
    wait();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void kill() {
#ifdef _WIN32
    if (process_ != nullptr && TerminateProcess(process_, kKilled) != 0) killed_ = true;
#else
    if (pid_ > 0) ::kill(pid_, SIGKILL);
#endif
  }

  // The exit code, or -1 when the process was killed before it ended.
  int wait() {
#ifdef _WIN32
    if (process_ == nullptr) return code_;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    code_ = killed_ && code == kKilled ? -1 : static_cast<int>(code);
#else
    if (pid_ <= 0) return code_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return code_;
  }

 private:
#ifdef _WIN32
  static constexpr UINT kKilled = 0xDEAD;
  HANDLE process_ = nullptr;
  bool killed_ = false;
#else
  pid_t pid_ = -1;
#endif
  int code_ = -1;
};

}  // namespace tavrinel::test
