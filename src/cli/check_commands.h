// The commands that check a finished run in the current directory: apply (the players'
// updater, as a reference), verify, picture (where the world changed) and pack (the release
// archives, once verify holds).
//   int code = verify_command();   // kExitOk when every patch file checks out
#pragma once

#include <string>

namespace tavrinel::cli {

int apply_command(const std::string& dir);
int verify_command();
int pack_command();
int picture_command(const std::string& file, unsigned scale);

}  // namespace tavrinel::cli
