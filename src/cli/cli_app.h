// The command-line front end as a function, so that tests can run it in-process.
//   int code = run_cli(argc, argv);
#pragma once

namespace tavrinel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInputMissing = 3;

int run_cli(int argc, char** argv);

}  // namespace tavrinel::cli
