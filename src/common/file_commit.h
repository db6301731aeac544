// Several files of one folder replaced as one change, as a database commits: every new file is
// staged beside its target first (complete and on the disk), then a commit record naming each
// staged file and its target is put in the folder and flushed, the files are renamed, and the
// record is removed. Every target is checked before the record is written: a name that cannot
// be stored, or a file that another program holds against replacement, refuses the change. The
// record ends in a line with its count of files and a sum of its lines. Until the record is
// complete nothing has changed; once it is, the change counts as made, and a process killed
// half-way leaves the record for the next one to finish.
//   FileCommit commit(".", "run");
//   commit.stage(patch_file);                        // an OutputFile, complete
//   commit.stage_text("Sample.ini", descriptor_text);
//   commit.commit();                                 // every file, or (after a kill) none yet
//   FolderLock folder(dir);                          // lock, then finish what a kill left
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/run_lock.h"

namespace tavrinel::common {

// The commit record's name in its folder.
inline constexpr std::string_view kCommitRecordName = ".tavrinel-commit";

// A failure after the commit record was complete: some files may already have their new
// content, and the next command that takes the folder's lock puts the rest in place.
class CommitError : public FileError {
 public:
  using FileError::FileError;
};

class FileCommit {
 public:
  // folder: where the staged files, their targets and the record lie ("" for the current
  // directory); what: the command that makes the change, named in the record ("run", "apply").
  FileCommit(std::string folder, std::string what);
  // Removes the staged files of a change that was not committed: their targets stay as they are.
  ~FileCommit();
  FileCommit(const FileCommit&) = delete;
  FileCommit& operator=(const FileCommit&) = delete;

  // Takes a complete output into the change. Its file must lie in the commit's folder or in a
  // folder of it (no link), such as a sample world's base/ and patched/.
  void stage(OutputFile& file);
  // Stages content for the file at target as replace_file would write it (a link at target
  // replaced, a regular file's permissions kept); FileError "Unable to write to <target>" where
  // replace_file would fail.
  void stage_text(const std::string& target, std::string_view content);

  // Puts every staged file in place, each at most one rename, and leaves no record behind.
  // FileError before the record is complete (nothing changed); CommitError after it.
  void commit();

  std::size_t size() const { return staged_.size(); }

 private:
  struct Staged {
    std::string temp;    // path of the staged file
    std::string target;  // path of the file that it replaces
    std::string sub;     // the subfolder of the commit's folder that both lie in; "" for none
    NativeHandle unsynced = kNoHandle;  // the staged file, open, when its sync is still to come
  };
  void add(std::string temp, const std::string& target, NativeHandle unsynced = kNoHandle);

  std::string folder_;
  std::string what_;
  std::vector<Staged> staged_;
};

// Finishes a change that a process left in folder when it was killed after its record was
// complete (the staged files are renamed into place), drops a record that is torn (it never got
// its end line, so nothing was renamed after it), and rolls back a change whose target names
// can never be stored there (its staged files removed). Returns the line that says so
// ("Finished an interrupted run from <time>: 8 files put in place"); nullopt when there was no
// record. Only staged files of this program in folder itself are ever renamed, whatever the
// record says. Throws CommitError, leaving the record, when a rename fails (a later attempt
// finishes it), when the record cannot be read (its permissions, a failed open or read), and
// when it has its end line but is damaged: then nobody can tell which files are in place.
std::optional<std::string> recover_interrupted_commit(const std::string& folder);

// The lock of a folder that a command reads or writes as a whole (a release, apply's copies):
// RunLock, then recover_interrupted_commit, so that the command sees one change or the other.
class FolderLock {
 public:
  // Throws CommitError when a record there cannot be read or is damaged: the folder is left as
  // it is, and every command that locks it stops with that message until the record is dealt
  // with.
  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // The recovery's line, when there was a change to finish or drop.
  const std::optional<std::string>& recovered() const { return recovered_; }

 private:
  RunLock lock_;
  std::optional<std::string> recovered_;
  std::optional<FileId> folder_;  // the folder whose temporary files this process marks
};

}  // namespace tavrinel::common
