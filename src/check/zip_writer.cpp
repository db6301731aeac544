#include "check/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "check/zip_format.h"
#include "common/le32.h"

namespace tavrinel::check {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate, data descriptors; made on MS-DOS (FAT)
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kDosTime = 0;       // 00:00:00
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01

// Little-endian fields appended one after the other.
class Fields {
 public:
  Fields& u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Fields& u32(std::uint32_t v) {
    std::array<std::uint8_t, 4> b{};
    common::write_le32(b.data(), v);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Fields& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  common::Bytes bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A deflated entry's CRC and sizes follow its data; a stored entry's stand in its local header.
std::uint16_t flags_for(std::string_view name, std::uint16_t method) {
  std::uint16_t flags = method == kDeflated ? kFlagDescriptor : 0;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) flags |= kFlagUtf8;
  }
  return flags;
}

std::string too_large(const std::string& archive) {
  return archive + " would pass 4 GiB (4294967295 bytes), more than a ZIP archive without the " +
         "zip64 extension can hold; nothing was packed";
}

struct Inflater {
  z_stream stream{};
  Inflater() {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ZipError("Not enough memory to inflate");
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

std::string read_fault(const std::string& shown_name, const std::string& entry,
                       const std::string& what) {
  return shown_name + (entry.empty() ? "" : ": " + entry) + ": " + what + " when read back";
}

// Reads of the archive at an offset, one at a time whatever thread asks.
class SharedReader {
 public:
  explicit SharedReader(common::InputFile& file) : file_(file) {}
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
  const bool described = (flags & kFlagDescriptor) != 0;
  const std::size_t name_size = e.name.size();
  std::vector<std::uint8_t> input(kChunk);
  std::vector<std::uint8_t> output(kChunk);
  std::array<std::uint8_t, kLocalSize> local{};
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
  std::uint64_t position =
      std::uint64_t{e.offset} + kLocalSize + name_size + read_le16(local.data() + 28);
  const std::uint64_t data_end = position + e.compressed;
  if (data_end + (described ? kDescriptorSize : 0) > directory_offset) {
    throw fault("data out of place");
  }

  uLong crc = crc32(0L, nullptr, 0);
  std::uint64_t inflated = 0;
  if (e.method == kStored) {
    if (e.compressed != e.size) throw fault("a compressed size that differs");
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
    while (result != Z_STREAM_END) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), data_end - position));
      const std::size_t n = archive.read_at(position, common::MutableBytes(input.data(), want));
      if (n == 0) throw fault("data cut short");
      position += n;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(n);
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
    if (position - z.avail_in != data_end) throw fault("a compressed size that differs");
  }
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

}  // namespace

ZipWriter::ZipWriter(common::ByteSink& out, std::string archive_name, unsigned threads)
    : out_(out), archive_name_(std::move(archive_name)), deflater_(threads) {}

void ZipWriter::put(common::Bytes bytes) {
  if (written_ + bytes.size() > kZipLimit) throw ZipError(too_large(archive_name_));
  out_.write(bytes);
  written_ += bytes.size();
}

void ZipWriter::add(std::string_view name, common::InputFile& in) {
  const std::uint64_t expected = in.size();
  if (expected > kZipLimit) throw ZipError(too_large(archive_name_));
  ZipEntry entry;
  entry.name = std::string(name);
  entry.offset = static_cast<std::uint32_t>(written_);
  const auto put_local = [&](std::uint16_t method, std::uint32_t crc, std::uint32_t size) {
    Fields local;
    local.u32(kLocalSignature).u16(kVersion).u16(flags_for(name, method));
    local.u16(method).u16(kDosTime).u16(kDosDate).u32(crc).u32(size).u32(size);
    local.u16(static_cast<std::uint16_t>(name.size())).u16(0).text(name);
    put(local.bytes());
  };

  // Whether the entry is deflated or stored is known only when deflate has seen the file: until
  // then the deflated blocks are held, unless what is left of the file could not undo the bytes
  // saved so far. Past kZipHeldLimit they are only counted, and deflated again once the choice
  // is made.
  enum class Choice { open, deflated, counted };
  Choice choice = Choice::open;
  std::vector<std::vector<std::uint8_t>> held;
  std::uint64_t held_bytes = 0;
  std::uint64_t read = 0;
  std::uint64_t deflated = 0;
  const auto start_deflated = [&] {
    put_local(kDeflated, 0, 0);  // CRC and sizes follow the data
    for (const auto& block : held) put(common::Bytes(block.data(), block.size()));
    held.clear();
    choice = Choice::deflated;
  };
  const DeflateSum sum = deflater_.deflate(in, [&](common::Bytes block, std::size_t block_read) {
    read += block_read;
    deflated += block.size();
    if (choice == Choice::deflated) {
      put(block);
    } else if (choice == Choice::open) {
      held.emplace_back(block.begin(), block.end());
      held_bytes += block.size();
      if (deflated + deflated_bound(read < expected ? expected - read : 0) < expected) {
        start_deflated();
      } else if (held_bytes > kZipHeldLimit) {
        held.clear();
        choice = Choice::counted;
      }
    }
  });
  if (sum.size > kZipLimit) throw ZipError(too_large(archive_name_));
  const std::string changed = "Unable to read from " + in.path() + ": it changed while it was read";
  entry.crc = sum.crc;
  entry.size = static_cast<std::uint32_t>(sum.size);
  if (choice != Choice::deflated && sum.deflated >= sum.size) {
    entry.method = kStored;
    entry.compressed = entry.size;
    put_local(kStored, entry.crc, entry.size);
    std::vector<std::uint8_t> chunk(kChunk);
    uLong crc = crc32(0L, nullptr, 0);
    std::uint64_t copied = 0;
    in.rewind();
    for (std::size_t n = in.read(chunk); n != 0; n = in.read(chunk)) {
      if (copied + n > sum.size) throw common::FileError(changed);
      crc = crc32(crc, chunk.data(), static_cast<uInt>(n));
      put(common::Bytes(chunk.data(), n));
      copied += n;
    }
    if (copied != sum.size || crc != sum.crc) throw common::FileError(changed);
    entries_.push_back(std::move(entry));
    return;
  }
  if (choice == Choice::open) {
    start_deflated();
  } else if (choice == Choice::counted) {
    put_local(kDeflated, 0, 0);
    const DeflateSum again =
        deflater_.deflate(in, [&](common::Bytes block, std::size_t) { put(block); });
    if (again.crc != sum.crc || again.size != sum.size || again.deflated != sum.deflated) {
      throw common::FileError(changed);
    }
  }
  if (sum.deflated > kZipLimit) throw ZipError(too_large(archive_name_));
  entry.compressed = static_cast<std::uint32_t>(sum.deflated);
  Fields descriptor;
  descriptor.u32(kDescriptorSignature).u32(entry.crc).u32(entry.compressed).u32(entry.size);
  put(descriptor.bytes());
  entries_.push_back(std::move(entry));
}

