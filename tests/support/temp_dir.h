// A fresh folder per test, entered as the current directory for the test's length, with small
// helpers to write and read whole files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in "/".
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
  std::string previous_cwd_;
};

void write_file(const std::string& path, std::string_view content);
void write_file(const std::string& path, const std::vector<std::uint8_t>& content);
std::string read_file(const std::string& path);
std::vector<std::uint8_t> read_bytes(const std::string& path);
bool exists(const std::string& path);

}  // namespace tavrinel::test
