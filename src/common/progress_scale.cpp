/*
 * Changes to the range re-clamp the progress and end in update_percent, which also caches the
 * progress values sharing the new percentage, so that set_progress can skip the division.
 */
#include "common/progress_scale.h"

#include <algorithm>

namespace tavrinel::common {

bool ProgressScale::set_min_value(int value) {
  min_ = value;
  max_ = std::max(max_, min_);
  progress_ = std::clamp(progress_, min_, max_);
  return update_percent();
}

bool ProgressScale::set_max_value(int value) {
  max_ = value;
  min_ = std::min(min_, max_);
  progress_ = std::clamp(progress_, min_, max_);
  return update_percent();
}

bool ProgressScale::update_percent() {
  int now = 0;
  if (max_ > min_) {
    const long long span = static_cast<long long>(max_) - min_;
    now = static_cast<int>((static_cast<long long>(progress_) - min_) * 100 / span);
    // Adding 99 rounds up to the first progress of a percentage: over 0 to 393,216, 1 percent runs
    // from 3,933 up to but excluding 7,865.
    same_from_ = min_ + (now * span + 99) / 100;
    same_until_ = min_ + ((now + 1) * span + 99) / 100;
  } else {
    same_from_ = std::numeric_limits<long long>::min();
    same_until_ = std::numeric_limits<long long>::max();
  }
  if (now == percent_) return false;
  percent_ = now;
  return true;
}

}  // namespace tavrinel::common
