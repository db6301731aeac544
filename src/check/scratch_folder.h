// A folder of the system's temporary space for one check, removed with everything in it when
// the check ends: the downloads of check-upload and the members of an archive being applied,
// so that nothing of them lands in the release folder.
//   ScratchFolder scratch;                       // "/tmp/tavrinel-check-1234-5f3a9c/"
//   common::OutputFile out(scratch.file("Sample.inf"));
#pragma once

#include <string>
#include <string_view>

namespace tavrinel::check {

class ScratchFolder {
 public:
  // Throws common::FileError "Cannot create file <folder>" when no folder can be made there.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, ending in a separator.
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + std::string(name); }
  // A folder inside this one, made now; its path ends in a separator.
  std::string folder(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace tavrinel::check
