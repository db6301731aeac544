// Fuzz target: the archive reader on hostile archives, as a download from a server may be one
// (directories that point anywhere, sizes that lie, deflate streams that never end or end
// early). It either gives each member's bytes or refuses with ZipError; it never reads outside
// its buffers (AddressSanitizer watches), and no member gives more bytes than its stated size.
#include <cstdint>
#include <cstdlib>

#include "check/zip_reader.h"
#include "fuzz_files.h"

using namespace tavrinel;

namespace {

// Counts what a member would hold, without holding it.
struct CountingSink : common::ByteSink {
  std::uint64_t bytes = 0;
  void write(common::Bytes data) override { bytes += data.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch_folder() + "a.zip";
  fuzz::put(path, {data, size});
  try {
    common::InputFile file(path);
    check::ZipReader zip(file, "a.zip");
    for (const check::ZipMember& m : zip.members()) {
      CountingSink out;
      try {
        zip.extract(m, out);
        if (out.bytes != m.size) std::abort();
      } catch (const check::ZipError&) {
        if (out.bytes > m.size) std::abort();
      }
    }
  } catch (const check::ZipError&) {
  }
  return 0;
}
