// The read-back of a release archive as ZipWriter writes it (check_zip, declared beside the
// writer).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "check/zip_format.h"
#include "check/zip_writer.h"
#include "common/le32.h"

namespace tavrinel::check {
namespace {

// The size of each of an entry check's two buffers, so a check holds 128 KiB of data at a time,
// however large the entry.
constexpr std::size_t kChunk = std::size_t{1} << 16;

// Owns zlib's inflate state and frees it also when a fault is thrown halfway. It is not copied, as
// two copies would end the same state.
struct Inflater {
  z_stream stream{};
  Inflater() {
    // Negative window bits ask for raw deflate data, as zip entries hold it: with no zlib header
    // or checksum, so the CRC has to be computed separately.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ZipError("Not enough memory to inflate");
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// An empty entry name stands for a fault of the archive as a whole and leaves its part of the text
// out.
std::string read_fault(const std::string& shown_name, const std::string& entry,
                       const std::string& what) {
  return shown_name + (entry.empty() ? "" : ": " + entry) + ": " + what + " when read back";
}

// Reads of the archive at an offset, one at a time whatever thread asks.
class SharedReader {
 public:
  explicit SharedReader(common::InputFile& file) : file_(file) {}
  // The lock covers the read alone, so threads inflate and sum side by side.
  std::size_t read_at(std::uint64_t offset, common::MutableBytes buffer) {
    const std::lock_guard lock(mutex_);
    return file_.read_at(offset, buffer);
  }

 private:
  common::InputFile& file_;
  std::mutex mutex_;
};

// One entry of the directory against its local header, its data and its descriptor.
void check_entry(SharedReader& archive, const std::string& shown_name, const ZipEntry& e,
                 std::uint16_t flags, std::uint64_t directory_offset) {
  const auto fault = [&](const std::string& what) {
    return ZipError(read_fault(shown_name, e.name, what));
  };
  // With this flag the CRC and sizes are taken from the descriptor behind the data, so the local
  // header's own are not compared.
  const bool described = (flags & kFlagDescriptor) != 0;
  const std::size_t name_size = e.name.size();
  std::vector<std::uint8_t> input(kChunk);
  std::vector<std::uint8_t> output(kChunk);
  std::array<std::uint8_t, kLocalSize> local{};
  // The length read is tested first: the fields are looked at only when the whole header arrived.
  if (archive.read_at(e.offset, local) != kLocalSize ||
      common::read_le32(local.data()) != kLocalSignature ||
      (e.method != kDeflated && e.method != kStored) || read_le16(local.data() + 8) != e.method ||
      read_le16(local.data() + 6) != flags || read_le16(local.data() + 26) != name_size) {
    throw fault("a damaged local header");
  }
  if (!described && (common::read_le32(local.data() + 14) != e.crc ||
                     common::read_le32(local.data() + 18) != e.compressed ||
                     common::read_le32(local.data() + 22) != e.size)) {
    throw fault("a local header that differs from the directory");
  }
  // The data start after the name and the extra field, whose length comes from the local header,
  // as the directory's may be another. The sum is 64-bit and cannot wrap.
  std::uint64_t position =
      std::uint64_t{e.offset} + kLocalSize + name_size + read_le16(local.data() + 28);
  const std::uint64_t data_end = position + e.compressed;
  // The data, and the descriptor if there is one, must end at or before the directory.
  if (data_end + (described ? kDescriptorSize : 0) > directory_offset) {
    throw fault("data out of place");
  }

  uLong crc = crc32(0L, nullptr, 0);
  std::uint64_t inflated = 0;
  if (e.method == kStored) {
    if (e.compressed != e.size) throw fault("a compressed size that differs");
    // A short read only moves position on, and a read of nothing is a fault. 150,000 bytes come as
    // 65,536, 65,536 and 18,928 when each read is full.
    while (position != data_end) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), data_end - position));
      const std::size_t n = archive.read_at(position, common::MutableBytes(input.data(), want));
      if (n == 0) throw fault("data cut short");
      crc = crc32(crc, input.data(), static_cast<uInt>(n));
      position += n;
      inflated += n;
    }
  } else {
    Inflater inflater;
    z_stream& z = inflater.stream;
    int result = Z_OK;
    // The outer loop feeds compressed pieces until the stream says it has ended, the inner one
    // empties inflate's output for each piece. A deflated entry of no bytes fails at the first
    // read, as even empty content needs a stream.
    while (result != Z_STREAM_END) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), data_end - position));
      const std::size_t n = archive.read_at(position, common::MutableBytes(input.data(), want));
      if (n == 0) throw fault("data cut short");
      position += n;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(n);
      // A full output buffer means that inflate may have more to give from the same input, so it
      // is called again before the next read.
      do {
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        result = inflate(&z, Z_NO_FLUSH);
        // No progress without more input: read on.
        if (result == Z_BUF_ERROR && z.avail_in == 0) result = Z_OK;
        if (result != Z_OK && result != Z_STREAM_END) throw fault("damaged data");
        const std::size_t produced = output.size() - z.avail_out;
        if (produced != 0) crc = crc32(crc, output.data(), static_cast<uInt>(produced));
        inflated += produced;
      } while (z.avail_out == 0 && result != Z_STREAM_END);
      if (result != Z_STREAM_END && position == data_end) throw fault("data cut short");
    }
    // What inflate did not use is taken off what was read, which gives the true end of the stream.
    // With data_end and position at 1000 and 3 bytes unused, the stream ended at 997: a fault.
    if (position - z.avail_in != data_end) throw fault("a compressed size that differs");
  }
  // inflated is 64-bit, so a stream too long by exactly 4 GiB does not wrap round to the stated
  // size.
  if (inflated != e.size) throw fault("a size that differs");
  if (static_cast<std::uint32_t>(crc) != e.crc) throw fault("a CRC that differs");
  std::array<std::uint8_t, kDescriptorSize> descriptor{};
  if (described && (archive.read_at(data_end, descriptor) != kDescriptorSize ||
                    common::read_le32(descriptor.data()) != kDescriptorSignature ||
                    common::read_le32(descriptor.data() + 4) != e.crc ||
                    common::read_le32(descriptor.data() + 8) != e.compressed ||
                    common::read_le32(descriptor.data() + 12) != e.size)) {
    throw fault("a data descriptor that differs from the directory");
  }
}

