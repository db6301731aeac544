// Windows: every interactive session has its desktop, so there is no display to ask for.
#include <cstdio>

#include "app/display_check.h"

namespace tavrinel::app {

std::optional<std::string> display_problem(int /*argc*/, const char* const* /*argv*/,
                                           const EnvironmentLookup& /*environment*/,
                                           const DisplayProbe& /*x_display_answers*/) {
  return std::nullopt;
}

bool x_display_answers(const char* /*display*/) { return true; }

int report_no_display(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

}  // namespace tavrinel::app
