#include "check/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "check/zip_format.h"
#include "common/le32.h"

namespace tavrinel::check {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate, data descriptors; made on MS-DOS (FAT)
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
  // A view into this object's buffer: use it before appending more and while the object lives.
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

std::string changed_while_read(const common::InputFile& in) {
  return "Unable to read from " + in.path() + ": it changed while it was read";
}

}  // namespace

ZipWriter::ZipWriter(common::ByteSink& out, std::string archive_name, unsigned threads)
    : out_(out), archive_name_(std::move(archive_name)), deflater_(threads) {}

void ZipWriter::put(common::Bytes bytes) {
  // Checked before writing, so written_ never passes kZipLimit and the offsets taken from it fit
  // the 32-bit fields.
  if (written_ + bytes.size() > kZipLimit) throw ZipError(too_large(archive_name_));
  out_.write(bytes);
  written_ += bytes.size();
}

void ZipWriter::put_local(std::string_view name, std::uint16_t method, std::uint32_t crc,
                          std::uint32_t size) {
  Fields local;
  local.u32(kLocalSignature).u16(kVersion).u16(flags_for(name, method));
  local.u16(method).u16(kDosTime).u16(kDosDate).u32(crc).u32(size).u32(size);
  local.u16(static_cast<std::uint16_t>(name.size())).u16(0).text(name);
  put(local.bytes());
}

void ZipWriter::add_stored(ZipEntry entry, common::InputFile& in) {
  entry.method = kStored;
  entry.compressed = entry.size;
  put_local(entry.name, kStored, entry.crc, entry.size);
  std::vector<std::uint8_t> chunk(kChunk);
  uLong crc = crc32(0L, nullptr, 0);
  std::uint64_t copied = 0;
  in.rewind();
  for (std::size_t n = in.read(chunk); n != 0; n = in.read(chunk)) {
    if (copied + n > entry.size) throw common::FileError(changed_while_read(in));
    crc = crc32(crc, chunk.data(), static_cast<uInt>(n));
    put(common::Bytes(chunk.data(), n));
    copied += n;
  }
  if (copied != entry.size || crc != entry.crc) throw common::FileError(changed_while_read(in));
  entries_.push_back(std::move(entry));
}

void ZipWriter::add(std::string_view name, common::InputFile& in) {
  const std::uint64_t expected = in.size();
  if (expected > kZipLimit) throw ZipError(too_large(archive_name_));
  ZipEntry entry;
  entry.name = std::string(name);
  entry.offset = static_cast<std::uint32_t>(written_);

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
    put_local(name, kDeflated, 0, 0);  // CRC and sizes follow the data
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
  entry.crc = sum.crc;
  entry.size = static_cast<std::uint32_t>(sum.size);
  if (choice != Choice::deflated && sum.deflated >= sum.size) {
    add_stored(std::move(entry), in);
    return;
  }
  if (choice == Choice::open) {
    start_deflated();
  } else if (choice == Choice::counted) {
    put_local(name, kDeflated, 0, 0);
    const DeflateSum again =
        deflater_.deflate(in, [&](common::Bytes block, std::size_t) { put(block); });
    if (again.crc != sum.crc || again.size != sum.size || again.deflated != sum.deflated) {
      throw common::FileError(changed_while_read(in));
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

}  // namespace tavrinel::check
