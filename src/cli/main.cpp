#include <vector>

#include "cli/cli_app.h"
#include "cli/console.h"

int main(int argc, char** argv) {
  tavrinel::cli::set_up_console();
  std::vector<std::string> arguments = tavrinel::cli::arguments_utf8(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return tavrinel::cli::run_cli(static_cast<int>(arguments.size()), pointers.data());
}
