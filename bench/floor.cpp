// The least any implementation must do, as a yardstick for the patch run:
//   floor map BASE PATCHED OUT [READ_BYTES]
//     reads both maps in turn, READ_BYTES at a time (rounded down to whole blocks; 128 KiB, the
//     size cat reads, when not given), compares each 196-byte block, writes the differing ones
//     after their block number and sums the patched bytes;
//   floor indexed BASE_IDX BASE_DATA PATCHED_IDX PATCHED_DATA OUT_IDX OUT_DATA
//     the same for an index + data pair (data files mapped, not copied);
//   floor verdata BASE PATCHED OUT
//     both files read whole, the base entries in a hash table, each patched entry looked up;
//   floor view FILE...
//     each file mapped (its pages mapped at once) and every byte summed: what reading files
//     through a view costs, the least a comparison of mapped files must do.
// No checks beyond what keeps it from crashing on the benchmark's own well-formed files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
constexpr u32 kBlocks = 0x60000;

u32 le32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Out {
  explicit Out(const char* path) : f(std::fopen(path, "wb")) {
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  }
  ~Out() { std::fclose(f); }
  void write(const void* p, std::size_t n) { std::fwrite(p, 1, n, f); }
  std::FILE* f;
};

struct Mapped {
  explicit Mapped(const char* path) {
    int fd = ::open(path, O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    size = static_cast<std::size_t>(st.st_size);
    data =
        size ? static_cast<const u8*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)) : nullptr;
    ::close(fd);
  }
  ~Mapped() {
    if (size) munmap(const_cast<u8*>(data), size);
  }
  const u8* data = nullptr;
  std::size_t size = 0;
};

std::size_t read_full(int fd, u8* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, n - done);
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::vector<u8> read_whole(const char* path) {
  int fd = ::open(path, O_RDONLY);
  struct stat st {};
  fstat(fd, &st);
  std::vector<u8> v(static_cast<std::size_t>(st.st_size));
  read_full(fd, v.data(), v.size());
  ::close(fd);
  return v;
}

int map_floor(const char* base_path, const char* patched_path, const char* out_path,
              std::size_t read_bytes) {
  const u32 chunk_blocks = static_cast<u32>(std::max<std::size_t>(read_bytes / 196, 1));
  const std::size_t chunk = std::size_t{chunk_blocks} * 196;
  std::vector<u8> a(chunk), b(chunk);
  int fa = ::open(base_path, O_RDONLY), fb = ::open(patched_path, O_RDONLY);
  Out out(out_path);
  u32 sum = 0, written = 0;
  for (u32 first = 0; first < kBlocks; first += chunk_blocks) {
    const std::size_t want = std::size_t{std::min(chunk_blocks, kBlocks - first)} * 196;
    std::size_t na = read_full(fa, a.data(), want), nb = read_full(fb, b.data(), want);
    for (std::size_t i = 0; i < nb; ++i) sum += b[i];
    for (std::size_t off = 0; off + 196 <= nb && off + 196 <= na; off += 196) {
      if (std::memcmp(a.data() + off, b.data() + off, 196) != 0) {
        u32 n = first + static_cast<u32>(off / 196);
        out.write(&n, 4);
        out.write(b.data() + off, 196);
        ++written;
      }
    }
  }
  std::printf("%u %u\n", written, sum);
  return 0;
}

