// A process start that wine on a busy machine now and then refuses for a program that is there:
// the start is tried up to three times, a fifth of a second apart, and each refusal said on
// stderr with its reason. start() returns 0 when the process started, else why it did not (a
// Windows error code, or the code of the shell that could not start it). Windows only.
//   if (!start_retried("tavrinel.exe", [&] {
//         return CreateProcessW(...) != 0 ? 0 : GetLastError();
//       })) ...
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <string>

namespace tavrinel::test {

template <class Start>
bool start_retried(const std::string& what, Start start) {
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const unsigned long why = start();
    if (why == 0) return true;
    std::fprintf(stderr, "cannot start %s (%lu, attempt %d of %d)\n", what.c_str(), why, attempt,
                 kAttempts);
    if (attempt < kAttempts) Sleep(200);
  }
  return false;
}

}  // namespace tavrinel::test
#endif
