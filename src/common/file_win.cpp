// The file layer's system calls on Windows.
#include <windows.h>

#include <array>
#include <atomic>
#include <bit>
#include <cwchar>

#include "common/file.h"
#include "common/file_system.h"
#include "common/windows_path.h"

namespace tavrinel::common {

namespace windows {

// Each conversion calls MultiByteToWideChar twice, first for the length and then to fill the
// string. An empty path and one that is not UTF-8 both give an empty string, which the system
// calls then refuse.
std::wstring wide_path(const std::string& path) {
  std::wstring wide;
  if (!path.empty()) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                      static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0) return wide;  // not UTF-8: no file has that name
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), n);
  }
  // Below the limit (kept with room for the name of a temporary file) the path goes as it is.
  if (wide.size() < 200 || wide.starts_with(L"\\\\?\\")) return wide;
  // The long-path prefix switches off Windows' own clean-up of paths, so the path must first be
  // made absolute, with backslashes and without "." or "..". Asked with size 0, GetFullPathNameW
  // counts the closing null; the second call does not. So written must be below n, and the resize
  // cuts the null off.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  // A network path swaps its two leading backslashes for the UNC form: \\server\share\x becomes
  // \\?\UNC\server\share\x. A drive path keeps all its characters: C:\a becomes \\?\C:\a.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The length is passed explicitly, so text needs no closing null and none is counted in the
