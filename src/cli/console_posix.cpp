// The console on POSIX systems.
#include <unistd.h>

#include "cli/console.h"
#include "common/file.h"

namespace tavrinel::cli {

void set_up_console() {
  // A closed pipe or a file size limit must not end a run silently: the write fails instead,
  // and the run reports it ("Unable to write to ...") or carries on, as the case needs.
  common::keep_failed_writes_reported();
}

bool stderr_is_console() { return isatty(STDERR_FILENO) != 0; }

bool console_is_own() { return false; }

void wait_for_enter() {}

std::vector<std::string> arguments_utf8(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace tavrinel::cli
