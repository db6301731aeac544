// Fuzz inputs as files: the file layer reads named files, so each part of an input is written to
// a file of its own in one folder per fuzzing process, removed when the process ends.
//   const std::string dir = fuzz::scratch_folder();
//   fuzz::put(dir + "map.pch", parts[1]);
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace tavrinel::fuzz {

inline const std::string& scratch_folder() {
  // Never destroyed, so that the removal at exit still finds its name.
  static const std::string& folder = *[] {
    std::string name = (std::filesystem::temp_directory_path() / "tavrinel-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    auto* kept = new std::string(name + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_folder(), ec);
    });
    return kept;
  }();
  return folder;
}

inline void put(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace tavrinel::fuzz
