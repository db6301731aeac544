// Writes the seed corpora of the fuzz targets from a sample world (tavrinel-cli sample
// --small): make_fuzz_seeds WORLD CORPUS_DIR. Each seed is a few files of the world packed as
// the target reads them.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() && !in) throw std::runtime_error("cannot read " + path.string());
  return bytes.substr(0, limit);
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_fuzz_seeds WORLD CORPUS_DIR\n";
    return 2;
  }
  const fs::path world = argv[1], corpus = argv[2];
  using tavrinel::fuzz::pack_parts;
  const std::string ini = read(world / "tavrinel.ini", 1 << 16);
  write(corpus / "ini_text" / "tavrinel.ini", pack_parts({"Custom", ini}));
  write(corpus / "ini_text" / "bom_cr", pack_parts({"AutoUpdate", "\xEF\xBB\xBF[Custom]\rA=1\r"}));
  // The first entries of each index with the start of its data file: enough blocks to meet
  // every kind of change the sample makes.
  for (const auto& [index, data] :
       {std::pair{"staidx0.mul", "statics0.mul"}, std::pair{"multi.idx", "multi.mul"}}) {
    write(corpus / "index_compare" / index,
          pack_parts(
              {read(world / "base" / index, 12 * 256), read(world / "patched" / index, 12 * 256),
               read(world / "base" / data, 1 << 14), read(world / "patched" / data, 1 << 14)}));
  }
  write(corpus / "verdata_compare" / "verdata",
        pack_parts({read(world / "base" / "verdata.mul", 1 << 15),
                    read(world / "patched" / "verdata.mul", 1 << 15)}));
  // The patch files of the world's run (the fuzz script runs it) with the start of their inputs.
  const fs::path base = world / "base", patched = world / "patched";
  write(
      corpus / "apply" / "sample",
      pack_parts({read(base / "map0.mul", 196 * 64), read(world / "Sample_map0.pch", 200 * 8),
                  read(base / "staidx0.mul", 12 * 256), read(base / "statics0.mul", 1 << 14),
                  read(world / "Sample_staidx0.pch", 16 * 16),
                  read(world / "Sample_statics0.pch", 1 << 12), read(base / "verdata.mul", 1 << 14),
                  read(world / "Sample_verdata.pch", 1 << 12)}));
  write(corpus / "verify" / "sample",
        pack_parts(
            {read(base / "map0.mul", 196 * 64), read(patched / "map0.mul", 196 * 64),
             read(world / "Sample_map0.pch", 200 * 8), read(base / "staidx0.mul", 12 * 256),
             read(base / "statics0.mul", 1 << 14), read(patched / "staidx0.mul", 12 * 256),
             read(patched / "statics0.mul", 1 << 14), read(world / "Sample_staidx0.pch", 16 * 16),
             read(world / "Sample_statics0.pch", 1 << 12), read(base / "verdata.mul", 1 << 14),
             read(patched / "verdata.mul", 1 << 14), read(world / "Sample_verdata.pch", 1 << 12),
             read(world / "Sample.ini", 4096)}));
  return 0;
}
