// A process start that wine on a busy machine now and then refuses for a program that is there:
// the start is tried up to three times, a fifth of a second apart, and each refusal said on
// stderr. Windows only.
//   if (!start_retried("tavrinel.exe", [&] { return CreateProcessW(...) != 0; })) ...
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
    if (start()) return true;
    std::fprintf(stderr, "cannot start %s (error %lu, attempt %d of %d)\n", what.c_str(),
                 GetLastError(), attempt, kAttempts);
    if (attempt < kAttempts) Sleep(200);
  }
  return false;
}

}  // namespace tavrinel::test
#endif