// result.
std::string utf8_of(std::wstring_view text) {
  std::string utf8;
  if (text.empty()) return utf8;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return utf8;
  utf8.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace windows

namespace {

using windows::wide_path;

// A HANDLE kept in the layer's handle type, bit for bit.
HANDLE handle_of(NativeHandle handle) { return std::bit_cast<HANDLE>(handle); }
// CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null. It is turned into
// kNoHandle here, so the layer's callers have one value to test.
NativeHandle native(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : std::bit_cast<NativeHandle>(handle);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// ASCII letters alone change, whatever the locale. The bytes of UTF-8 characters pass through
// untouched, which device_name needs to recognise the superscript digits.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device that name stands for (CON, COM1, CONIN$, ...), also with an extension, or with
// dots or spaces after it, which Windows drops; empty when it is none.
std::string device_name(std::string_view name) {
  // The stem ends at the first dot, not the last: "com1.tar.gz" gives "com1", and "con .txt" gives
  // "con " and, after the loop, "con". Without a dot, find returns npos and the whole name is the
  // stem.
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += ascii_upper(c);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kPlain) {
    if (upper == device) return upper;
  }
  // This test also makes substr(3) valid below. "COM" alone leaves an empty number and "COM10"
  // leaves two digits, so neither counts as a device.
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return {};
  const std::string_view number = std::string_view(upper).substr(3);
  // A digit, or the superscript one, two or three (UTF-8 of U+00B9, U+00B2, U+00B3).
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return upper;
  if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return upper;
  return {};
}

// The colon separates too, so that "C:nul" is seen as "nul". A path that ends in a separator gives
// an empty name, which device_name takes for no device.
std::string last_component(const std::string& path) {
  const auto slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty path fails here without a system call, so GetLastError then says nothing about it;
// open_shared tests for the empty path itself.
DWORD attributes_of(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide_path(path).c_str());
}

// GetFileType rules out pipes and consoles, and the attributes rule out folders. The handle stays
// open on false, and the caller has to close it.
bool is_disk_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A unique tail for a temporary file's name.
std::string unique_tail() {
  // The counter tells apart calls within one clock tick, also from several threads; the tick count
  // varies the tails between runs. Adding 1 keeps the first call's counter term from being zero.
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value =
      GetTickCount64() * 0x9E3779B97F4A7C15ull ^ (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull;
  static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tail;
  // Six base-36 digits, the lowest first, leave about 2.2 billion tails, so two calls can still
  // meet on one. create_temp therefore relies on CREATE_NEW and a retry, not on the tail alone.
  for (int i = 0; i < 6; ++i) {
    tail += kDigits[value % kDigits.size()];
    value /= kDigits.size();
  }
  return tail;
}

}  // namespace

const char kPathSeparator = '\\';

// A bare name gives "." and "C:x" gives "C:", the current folder of that drive; "a\b\c" gives
// "a\b". The result is never empty, so a caller can append a separator and a name to it.
std::string folder_of(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':';
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  // The backslash of a drive's root must stay: "C:\x" gives "C:\", because "C:" would mean the
  // drive's current folder instead.
  if (drive && slash == 2) return path.substr(0, 3);
  return path.substr(0, slash);
}

// The result points into the caller's characters and is valid just as long as they are.
std::string_view file_name_of(std::string_view path) {
  const auto separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Built from UTF-16, because std::filesystem::path would read a plain narrow string in the
// system's code page and not as UTF-8.
std::filesystem::path native_path(const std::string& path) {
  return std::filesystem::path(windows::wide_path(path));
}

std::string current_directory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring wide(n, L'\0');
  const DWORD written = n == 0 ? 0 : GetCurrentDirectoryW(n, wide.data());
  // The first call counts the closing null and the second does not, so written >= n means that the
  // buffer no longer sufficed, as when another thread moved to a folder with a longer path in
  // between.
  if (written == 0 || written >= n) {
    throw FileError("Cannot determine the current directory: error " +
                    std::to_string(GetLastError()));
  }
  wide.resize(written);
  return windows::utf8_of(wide);
}

// Nothing to set up here: WriteFile reports a failure through its return value, which write_all
// checks.
void keep_failed_writes_reported() {}

// The text continues a sentence that starts with the name. The first problem found is the one
// told: "a?." is reported for its question mark, not for its dot.
std::optional<std::string> file_name_problem(std::string_view name) {
  for (char c : name) {
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return "holds the character \"" + std::string(1, c) +
             "\", which a file name on Windows cannot hold";
    }
  }
  if (name.ends_with('.')) return "ends in a dot, which Windows drops from a file name";
  if (name.ends_with(' ')) return "ends in a space, which Windows drops from a file name";
  const std::string device = device_name(name);
  if (!device.empty()) {
    return "is the name of the device " + device + " on Windows, which no file can take";
  }
  return std::nullopt;
}

// The attributes are those of a link itself, not of its target, so a symbolic link to a file
// counts as a file here, whether or not the target exists.
bool file_exists(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0 && device_name(last_component(path)).empty();
}

// The order of the tests matters. Device names come first, as their attributes say nothing
// reliable, and links come before folders, because a link to a folder carries both attributes. An
// empty path, like any path whose attributes cannot be had, is Absent.
PathKind path_kind(const std::string& path) {
  if (!path.empty() && !device_name(last_component(path)).empty()) return PathKind::Other;
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Absent;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Other;
  return PathKind::Regular;
}

// No link is followed here, so a path that path_kind calls a Link is still one afterwards.
std::string resolve_links(const std::string& path) { return path; }

// CreateFileW follows links here, so a link and its target give the same id.
// FILE_FLAG_BACKUP_SEMANTICS is what lets it open a folder, which file_identity_of needs.
std::optional<FileId> file_id_of(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // No access asked for: the identity is had also of a file that another holds alone.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileId id;
  const bool ok = os::identity(native(handle), id);
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  return id;
}

namespace {

// Converts as wide_path does but never adds the long-path prefix, which would falsify the lengths
// and comparisons made from the result.
std::wstring wide_of(std::string_view text) {
  std::wstring wide;
  if (text.empty()) return wide;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return wide;
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

// The full path that Windows makes of path: "/" turned into "\", "." and ".." resolved, the
// dots and spaces at a name's end dropped, a relative path taken from the current directory.
std::wstring full_path_of(const std::string& path) {
  std::wstring wide = wide_of(path);
  if (wide.empty()) return wide;
  // "\\?\" and the NT spelling "\??\" name a full path as it stands ("\\?\UNC\server\share"
  // for "\\server\share").
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\??\\")) {
    wide = wide.substr(4);
    if (wide.starts_with(L"UNC\\")) return L"\\" + wide.substr(3);
    return wide;
  }
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  return full;
}

// text in capitals, as Windows compares names.
std::wstring capitals(std::wstring text) {
  // The invariant locale keeps the result independent of the user's language. Empty text returns
  // early because LCMapStringEx refuses a length of 0.
  if (text.empty()) return text;
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return text;
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                upper.data(), n, nullptr, nullptr, 0);
  return upper;
}

// The longest file name and path, in UTF-16 units, that Windows takes (a path of more than
// 260 goes with the "\\?\" prefix, which the file layer adds).
constexpr std::size_t kMostNameUnits = 255;
constexpr std::size_t kMostPathUnits = 32767 - 1 - 8;

}  // namespace

