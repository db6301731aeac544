/*
 * Keeps progress inside the gauge's range as either bound moves.
 */
#include "support/recording_window.h"

#include <algorithm>

namespace tavrinel::test {

void RecordingWindow::set_gauge_min(int value) {
  gauge_min = value;
  // std::clamp needs low <= high: a minimum of 150 above maximum 100 gives 150.
  progress = std::clamp(progress, gauge_min, std::max(gauge_min, gauge_max));
}

void RecordingWindow::set_gauge_max(int value) {
  gauge_max = value;
  progress = std::clamp(progress, std::min(gauge_min, gauge_max), gauge_max);
}

void RecordingWindow::set_gauge_progress(int value) {
  ++progress_sets;
  progress = std::clamp(value, gauge_min, gauge_max);
}

}  // namespace tavrinel::test