void ZipWriter::finish() {
  const std::uint64_t directory_offset = written_;
  for (const ZipEntry& e : entries_) {
    Fields central;
    central.u32(kCentralSignature).u16(kVersion).u16(kVersion).u16(flags_for(e.name, e.method));
    central.u16(e.method).u16(kDosTime).u16(kDosDate).u32(e.crc).u32(e.compressed).u32(e.size);
    central.u16(static_cast<std::uint16_t>(e.name.size())).u16(0).u16(0);  // extra, comment
    central.u16(0).u16(0).u32(0);  // disk, internal and external attributes
    central.u32(e.offset).text(e.name);
    put(central.bytes());
  }
  const auto count = static_cast<std::uint16_t>(entries_.size());
  Fields end;
  end.u32(kEndSignature).u16(0).u16(0).u16(count).u16(count);
  end.u32(static_cast<std::uint32_t>(written_ - directory_offset));
  end.u32(static_cast<std::uint32_t>(directory_offset)).u16(0);
  put(end.bytes());
}

std::vector<ZipEntry> check_zip(common::InputFile& archive, const std::string& shown_name) {
  const auto fault = [&](const std::string& entry, const std::string& what) {
    return ZipError(read_fault(shown_name, entry, what));
  };
  const std::uint64_t size = archive.size();
  std::array<std::uint8_t, kEndSize> end{};
  if (size < kEndSize || size > kZipLimit || archive.read_at(size - kEndSize, end) != kEndSize ||
      common::read_le32(end.data()) != kEndSignature) {
    throw fault("", "no end record");
  }
  const std::uint16_t count = read_le16(end.data() + 10);
  const std::uint32_t directory_size = common::read_le32(end.data() + 12);
  const std::uint32_t directory_offset = common::read_le32(end.data() + 16);
  if (std::uint64_t{directory_offset} + directory_size + kEndSize != size) {
    throw fault("", "a central directory out of place");
  }
  std::vector<std::uint8_t> directory(directory_size);
  if (archive.read_at(directory_offset, directory) != directory.size()) {
    throw fault("", "a short central directory");
  }

  // The directory as far as it reads; a fault in it counts after those of the entries before.
  std::vector<ZipEntry> entries;
  std::vector<std::uint16_t> flags;
  std::exception_ptr directory_fault;
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kCentralSize > directory.size() ||
        common::read_le32(directory.data() + at) != kCentralSignature) {
      directory_fault = std::make_exception_ptr(fault("", "a damaged central directory"));
      break;
    }
    const std::uint8_t* c = directory.data() + at;
    ZipEntry e;
    const std::uint16_t name_size = read_le16(c + 28);
    const std::size_t skip = std::size_t{name_size} + read_le16(c + 30) + read_le16(c + 32);
    if (at + kCentralSize + skip > directory.size()) {
      directory_fault = std::make_exception_ptr(fault("", "a damaged central directory"));
      break;
    }
    e.name.assign(reinterpret_cast<const char*>(c + kCentralSize), name_size);
    e.crc = common::read_le32(c + 16);
    e.compressed = common::read_le32(c + 20);
    e.size = common::read_le32(c + 24);
    e.offset = common::read_le32(c + 42);
    e.method = read_le16(c + 10);
    flags.push_back(read_le16(c + 8));
    at += kCentralSize + skip;
    entries.push_back(std::move(e));
  }

  // The entries are read on a few threads, the largest first; the fault reported is the first
  // in archive order, as when they are read in turn.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
    return entries[a].size > entries[b].size;
  });
  std::vector<std::exception_ptr> faults(entries.size());
  std::atomic<std::size_t> next{0};
  SharedReader reader(archive);
  const auto work = [&] {
    for (std::size_t k = next++; k < order.size(); k = next++) {
      const std::size_t i = order[k];
      try {
        check_entry(reader, shown_name, entries[i], flags[i], directory_offset);
      } catch (...) {
        faults[i] = std::current_exception();
      }
    }
  };
  {
    const std::size_t readers =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), entries.size());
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
  if (directory_fault) std::rethrow_exception(directory_fault);
  return entries;
}

}  // namespace tavrinel::check
