// The file layer's system calls on Windows: open files, their reads and writes, views and
// zeroed memory.
#include <windows.h>

#include "common/file.h"
#include "common/file_system.h"
#include "common/file_win.h"
#include "common/windows_path.h"

namespace tavrinel::common::os {
namespace {

using windows::attributes_of;
using windows::device_name;
using windows::handle_of;
using windows::last_component;
using windows::native;
using windows::wide_path;

// Two questions settle it: the handle's type rules out pipes and consoles, the attributes rule out
// folders. A handle whose information cannot be had counts as no file.
bool is_disk_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

NativeHandle open_input(const std::string& path) {
  // Device names are refused before the open, since CreateFileW would open the device itself:
  // "C:\x\nul.txt" ends in "nul.txt", which device_name takes for NUL.
  if (path.empty() || !device_name(last_component(path)).empty()) return kNoHandle;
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
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // For an empty path attributes_of makes no system call, so error is whatever an earlier call
    // left; path.empty() settles the result as Missing.
    result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || path.empty()
                 ? OpenResult::Missing
                 : OpenResult::Failed;
    return kNoHandle;
  }
  // Told apart here because CreateFileW without FILE_FLAG_BACKUP_SEMANTICS cannot open a folder,
  // which would end as Failed instead of NotRegular.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = OpenResult::NotRegular;
    return kNoHandle;
  }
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
  // A file index is unique only within its volume, so both numbers are kept. The high half is
  // widened before the shift: high 1 and low 2 give 0x100000002.
  id = FileId{info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

bool lock_input(NativeHandle /*handle*/) { return true; }

namespace {
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
// ReadFile and WriteFile count in a DWORD. Cast as it is, 4 GiB would become 0, which reads like
// the end of the file; here it becomes 1 GiB.
DWORD chunk_of(std::size_t size) { return static_cast<DWORD>(size < kMaxChunk ? size : kMaxChunk); }
}  // namespace

// Reads at most 1 GiB at once, so a count below size does not mean the end; only 0 does.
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
  if (SetFilePointerEx(handle_of(handle), zero, &position, FILE_CURRENT) == 0) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  const bool read = ReadFile(handle_of(handle), data, chunk_of(size), &n, &at) != 0;
  // GetLastError is asked before the position is put back, since that call may overwrite it.
  const std::int64_t result = read ? std::int64_t{n} : GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  // With the position lost, the next read() would start at the wrong byte, so the call fails even
  // if data was filled.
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
  const auto length = static_cast<std::uint64_t>(size);
  HANDLE mapping =
      CreateFileMappingW(handle_of(handle), nullptr, PAGE_READONLY,
                         static_cast<DWORD>(length >> 32), static_cast<DWORD>(length), nullptr);
  // CreateFileMappingW fails with a null handle, not with INVALID_HANDLE_VALUE as CreateFileW
  // does. Asking for more bytes than the file holds also ends here, as a read-only mapping cannot
  // extend it.
  if (mapping == nullptr) return nullptr;
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  CloseHandle(mapping);  // the view keeps the mapping
  if (data == nullptr) return nullptr;
  token = 1;
  return static_cast<const std::uint8_t*>(data);
}

void unmap_view(const std::uint8_t* data, std::size_t /*size*/, std::intptr_t /*token*/) {
  UnmapViewOfFile(const_cast<std::uint8_t*>(data));
}

bool view_cut_short(std::intptr_t /*token*/) { return false; }

void* allocate_zeroed(std::size_t bytes, void*& block, std::size_t& reserved) {
  // Committed pages read as zeros. Large pages would need a privilege that an operator's
  // account does not hold, so none are asked for.
  reserved = bytes == 0 ? 1 : bytes;
  // VirtualAlloc refuses a size of zero, so reserved is at least 1. On failure block is null,
  // which release_zeroed skips.
  block = VirtualAlloc(nullptr, reserved, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return block;
}

void release_zeroed(void* block, std::size_t /*reserved*/) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

bool write_all(NativeHandle handle, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    // Each round writes up to 1 GiB: 2.5 GiB takes three. A write of no bytes counts as a failure,
    // as the loop would otherwise never end. What earlier rounds wrote stays in the file.
    if (WriteFile(handle_of(handle), data + done, chunk_of(size - done), &n, nullptr) == 0 ||
        n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

bool sync(NativeHandle handle) { return FlushFileBuffers(handle_of(handle)) != 0; }

bool start_write_back(NativeHandle /*handle*/) { return false; }

bool close(NativeHandle handle) { return CloseHandle(handle_of(handle)) != 0; }

}  // namespace tavrinel::common::os
