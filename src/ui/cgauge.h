// CGauge: the progress gauge under the main window's notebook. It keeps its progress within
// its range and repaints at once when the whole percentage it shows changes, so the bar moves
// while a patch run holds the user-interface thread.
//   gauge.set_max_value(0x60000);
//   gauge.set_progress(gauge.progress() + 1);   // at most 101 repaints over the whole range
#pragma once

#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>

#include "common/progress_scale.h"

namespace tavrinel::ui {

class CGauge : public QWidget {
  Q_OBJECT

 public:
  explicit CGauge(QWidget* parent = nullptr);

  int max_value() const { return gauge_.max_value(); }
  int progress() const { return gauge_.progress(); }
  // The whole percentage of the range that the progress fills, rounded down; 0 for an empty range.
  int percent_done() const { return gauge_.percent_done(); }

  // A minimum above the maximum raises the maximum with it, and the reverse.
  void set_min_value(int value) {
    if (gauge_.set_min_value(value)) show_percentage();
  }
  void set_max_value(int value) {
    if (gauge_.set_max_value(value)) show_percentage();
  }
  void set_progress(int value) {
    if (gauge_.set_progress(value)) show_percentage();
  }
  // While busy, a block runs along the bar in place of the percentage: work whose length is not
  // known is under way. The progress stays as it was.
  void set_busy(bool busy);
  bool busy() const { return busy_timer_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // repaint(), not update(): a run does not return to the event loop until it ends.
  void show_percentage() { repaint(); }

  common::ProgressScale gauge_;
  QTimer* busy_timer_ = nullptr;
  int busy_step_ = 0;
  std::array<QStaticText, 101> percent_texts_;  // "0%" to "100%", laid out on first use
};

}  // namespace tavrinel::ui
