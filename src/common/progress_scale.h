// ProgressScale: a progress kept within a range and the whole percentage of the range that it
// fills, rounded down: the rule by which every front end shows a run's progress. Each set
// reports whether the percentage changed, so a view redraws only then.
//   ProgressScale s;  s.set_max_value(0x60000);
//   if (s.set_progress(s.progress() + 1)) redraw(s.percent_done());
#pragma once

#include <limits>

namespace tavrinel::common {

class ProgressScale {
 public:
  int max_value() const { return max_; }
  int progress() const { return progress_; }
  // 0 for an empty range.
  int percent_done() const { return percent_; }

  // A minimum above the maximum raises the maximum with it, and the reverse. Each returns true
  // when the percentage changed.
  bool set_min_value(int value);
  bool set_max_value(int value);
  bool set_progress(int value) {
    progress_ = value < min_ ? min_ : value > max_ ? max_ : value;
    // Most steps of a run stay within the percentage shown: no division for them.
    if (progress_ >= same_from_ && progress_ < same_until_) return false;
    return update_percent();
  }

 private:
  bool update_percent();

  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  int percent_ = 0;
  // The progress values that show percent_: [same_from_, same_until_).
  long long same_from_ = 0;
  long long same_until_ = 1;
};

}  // namespace tavrinel::common
