#include <csignal>

#include "cli/cli_app.h"

int main(int argc, char** argv) {
  // A closed pipe or a file size limit must not end a run silently: the write fails instead,
  // and the run reports it ("Unable to write to ...") or carries on, as the case needs.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return tavrinel::cli::run_cli(argc, argv);
}