int indexed_floor(char** argv) {
  std::vector<u8> bi = read_whole(argv[0]), pi = read_whole(argv[2]);
  Mapped bd(argv[1]), pd(argv[3]);
  Out oi(argv[4]), od(argv[5]);
  u32 sum = 0, records = 0;
  for (u32 n = 0; n < kBlocks && (n + 1) * 12 <= bi.size() && (n + 1) * 12 <= pi.size(); ++n) {
    const u8* be = bi.data() + 12 * n;
    const u8* pe = pi.data() + 12 * n;
    u32 bl = le32(be + 4), pl = le32(pe + 4), plook = le32(pe);
    if (plook == 0xFFFFFFFFu) {
      if (bl != pl) {
        u8 rec[16];
        std::memset(rec, 0xFF, 8);
        std::memset(rec + 8, 0, 4);
        std::memcpy(rec + 12, &n, 4);
        oi.write(rec, 16);
      }
      continue;
    }
    const u8* pdata = pd.data + plook;
    if (bl == pl && std::memcmp(bd.data + le32(be), pdata, pl) == 0) continue;
    u8 rec[16];
    std::memcpy(rec, pe, 12);
    std::memcpy(rec + 12, &n, 4);
    oi.write(rec, 16);
    od.write(pdata, pl);
    for (u32 i = 0; i < pl; ++i) sum += pdata[i];
    ++records;
  }
  std::printf("%u %u\n", records, sum);
  return 0;
}

int verdata_floor(const char* base_path, const char* patched_path, const char* out_path) {
  std::vector<u8> base = read_whole(base_path), patched = read_whole(patched_path);
  u32 sum = 0;
  for (u8 v : patched) sum += v;
  u32 nb = le32(base.data()), np = le32(patched.data());
  std::unordered_multimap<std::uint64_t, u32> table;
  table.reserve(nb);
  auto key = [](const u8* e) {
    return (std::uint64_t{le32(e)} << 40) ^ (std::uint64_t{le32(e + 4)} << 20) ^ le32(e + 12);
  };
  for (u32 k = 0; k < nb; ++k) table.emplace(key(base.data() + 4 + 20 * k), k);
  Out out(out_path);
  u32 offset = 0, different = 0;
  for (u32 k = 0; k < np; ++k) {
    const u8* p = patched.data() + 4 + 20 * k;
    bool found = false;
    auto [from, to] = table.equal_range(key(p));
    for (auto it = from; it != to && !found; ++it) {
      const u8* b = base.data() + 4 + 20 * it->second;
      found =
          std::memcmp(b, p, 8) == 0 && le32(b + 12) == le32(p + 12) &&
          std::memcmp(base.data() + le32(b + 8), patched.data() + le32(p + 8), le32(p + 12)) == 0;
    }
    if (found) continue;
    u8 entry[20];
    std::memcpy(entry, p, 20);
    std::memcpy(entry + 8, &offset, 4);
    out.write(entry, 20);
    out.write(patched.data() + le32(p + 8), le32(p + 12));
    offset += le32(p + 12);
    ++different;
  }
  std::printf("%u %u\n", different, sum);
  return 0;
}

int view_floor(int count, char** paths) {
  u32 sum = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = ::open(paths[i], O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) continue;
    const auto* data =
        static_cast<const u8*>(mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0));
    ::close(fd);
    std::size_t k = 0;
#if defined(__SSE2__)
    // Eight bytes at a time into 64-bit lanes, as fast as the bytes arrive.
    __m128i lanes = _mm_setzero_si128();
    for (; k + 16 <= size; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
      lanes = _mm_add_epi64(lanes, _mm_sad_epu8(v, _mm_setzero_si128()));
    }
    sum += static_cast<u32>(_mm_cvtsi128_si64(lanes) +
                            _mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
    for (; k < size; ++k) sum += data[k];
    munmap(const_cast<u8*>(data), size);
  }
  std::printf("%u\n", sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "map" && (argc == 5 || argc == 6)) {
    const std::size_t read_bytes = argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 128 << 10;
    return map_floor(argv[2], argv[3], argv[4], read_bytes);
  }
  if (mode == "indexed" && argc == 8) return indexed_floor(argv + 2);
  if (mode == "verdata" && argc == 5) return verdata_floor(argv[2], argv[3], argv[4]);
  if (mode == "view" && argc > 2) return view_floor(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: floor map BASE PATCHED OUT [READ_BYTES]\n"
               "       floor indexed BASE_IDX BASE_DATA PATCHED_IDX PATCHED_DATA OUT_IDX OUT_DATA\n"
               "       floor verdata BASE PATCHED OUT\n"
               "       floor view FILE...\n");
  return 2;
}
