#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tavrinel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A folder of a random name that no other test has: create_directory is false for one that
  // exists already.
  std::random_device random;
  std::string pattern;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) throw std::runtime_error("cannot create a temporary folder");
    pattern = (fs::temp_directory_path() / ("tavrinel-test-" + std::to_string(random()))).string();
    if (fs::create_directory(pattern)) break;
  }
  path_ = pattern + "/";
  previous_cwd_ = fs::current_path().string();
  fs::current_path(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::current_path(previous_cwd_, ec);
  // Restore write permission that a test took away, so the folder can go.
  // Stepped with error codes: a destructor must not throw, also where a path is too long for
  // the library.
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& content) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::string s = read_file(path);
  return {s.begin(), s.end()};
}

bool exists(const std::string& path) { return fs::exists(path); }

}  // namespace tavrinel::test