// Describes a file in two ways: by its id, when it can be opened, and by its place, made of the
// folder's id, the name and the full path. The place also serves for a file that does not exist
// yet. An empty path gives neither.
FileIdentity file_identity_of(const std::string& path) {
  FileIdentity identity;
  if (path.empty()) return identity;
  identity.id = file_id_of(path);
  const std::wstring full = full_path_of(path);
  const std::size_t separator = full.find_last_of(L"\\/");
  FilePlace place;
  if (separator != std::wstring::npos) {
    // For "C:\a.txt" the separator is at 2 and the folder starts out as "C:", which alone would
    // mean the drive's current folder and give the wrong id.
    std::wstring folder = full.substr(0, separator);
    // A name in a drive's root: the folder is the root itself, "C:\".
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    place.folder = file_id_of(windows::utf8_of(folder));
  }
  // Without a separator, npos + 1 wraps to 0 and the whole string is the name. Capitals make names
  // that differ just in case compare equal.
  place.name = windows::utf8_of(capitals(full.substr(separator + 1)));
  place.full_path = windows::utf8_of(capitals(full));
  identity.places.push_back(std::move(place));
  return identity;
}

// Trailing dots and spaces go first, as Windows drops them: "Report.TXT. " and "report.txt" both
// become "REPORT.TXT".
bool same_file_name(std::string_view a, std::string_view b) {
  auto key = [](std::string_view name) {
    while (name.ends_with('.') || name.ends_with(' ')) name.remove_suffix(1);
    return capitals(wide_of(name));
  };
  return key(a) == key(b);
}

// Lengths are counted in UTF-16 units, not in bytes: a name of 200 "é" takes 400 bytes but 200
// units, and passes the limit of 255.
std::optional<std::string> name_length_problem(const std::string& folder, std::string_view name) {
  const std::size_t units = wide_of(name).size();
  if (units > kMostNameUnits) {
    return "would make the file name " + std::string(name) + " " + std::to_string(units) +
           " characters long, more than the " + std::to_string(kMostNameUnits) +
           " that Windows allows in a file name";
  }
  // The folder counts with its full path, since a relative one may be short while the real path is
  // long. "C:\data" and a name of 20 units make 7 + 1 + 20 = 28.
  const std::size_t path_units = full_path_of(folder.empty() ? "." : folder).size() + 1 + units;
  if (path_units > kMostPathUnits) {
    return "would make the path of " + std::string(name) + " " + std::to_string(path_units) +
           " characters long, more than the " + std::to_string(kMostPathUnits) +
           " that Windows allows in a path";
  }
  return std::nullopt;
}

namespace os {

NativeHandle open_input(const std::string& path) {
  // A device is refused by its name before CreateFileW could reach it; is_disk_file below catches
  // what the name does not show, such as a pipe.
  if (path.empty() || !device_name(last_component(path)).empty()) return kNoHandle;
  // Share mode 0 works both ways: the call also fails while another program has the file open for
  // reading or writing, and kNoHandle does not tell that from a missing file.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoHandle;
  if (!is_disk_file(handle)) {
    CloseHandle(handle);
    return kNoHandle;
  }
  return native(handle);
}

NativeHandle open_shared(const std::string& path, OpenResult& result) {
  if (!path.empty() && !device_name(last_component(path)).empty()) {
    result = OpenResult::NotRegular;
    return kNoHandle;
  }
  // The attributes are asked for first because CreateFileW refuses a folder with an error that
  // looks like missing rights; this way a folder becomes NotRegular and not Failed.
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Read at once, before another system call can replace it.
    const DWORD error = GetLastError();
    result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || path.empty()
                 ? OpenResult::Missing
                 : OpenResult::Failed;
    return kNoHandle;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = OpenResult::NotRegular;
    return kNoHandle;
  }
  // Sharing everything, deletion included, lets other programs write, rename or remove the file
  // while it is being read.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result = OpenResult::Failed;
    return kNoHandle;
  }
  if (!is_disk_file(handle)) {
    CloseHandle(handle);
    result = OpenResult::NotRegular;
    return kNoHandle;
  }
  result = OpenResult::Opened;
  return native(handle);
}

