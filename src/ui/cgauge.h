// CGauge: the progress gauge under the main window's notebook. It keeps its progress within
// its range and repaints at once when the whole percentage it shows changes, so the bar moves
// while a patch run holds the user-interface thread.
//   gauge.set_max_value(0x60000);
//   gauge.set_progress(gauge.progress() + 1);   // at most 101 repaints over the whole range
#pragma once

#include <QStaticText>
#include <QWidget>
#include <array>

namespace tavrinel::ui {

class CGauge : public QWidget {
  Q_OBJECT

 public:
  explicit CGauge(QWidget* parent = nullptr);

  int min_value() const { return min_; }
  int max_value() const { return max_; }
  int progress() const { return progress_; }
  // The whole percentage of the range that the progress fills, rounded down; 0 for an empty range.
  int percent_done() const;

  // A minimum above the maximum raises the maximum with it, and the reverse.
  void set_min_value(int value);
  void set_max_value(int value);
  void set_progress(int value) {
    progress_ = value < min_ ? min_ : value > max_ ? max_ : value;
    // A run sets the progress once per block: most calls stay within the shown percentage.
    if (progress_ < same_from_ || progress_ >= same_until_) show_percentage();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void show_percentage();

  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  int shown_percent_ = 0;
  long long same_from_ = 0;  // progress values that show shown_percent_: [same_from_, same_until_)
  long long same_until_ = 1;
  std::array<QStaticText, 101> percent_texts_;  // "0%" to "100%", laid out on first use
};

}  // namespace tavrinel::ui
