// Fuzz target: verify over hostile patch files and inputs of every kind (records out of order,
// lengths that point anywhere, truncations, descriptors with any sums). It reports and never
// crashes, reads outside its buffers (AddressSanitizer watches) or takes memory that a length
// field asks for; its last line is the verdict.
#include <cstdint>
#include <cstdlib>

#include "check/verify.h"
#include "fuzz_files.h"
#include "fuzz_input.h"

using namespace tavrinel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* names[] = {
      "bm", "pm", "f_map0.pch",    "bi",   "bd", "pi", "pd", "f_staidx0.pch", "f_statics0.pch",
      "bv", "pv", "f_verdata.pch", "f.ini"};
  constexpr std::size_t kParts = sizeof names / sizeof names[0];
  const auto parts = fuzz::split_parts(data, size, kParts);
  const std::string dir = fuzz::scratch_folder();
  for (std::size_t i = 0; i < kParts; ++i) fuzz::put(dir + names[i], parts[i]);

  patch::RunRequest request;
  request.working_dir = dir;
  request.shard_name = dir + "f";  // the patch files beside the inputs
  request.patch_map = request.patch_statics = request.patch_verdata = true;
  request.base_map = dir + "bm";
  request.patched_map = dir + "pm";
  request.base_staidx = dir + "bi";
  request.base_statics = dir + "bd";
  request.patched_staidx = dir + "pi";
  request.patched_statics = dir + "pd";
  request.base_verdata = dir + "bv";
  request.patched_verdata = dir + "pv";
  // The descriptor is working_dir + shard name + ".ini": here the part named f.ini.
  request.working_dir = "";
  const check::VerifyReport report = check::verify_run(request);
  const auto lines = check::report_lines(report);
  if (lines.empty() || !lines.back().starts_with("verify: ")) std::abort();
  if (report.ok() != lines.back().starts_with("verify: OK")) std::abort();
  return 0;
}
