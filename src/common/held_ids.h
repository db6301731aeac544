// The files or folders that this process holds, by identity, shared by its threads: the inputs
// and outputs that it has open, the folders whose run lock or FolderLock it holds. Private to
// common.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/file.h"

namespace tavrinel::common {

class HeldIds {
 public:
  // False when id is held already.
  bool acquire(FileId id) {
    std::lock_guard lock(mutex_);
    if (std::find(held_.begin(), held_.end(), id) != held_.end()) return false;
    held_.push_back(id);
    return true;
  }
  bool holds(FileId id) {
    std::lock_guard lock(mutex_);
    return std::find(held_.begin(), held_.end(), id) != held_.end();
  }
  bool any() {
    std::lock_guard lock(mutex_);
    return !held_.empty();
  }
  void release(FileId id) {
    std::lock_guard lock(mutex_);
    auto it = std::find(held_.begin(), held_.end(), id);
    if (it != held_.end()) held_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::vector<FileId> held_;
};

}  // namespace tavrinel::common
