// Fuzz target: the updater's reference applied to hostile patch files (records out of order,
// lengths that point anywhere, truncations) over small base files. It either applies or refuses
// with ApplyError; it never reads outside its buffers (AddressSanitizer watches), and its memory
// follows the files' sizes, never a length field.
#include <cstdint>
#include <cstdlib>

#include "check/apply.h"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "support/vector_sink.h"

using namespace tavrinel;

namespace {

// The most any result may hold: a full map is the largest thing the patch files can make.
constexpr std::size_t kMostOut = std::size_t{200} << 20;

// Counts what a result would hold, without holding it.
struct CountingSink : common::ByteSink {
  std::size_t bytes = 0;
  void write(common::Bytes data) override { bytes += data.size(); }
};

template <class Apply>
void attempt(Apply&& apply) {
  try {
    apply();
  } catch (const check::ApplyError&) {
  } catch (const common::FileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // base map, map patch, base index, base data, index patch, data patch, base verdata, verdata
  // patch
  const auto parts = fuzz::split_parts(data, size, 8);
  const std::string dir = fuzz::scratch_folder();
  const char* names[] = {"bm", "mp", "bi", "bd", "ip", "dp", "bv", "vp"};
  for (std::size_t i = 0; i < 8; ++i) fuzz::put(dir + names[i], parts[i]);

  CountingSink map_out;
  attempt([&] {
    common::InputFile base(dir + "bm"), patch(dir + "mp");
    check::apply_map_patch(base, patch, map_out);
  });
  if (map_out.bytes > kMostOut && map_out.bytes > parts[0].size()) std::abort();
  test::VectorSink out, data_out;
  attempt([&] {
    common::InputFile bi(dir + "bi"), bd(dir + "bd"), ip(dir + "ip"), dp(dir + "dp");
    check::apply_indexed_patch(bi, bd, ip, dp, out, data_out);
    // The data are the base data and every byte of the data patch, nothing else.
    if (data_out.bytes.size() != parts[3].size() + parts[5].size()) std::abort();
  });
  out.bytes.clear();
  attempt([&] {
    common::InputFile base(dir + "bv"), patch(dir + "vp");
    check::apply_verdata_patch(base, patch, out);
  });
  return 0;
}
