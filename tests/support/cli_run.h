// tavrinel-cli run as a process in a test's folder, with its exit code and both output streams.
// The including test target defines TAVRINEL_CLI_PATH.
//   Result r = cli(dir, "run");   // r.code, r.out, r.err
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/start_retried.h"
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
  // Wine on a busy machine now and then fails to start a process that is there: cmd itself, which
  // then makes no output file, or the program, which cmd reports with 9009 (a code tavrinel-cli
  // never ends with). Either start is tried again.
  const std::string out = dir.file(".out");
  constexpr int kNotStarted = 9009;
  start_retried("tavrinel-cli through cmd", [&]() -> unsigned long {
    std::remove(out.c_str());
    r.code = std::system(command.c_str());
    std::FILE* made = std::fopen(out.c_str(), "rb");
    if (made == nullptr) return r.code == 0 ? kNotStarted : static_cast<unsigned long>(r.code);
    std::fclose(made);
    return r.code == kNotStarted ? kNotStarted : 0;
  });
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
