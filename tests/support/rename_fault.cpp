// Preloaded into a program under test: the Nth call of rename() (TAVRINEL_FAULT_AT_RENAME=N)
// kills the process with SIGKILL, or with TAVRINEL_FAULT_MODE=eio fails with EIO, so that a test
// can stop a command at each of its renames in turn. Every other call goes through.
#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  static int calls = 0;
  const char* at = std::getenv("TAVRINEL_FAULT_AT_RENAME");
  if (at != nullptr && ++calls == std::atoi(at)) {
    const char* mode = std::getenv("TAVRINEL_FAULT_MODE");
    if (mode != nullptr && std::strcmp(mode, "eio") == 0) {
      errno = EIO;
      return -1;
    }
    std::raise(SIGKILL);
  }
  using Rename = int (*)(const char*, const char*);
  static auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
