// The id of a process that has run and ended, so that no process runs under it now: the owner
// of a temporary file that a killed run left behind.
//   write_file(dir.file(".tavrinel-tmp-" + std::to_string(ended_process_id()) + "-x"), "torn");
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>

#include "support/start_retried.h"

namespace tavrinel::test {

inline std::uint64_t ended_process_id() {
#ifdef _WIN32
  char command[] = "cmd.exe /c exit 0";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!start_retried("cmd.exe", [&] {
        return CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &startup, &info) != 0
                   ? 0
                   : GetLastError();
      })) {
    throw std::runtime_error("cannot start cmd.exe");
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
#else
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return static_cast<std::uint64_t>(pid);
#endif
}

// The test's own process id, as the output layer names its temporary files.
inline std::uint64_t own_process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<std::uint64_t>(::getpid());
#endif
}

}  // namespace tavrinel::test
