#include "check/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "check/zip_format.h"
#include "common/le32.h"

namespace tavrinel::check {
namespace {

constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::size_t kChunk = std::size_t{1} << 16;

struct Inflater {
  z_stream stream{};
  bool started = false;
  Inflater() { started = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

ZipReader::ZipReader(common::InputFile& archive, std::string shown_name)
    : archive_(archive), shown_name_(std::move(shown_name)) {
  const std::uint64_t size = archive_.size();
  if (size < kEndSize)
    fail("it is too short for a ZIP archive (" + std::to_string(size) + " bytes)");
  // The end record, searched from the back past a comment of up to 64 KiB.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kLongestComment);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
  if (archive_.read_at(size - tail_size, tail) != tail.size()) fail("it could not be read whole");
  std::size_t end = tail.size() - kEndSize + 1;
  do {
    --end;
  } while (end > 0 && common::read_le32(tail.data() + end) != kEndSignature);
  if (common::read_le32(tail.data() + end) != kEndSignature) {
    fail("it has no end of central directory record: it is no ZIP archive, or it was cut short");
  }
  const std::uint8_t* e = tail.data() + end;
  const std::uint16_t count = read_le16(e + 10);
  const std::uint32_t directory_size = common::read_le32(e + 12);
  const std::uint32_t directory_offset = common::read_le32(e + 16);
  if (read_le16(e + 4) != 0 || read_le16(e + 6) != 0 || read_le16(e + 8) != count) {
    fail("it is split over several disks");
  }
  if (std::uint64_t{directory_offset} + directory_size > size - tail_size + end) {
    fail("its central directory lies outside it");
  }
  std::vector<std::uint8_t> directory(directory_size);
  if (archive_.read_at(directory_offset, directory) != directory.size()) {
    fail("its central directory could not be read");
  }
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + kCentralSize > directory.size() ||
        common::read_le32(directory.data() + at) != kCentralSignature) {
      fail("its central directory holds fewer than the " + std::to_string(count) +
           " entries that its end record states");
    }
    const std::uint8_t* c = directory.data() + at;
    ZipMember m;
    m.flags = read_le16(c + 8);
    m.method = read_le16(c + 10);
    m.crc = common::read_le32(c + 16);
    m.compressed = common::read_le32(c + 20);
    m.size = common::read_le32(c + 24);
    const std::size_t name_size = read_le16(c + 28);
    const std::size_t rest = name_size + read_le16(c + 30) + read_le16(c + 32);
    m.offset = common::read_le32(c + 42);
    if (at + kCentralSize + rest > directory.size()) fail("its central directory is cut short");
    m.name.assign(reinterpret_cast<const char*>(c + kCentralSize), name_size);
    members_.push_back(std::move(m));
    at += kCentralSize + rest;
  }
}

const ZipMember* ZipReader::find(std::string_view name) const {
  const auto found = std::find_if(members_.begin(), members_.end(),
                                  [&](const ZipMember& m) { return m.name == name; });
  return found == members_.end() ? nullptr : &*found;
}

void ZipReader::fail(const std::string& what) const { throw ZipError(shown_name_ + ": " + what); }

void ZipReader::extract(const ZipMember& member, common::ByteSink& out) {
  const std::string entry = member.name + " in " + shown_name_;
  const auto entry_fail = [&](const std::string& what) { throw ZipError(entry + ": " + what); };
  if ((member.flags & kFlagEncrypted) != 0) entry_fail("it is encrypted");
  if (member.method != kStored && member.method != kDeflated) {
    entry_fail("it is packed with method " + std::to_string(member.method) +
               ", neither stored (0) nor deflated (8)");
  }
  std::array<std::uint8_t, kLocalSize> local{};
  if (archive_.read_at(member.offset, local) != local.size() ||
      common::read_le32(local.data()) != kLocalSignature) {
    entry_fail("its local header is missing");
  }
  const std::uint64_t data_at = std::uint64_t{member.offset} + kLocalSize +
                                read_le16(local.data() + 26) + read_le16(local.data() + 28);
  if (data_at + member.compressed > archive_.size()) entry_fail("its data are cut short");

  std::vector<std::uint8_t> in(std::min<std::size_t>(kChunk, member.compressed + std::size_t{1}));
  std::vector<std::uint8_t> buffer(kChunk);
  uLong crc = crc32(0L, nullptr, 0);
  std::uint64_t produced = 0;
  const auto deliver = [&](common::Bytes bytes) {
    produced += bytes.size();
    if (produced > member.size)
      entry_fail("it holds more than the " + std::to_string(member.size) + " bytes stated");
    crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    out.write(bytes);
  };

  std::uint64_t offset = data_at;
  std::uint64_t left = member.compressed;
  if (member.method == kStored) {
    if (member.compressed != member.size) entry_fail("its stored size differs from its size");
    while (left > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (archive_.read_at(offset, common::MutableBytes(buffer).first(n)) != n) {
        entry_fail("its data are cut short");
      }
      deliver(common::Bytes(buffer).first(n));
      offset += n;
      left -= n;
    }
  } else {
    Inflater z;
    if (!z.started) entry_fail("not enough memory to inflate it");
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (z.stream.avail_in == 0) {
        if (left == 0) entry_fail("its deflated data end before the stream does");
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        if (archive_.read_at(offset, common::MutableBytes(in).first(n)) != n) {
          entry_fail("its data are cut short");
        }
        offset += n;
        left -= n;
        z.stream.next_in = in.data();
        z.stream.avail_in = static_cast<uInt>(n);
      }
      z.stream.next_out = buffer.data();
      z.stream.avail_out = static_cast<uInt>(buffer.size());
      status = inflate(&z.stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        entry_fail(std::string("its deflated data are corrupt") +
                   (z.stream.msg != nullptr ? std::string(" (") + z.stream.msg + ")" : ""));
      }
      deliver(common::Bytes(buffer).first(buffer.size() - z.stream.avail_out));
    }
  }
  if (produced != member.size) {
    entry_fail("it holds " + std::to_string(produced) + " bytes, not the " +
               std::to_string(member.size) + " stated");
  }
  if (crc != member.crc) entry_fail("its CRC does not match: the archive is damaged");
}

}  // namespace tavrinel::check