bool identity(NativeHandle handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle_of(handle), &info) == 0) return false;
  // The volume's serial number and the file's index together name the file. The high half is
  // widened before the shift, as shifting 32 bits by 32 is undefined: high 1 and low 2 give
  // 4294967298.
  id = FileId{info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

bool lock_input(NativeHandle /*handle*/) { return true; }

namespace {
// The system calls take a 32-bit count. Without the cap, a size of exactly 4 GiB would be cut to
// 0, and read would report the end of the file. A read can thus return less than asked for before
// the end is reached, so its callers must loop.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
DWORD chunk_of(std::size_t size) { return static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk); }
}  // namespace

std::int64_t read(NativeHandle handle, std::uint8_t* data, std::size_t size) {
  DWORD n = 0;
  if (ReadFile(handle_of(handle), data, chunk_of(size), &n, nullptr) == 0) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return n;
}

std::int64_t read_at(NativeHandle handle, std::uint64_t offset, std::uint8_t* data,
                     std::size_t size) {
  // A read at an offset moves a synchronous handle's position: it is put back afterwards.
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  // Moving by zero from the current position changes nothing but reports where the handle stands.
  // Until the position is put back, no other thread may use this handle.
  if (SetFilePointerEx(handle_of(handle), zero, &position, FILE_CURRENT) == 0) return -1;
  OVERLAPPED at{};
  // The offset is passed in two halves: 0x180000000 becomes Offset 0x80000000 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const bool read = ReadFile(handle_of(handle), data, chunk_of(size), &n, &at) != 0;
  // A read that starts at or past the end fails with ERROR_HANDLE_EOF, which counts as 0 bytes.
  // The error must be looked at before SetFilePointerEx below can overwrite it.
  const std::int64_t result = read ? std::int64_t{n} : GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  // A position that cannot be restored turns even a good read into a failure, since the next read
  // would go on from the wrong place.
  if (SetFilePointerEx(handle_of(handle), position, nullptr, FILE_BEGIN) == 0) return -1;
  return result;
}

bool seek_start(NativeHandle handle) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(handle_of(handle), zero, nullptr, FILE_BEGIN) != 0;
}

