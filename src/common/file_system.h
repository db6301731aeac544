// The system calls under the file layer, one implementation per system (file_posix.cpp; on
// Windows file_win.cpp, file_io_win.cpp and file_folder_win.cpp); file.cpp builds the layer's
// contracts on them. Private to common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"

namespace tavrinel::common::os {

// A regular file opened for reading, never blocking on a FIFO or a device; kNoHandle when the
// file cannot be opened or is no regular file. Alone: on Windows with share mode 0, so that
// nobody else may open it while it is held.
NativeHandle open_input(const std::string& path);

enum class OpenResult { Opened, Missing, NotRegular, Failed };
// A file opened for reading and shared with others, for read_whole_file.
NativeHandle open_shared(const std::string& path, OpenResult& result);

bool identity(NativeHandle handle, FileId& id);
// Keeps cooperating programs out of an input: false only when another holder has it. An
// advisory lock on POSIX; on Windows the share mode of open_input does this already.
bool lock_input(NativeHandle handle);

// Bytes read, 0 at the end, -1 on a failure.
std::int64_t read(NativeHandle handle, std::uint8_t* data, std::size_t size);
std::int64_t read_at(NativeHandle handle, std::uint64_t offset, std::uint8_t* data,
                     std::size_t size);
bool seek_start(NativeHandle handle);
bool size(NativeHandle handle, std::uint64_t& bytes);
bool write_all(NativeHandle handle, const std::uint8_t* data, std::size_t size);
bool sync(NativeHandle handle);
// Starts writing the file's data to the disk without waiting for it, so that a sync() later
// finds little left to do; false where the system has no such call (then sync() does it all).
bool start_write_back(NativeHandle handle);

// A read-only mapping of the first size bytes (size > 0) of the file open at handle, with a
// token for the calls below; nullptr when the file cannot be mapped. On POSIX systems, pages
// that the file no longer holds when they are touched read as zeros instead of raising SIGBUS,
// and view_cut_short tells that it happened.
const std::uint8_t* map_view(NativeHandle handle, std::size_t size, std::intptr_t& token);
void unmap_view(const std::uint8_t* data, std::size_t size, std::intptr_t token);
bool view_cut_short(std::intptr_t token);
bool close(NativeHandle handle);

// At least bytes of zeroed memory for reading and writing, in large pages where the system
// gives them without asking for privileges; nullptr when there is none. block and reserved are
// what release_zeroed needs.
void* allocate_zeroed(std::size_t bytes, void*& block, std::size_t& reserved);
void release_zeroed(void* block, std::size_t reserved);

// A new file in folder named kTempPrefix, kLockedTempMark when locked, the process id, "-" and a
// unique tail, open for writing with the permissions of a file created anew; sets name.
// kNoHandle on a failure.
NativeHandle create_temp(const std::string& folder, bool locked, std::string& name);
// Gives the file open at to the permissions of the file at from.
bool copy_permissions(const std::string& from, NativeHandle to);
// Renames from over to, replacing a file or link at to.
bool rename_over(const std::string& from, const std::string& to);
bool remove(const std::string& path);
// Flushes a folder's entries (renames, removals) to the disk; a no-op where the renames are
// written through already (Windows).
bool sync_folder(const std::string& folder);

// Why target, absent or not, could not take a new file's name by a rename now, as a phrase
// ("another program holds it open"); empty when it can. Windows opens an existing target for
// deletion to see whether a holder forbids it, and makes an absent one for a moment (deleted
// when closed) to see that its name can be stored; elsewhere the name's length is all there is
// to it, which name_length_problem tells.
std::string rename_target_problem(const std::string& target);

// Whether path may be written: an existing file or folder not marked read-only (also for
// root), or, unless must_exist, a name that does not exist yet.
bool may_write(const std::string& path, bool must_exist);

// The names in folder; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder);
std::uint64_t process_id();
// False only when no process of that id runs.
bool process_alive(std::uint64_t id);

}  // namespace tavrinel::common::os

namespace tavrinel::common {

// The folders whose FolderLock this process holds: temporary files made there are marked, so
// that the next holder of the lock knows them for its own to remove.
void note_folder_locked(const FileId& folder, bool held);
bool folder_locked_here(const std::string& folder);

}  // namespace tavrinel::common
