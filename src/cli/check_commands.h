// The commands that check a finished run in the current directory: apply (the players'
// updater, as a reference), verify, picture (where the world changed), pack (the release
// archives, once verify holds) and check-upload (the release as the players download it).
//   int code = verify_command();   // kExitOk when every patch file checks out
#pragma once

#include <string>

namespace tavrinel::cli {

// archive: a data archive whose patch files to apply; empty for the run's own.
int apply_command(const std::string& dir, const std::string& archive);
int check_upload_command(unsigned timeout_seconds);
int verify_command();
int pack_command();
int picture_command(const std::string& file, unsigned scale);

}  // namespace tavrinel::cli
