// tavrinel-cli run as a process in a test's folder, with its exit code and both output streams.
// The including test target defines TAVRINEL_CLI_PATH.
//   Result r = cli(dir, "run");   // r.code, r.out, r.err
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace tavrinel::test {

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// prelude: shell commands run first in the same shell, such as a ulimit (POSIX only).
inline Result cli(const TempDir& dir, const std::string& args, const std::string& prelude = "") {
  Result r;
#ifdef _WIN32
  // cmd takes the outer pair of quotes off a command line that begins with one.
  (void)prelude;
  std::string command = "\"cd /d \"" + dir.path() + "\" && \"" TAVRINEL_CLI_PATH "\" " + args +
                        " >\"" + dir.file(".out") + "\" 2>\"" + dir.file(".err") + "\" <NUL\"";
  // cmd ends with 9009 when it could not start the program. Wine on a busy machine now and then
  // fails to start a process that is there; tavrinel-cli itself never ends with 9009.
  constexpr int kNotStarted = 9009;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    r.code = std::system(command.c_str());
    if (r.code != kNotStarted) break;
    std::fprintf(stderr, "cmd could not start tavrinel-cli (attempt %d of 3)\n", attempt);
    Sleep(200);
  }
#else
  std::string command = "cd '" + dir.path() + "' && " + prelude + " '" TAVRINEL_CLI_PATH "' " +
                        args + " >'" + dir.file(".out") + "' 2>'" + dir.file(".err") +
                        "' </dev/null";
  int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  r.out = read_file(dir.file(".out"));
  r.err = read_file(dir.file(".err"));
  return r;
}

}  // namespace tavrinel::test