// The end record's count of entries and the central directory that it points to, which
// ZipWriter puts just before it, at the very end of the archive.
struct Directory {
  std::uint16_t count = 0;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

Directory read_directory(common::InputFile& archive, const std::string& shown_name) {
  const auto fault = [&](const std::string& what) {
    return ZipError(read_fault(shown_name, "", what));
  };
  const std::uint64_t size = archive.size();
  std::array<std::uint8_t, kEndSize> end{};
  // The size is tested before it is used, since size - kEndSize would wrap for a shorter file.
  if (size < kEndSize || size > kZipLimit || archive.read_at(size - kEndSize, end) != kEndSize ||
      common::read_le32(end.data()) != kEndSignature) {
    throw fault("no end record");
  }
  Directory directory;
  directory.count = read_le16(end.data() + 10);
  const std::uint32_t directory_size = common::read_le32(end.data() + 12);
  directory.offset = common::read_le32(end.data() + 16);
  // The directory must end exactly where the end record starts: offset 1000 and size 200 need that
  // record at 1200. This also keeps the buffer sized below smaller than the archive, whatever the
  // record says.
  if (std::uint64_t{directory.offset} + directory_size + kEndSize != size) {
    throw fault("a central directory out of place");
  }
  directory.bytes.resize(directory_size);
  if (archive.read_at(directory.offset, directory.bytes) != directory.bytes.size()) {
    throw fault("a short central directory");
  }
  return directory;
}

// The directory's entries as far as it reads, with the flags of each; a fault in it counts after
// those of the entries before it, and is kept until they are checked.
struct DirectoryEntries {
  std::vector<ZipEntry> entries;
  std::vector<std::uint16_t> flags;
  std::exception_ptr fault;
};

// Throws nothing for a damaged directory: it stops there and returns the entries before the damage
// with the fault beside them.
DirectoryEntries parse_directory(const Directory& directory, const std::string& shown_name) {
  DirectoryEntries read;
  const std::vector<std::uint8_t>& bytes = directory.bytes;
  const auto damaged = [&] {
    read.fault = std::make_exception_ptr(
        ZipError(read_fault(shown_name, "", "a damaged central directory")));
  };
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < directory.count; ++i) {
    // The fixed part must lie inside the bytes before any field of it is read.
    if (at + kCentralSize > bytes.size() ||
        common::read_le32(bytes.data() + at) != kCentralSignature) {
      damaged();
      break;
    }
    const std::uint8_t* c = bytes.data() + at;
    ZipEntry e;
    const std::uint16_t name_size = read_le16(c + 28);
    // The name, extra field and comment follow the fixed part. Their total is checked before the
    // name is copied and is also the way to the next entry.
    const std::size_t skip = std::size_t{name_size} + read_le16(c + 30) + read_le16(c + 32);
    if (at + kCentralSize + skip > bytes.size()) {
      damaged();
      break;
    }
    e.name.assign(reinterpret_cast<const char*>(c + kCentralSize), name_size);
    e.crc = common::read_le32(c + 16);
    e.compressed = common::read_le32(c + 20);
    e.size = common::read_le32(c + 24);
    e.offset = common::read_le32(c + 42);
    e.method = read_le16(c + 10);
    // Flags and entry are added only after both checks, so the two lists stay the same length and
    // share their indexes.
    read.flags.push_back(read_le16(c + 8));
    at += kCentralSize + skip;
    read.entries.push_back(std::move(e));
  }
  return read;
}