bool size(NativeHandle handle, std::uint64_t& bytes) {
  LARGE_INTEGER value{};
  if (GetFileSizeEx(handle_of(handle), &value) == 0) return false;
  bytes = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

// An input is held without sharing, so no other program can cut it short while it is mapped.
const std::uint8_t* map_view(NativeHandle handle, std::size_t size, std::intptr_t& token) {
  // Widened so that the shift by 32 is also defined where size_t has 32 bits. A size of 0 would
  // ask for the whole file, and one beyond the file's end makes the read-only mapping fail, which
  // gives nullptr.
  const auto length = static_cast<std::uint64_t>(size);
  HANDLE mapping =
      CreateFileMappingW(handle_of(handle), nullptr, PAGE_READONLY,
                         static_cast<DWORD>(length >> 32), static_cast<DWORD>(length), nullptr);
  if (mapping == nullptr) return nullptr;
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  CloseHandle(mapping);  // the view keeps the mapping
  if (data == nullptr) return nullptr;
  // The calls that take the token ignore it here. On a failure it is left as it was.
  token = 1;
  return static_cast<const std::uint8_t*>(data);
}

// Windows finds the view by its start, so data must be the very pointer that map_view returned,
// not one advanced into the view.
void unmap_view(const std::uint8_t* data, std::size_t /*size*/, std::intptr_t /*token*/) {
  UnmapViewOfFile(const_cast<std::uint8_t*>(data));
}

bool view_cut_short(std::intptr_t /*token*/) { return false; }

void* allocate_zeroed(std::size_t bytes, void*& block, std::size_t& reserved) {
  // Committed pages read as zeros. Large pages would need a privilege that an operator's
  // account does not hold, so none are asked for.
  reserved = bytes == 0 ? 1 : bytes;
  // VirtualAlloc refuses a size of 0, hence the least of 1 above; it rounds up to whole pages. The
  // block and the usable memory start at the same address, and both are null on a failure.
  block = VirtualAlloc(nullptr, reserved, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return block;
}

void release_zeroed(void* block, std::size_t /*reserved*/) {
  // MEM_RELEASE demands a size of 0 and the address that VirtualAlloc returned; it frees the whole
  // reservation at once.
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

// Writes in chunks of at most 1 GiB, so 5 GiB take at least five calls. A call that writes nothing
// counts as a failure, or the loop would never end. After false, part of the data may already be
// in the file; a size of 0 succeeds without a call.
bool write_all(NativeHandle handle, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    if (WriteFile(handle_of(handle), data + done, chunk_of(size - done), &n, nullptr) == 0 ||
        n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

// FlushFileBuffers needs a handle with write access, as create_temp returns; one from open_input
// or open_shared fails here.
bool sync(NativeHandle handle) { return FlushFileBuffers(handle_of(handle)) != 0; }

bool close(NativeHandle handle) { return CloseHandle(handle_of(handle)) != 0; }

NativeHandle create_temp(const std::string& folder, bool locked, std::string& name) {
  const bool ends_in_separator = !folder.empty() && is_separator(folder.back());
  const std::string stem = folder + (ends_in_separator ? "" : "\\") + std::string(kTempPrefix) +
                           (locked ? std::string(kLockedTempMark) : std::string()) +
                           std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + unique_tail();
    HANDLE handle = CreateFileW(wide_path(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      name = std::move(candidate);
      return native(handle);
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return kNoHandle;
}

// A file that may be replaced is not read-only, and a new file has no other permission to take.
bool copy_permissions(const std::string& /*from*/, NativeHandle /*to*/) { return true; }

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, so both
// paths must lie on one volume. A file from create_temp has to be closed first, as its share mode
// 0 blocks the rename.
bool rename_over(const std::string& from, const std::string& to) {
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// DeleteFileW fails on a folder and on a file marked read-only.
bool remove(const std::string& path) { return DeleteFileW(wide_path(path).c_str()) != 0; }

std::string rename_target_problem(const std::string& target) {
  const std::wstring wide = wide_path(target);
  // An existing file: a rename over it deletes it, which a holder that shares no deletion
  // forbids.
  HANDLE handle = CreateFileW(
      wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return "another program holds it open; close it there and try again";
  }
  // A file that exists but may not be opened so: the rename itself says what is wrong.
  if (error == ERROR_ACCESS_DENIED) return {};
  // No such file (or a name that the open could not take): the name is made for a moment, gone
  // again when closed (also if the process ends), to see that the disk can store it. Where
  // Windows counts a name in UTF-16 units, a disk that stores UTF-8 (wine's) may take fewer.
  handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  const DWORD created = GetLastError();
  if (created == ERROR_FILE_EXISTS || created == ERROR_ALREADY_EXISTS) return {};
  if (created == ERROR_FILENAME_EXCED_RANGE || created == ERROR_INVALID_NAME ||
      created == ERROR_BAD_PATHNAME || created == ERROR_DIRECTORY) {
    return "the file system cannot store that name";
  }
  if (created == ERROR_ACCESS_DENIED) return "its folder may not be written";
  return "Windows cannot make a file of that name there (error " + std::to_string(created) + ")";
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
bool sync_folder(const std::string& /*folder*/) { return true; }

bool may_write(const std::string& path, bool must_exist) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // ERROR_FILE_NOT_FOUND means that the last name alone is missing. When the folder is missing
    // too, the error is ERROR_PATH_NOT_FOUND and the answer is false, as no file could be created
    // there.
    return !must_exist && GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  // Windows does not keep a folder marked read-only from receiving files.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  // This looks at the attribute and not at access rights, so opening the file for writing can
  // still fail after true.
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// The names come without the folder, and include subfolders and the entries "." and "..".
// FindFirstFileW already delivers the first one, hence the loop that tests at its end.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  const bool ends_in_separator = !folder.empty() && is_separator(folder.back());
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileW(wide_path(folder + (ends_in_separator ? "*" : "\\*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(windows::utf8_of(found.cFileName));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return names;
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

bool process_alive(std::uint64_t id) {
  // Process ids have 32 bits. Without this test the cast below would turn 0x100000004 into 4 and
  // ask about another process.
  if (id > 0xFFFFFFFFull) return false;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // ERROR_INVALID_PARAMETER is the answer for an id that no process has. Other errors, such as
  // denied access, leave open that it runs, so they count as alive.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process that has ended can still be opened while someone holds a handle to it, so opening it
  // proves nothing. Its handle becomes signalled at the end: a wait of 0 ms that times out means
  // it still runs. The wait needs the SYNCHRONIZE right asked for above.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace os
}  // namespace tavrinel::common
