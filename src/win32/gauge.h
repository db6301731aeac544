// CGauge1, the progress gauge: a bar with the whole percentage on it, kept within its range and
// repainted at once when the percentage it shows changes, so that it moves while a run holds
// the thread. It answers kGaugePercentMessage with that percentage.
#pragma once

#include <windows.h>

#include "common/progress_scale.h"

namespace tavrinel::win32 {

class Gauge {
 public:
  // Creates the gauge as a child of parent with the given control id.
  Gauge(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }
  void set_range(int total) {
    bool changed = scale_.set_min_value(0);
    changed = scale_.set_max_value(total) || changed;
    if (changed) repaint();
  }
  void set_progress(int done) {
    if (scale_.set_progress(done)) repaint();
  }
  // While busy, a block runs along the bar in place of the percentage; the progress stays.
  void set_busy(bool busy);

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void paint(HDC dc);
  void repaint() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
  }

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  common::ProgressScale scale_;
  bool busy_ = false;
  int busy_step_ = 0;
};

}  // namespace tavrinel::win32
