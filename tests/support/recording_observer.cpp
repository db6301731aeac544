/*
 * Keeps gauge between 0 and gauge_max: a new total of 50 pulls a gauge of 80 to 50.
 */
#include "support/recording_observer.h"

#include <algorithm>

namespace tavrinel::test {

void RecordingObserver::progress_total(std::uint32_t total) {
  gauge_max = static_cast<int>(total);
  gauge = std::clamp(gauge, 0, gauge_max);
}

void RecordingObserver::progress(std::uint32_t done) {
  gauge = std::min(static_cast<int>(done), gauge_max);
}

}  // namespace tavrinel::test
