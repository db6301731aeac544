/*
 * Makes a new folder with a random number in its name when the object is constructed and deletes
 * it when the object goes. Paths handed out are UTF-8 text built on path_, which is set once the
 * folder exists.
 */
#include "check/scratch_folder.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "common/file.h"

namespace tavrinel::check {
namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  const fs::path system_temp = fs::temp_directory_path(ec);
  if (ec) throw common::FileError("Cannot create file in the system's temporary folder");
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::uniform_int_distribution<std::uint32_t> tail;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = system_temp / ("tavrinel-check-" + std::to_string(tail(random)));
    // For a folder that already exists, create_directory returns false without an error, so
    // another's folder is not taken over and the next number is tried.
    if (fs::create_directory(candidate, ec) && !ec) {
      path_ = utf8_of(candidate) + common::kPathSeparator;
      return;
    }
  }
  throw common::FileError("Cannot create file " + utf8_of(system_temp / "tavrinel-check-*"));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error code overload reports a failed removal without throwing, which a destructor must not
  // do.
  fs::remove_all(common::native_path(path_), ec);
}

std::string ScratchFolder::folder(std::string_view name) const {
  const std::string inner = file(name);
  std::error_code ec;
  fs::create_directory(common::native_path(inner), ec);
  if (ec) throw common::FileError("Cannot create file " + inner);
  return inner + common::kPathSeparator;
}

}  // namespace tavrinel::check