// Checks every entry read from the directory. The entries are read on a few threads, the largest
// first; the fault thrown is the first in archive order, as when they are read in turn.
void check_entries(common::InputFile& archive, const std::string& shown_name,
                   const DirectoryEntries& read, std::uint64_t directory_offset) {
  const std::vector<ZipEntry>& entries = read.entries;
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // With the largest first, a long entry is not begun last while the other threads stand idle.
  std::stable_sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].size > entries[b].size;
  });
  // One slot for each entry, written only by the thread that took that entry, so no lock is
  // needed.
  std::vector<std::exception_ptr> faults(entries.size());
  std::atomic<std::size_t> next{0};
  SharedReader reader(archive);
  const auto work = [&] {
    // The atomic increment hands each position in order to one thread only.
    for (std::size_t k = next++; k < order.size(); k = next++) {
      const std::size_t i = order[k];
      try {
        check_entry(reader, shown_name, entries[i], read.flags[i], directory_offset);
      } catch (...) {
        // An exception that left a helper thread would end the program. Keeping it also lets the
        // other entries be checked, so that the earliest fault can be found.
        faults[i] = std::current_exception();
      }
    }
  };
  {
    // hardware_concurrency may return 0, hence the 1. This thread is one of the readers: 8 cores
    // and 3 entries make 2 helpers.
    const std::size_t readers =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), entries.size());
    // Leaving this block joins the helpers, so every slot is final before the faults are looked
    // at, and what work refers to outlives them.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < readers; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // those started, and this thread, read the rest
      }
    }
    work();
  }
  for (const std::exception_ptr& f : faults) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace

// Faults come out in a fixed order: an end record or directory that cannot be read, then the
// entries in archive order, then damage inside the directory. Entries are returned only when there
// was none.
std::vector<ZipEntry> check_zip(common::InputFile& archive, const std::string& shown_name) {
  const Directory directory = read_directory(archive, shown_name);
  DirectoryEntries read = parse_directory(directory, shown_name);
  check_entries(archive, shown_name, read, directory.offset);
  if (read.fault) std::rethrow_exception(read.fault);
  return std::move(read.entries);
}

}  // namespace tavrinel::check
