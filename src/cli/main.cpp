/*
 * Prepares the console and the arguments for run_cli and returns its result as the exit code. A
 * start without arguments in a console of its own prints a short guide instead and returns 0. In
 * such a console both paths wait for Enter before returning, so that the text can be read.
 */
#include <cstdio>
#include <vector>

#include "cli/cli_app.h"
#include "cli/console.h"

namespace {

// Shown in a console of its own, where a double click in Explorer opens one that would close
// before anything could be read.
constexpr const char* kDoubleClicked =
    "tavrinel-cli writes the patch files for a shard's client data files. It is a\n"
    "command-line program: open a command prompt (cmd), change to the folder that holds\n"
    "your tavrinel.ini and the data files, and run for example\n"
    "\n"
    "  tavrinel-cli run       make the patch files\n"
    "  tavrinel-cli verify    check them\n"
    "  tavrinel-cli pack      pack the release for upload\n"
    "  tavrinel-cli --help    every command\n"
    "\n"
    "README.txt beside tavrinel-cli.exe explains each step.\n";

}  // namespace

int main(int argc, char** argv) {
  tavrinel::cli::set_up_console();
  const bool own_console = tavrinel::cli::console_is_own();
  if (own_console && argc <= 1) {
    std::fputs(kDoubleClicked, stdout);
    std::fputs("\nPress Enter to close this window.", stdout);
    std::fflush(stdout);
    tavrinel::cli::wait_for_enter();
    return 0;
  }
  std::vector<std::string> arguments = tavrinel::cli::arguments_utf8(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  // The pointers lead into the strings of arguments, which must stay alive and unresized until
  // run_cli returns. The closing nullptr mirrors argv[argc] and is not counted: two arguments give
  // three pointers.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int code = tavrinel::cli::run_cli(static_cast<int>(arguments.size()), pointers.data());
  if (own_console) {
    std::fputs("\nPress Enter to close this window.", stdout);
    std::fflush(stdout);
    tavrinel::cli::wait_for_enter();
  }
  return code;
}
