#include "ui/cgauge.h"

#include <QPainter>
#include <algorithm>

namespace tavrinel::ui {

CGauge::CGauge(QWidget* parent) : QWidget(parent) {
  // The bar is painted whole each time: no background to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int CGauge::percent_done() const {
  if (max_ <= min_) return 0;
  return static_cast<int>(static_cast<long long>(progress_ - min_) * 100 / (max_ - min_));
}

void CGauge::set_min_value(int value) {
  min_ = value;
  max_ = std::max(max_, min_);
  progress_ = std::clamp(progress_, min_, max_);
  show_percentage();
}

void CGauge::set_max_value(int value) {
  max_ = value;
  min_ = std::min(min_, max_);
  progress_ = std::clamp(progress_, min_, max_);
  show_percentage();
}

void CGauge::set_progress(int value) {
  progress_ = std::clamp(value, min_, max_);
  show_percentage();
}

void CGauge::show_percentage() {
  const int now = percent_done();
  if (now == shown_percent_) return;
  shown_percent_ = now;
  // repaint(), not update(): a run does not return to the event loop until it ends.
  repaint();
}

void CGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inside, palette().color(QPalette::Base));
  const int filled = inside.width() * shown_percent_ / 100;
  painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()),
                   palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(frame);

  // The percentage, in the text colour over the empty part and inverted over the bar.
  const QString text = QString::number(shown_percent_) + QLatin1Char('%');
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(inside, Qt::AlignCenter, text);
  painter.setClipRect(QRect(inside.left(), inside.top(), filled, inside.height()));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(inside, Qt::AlignCenter, text);
}

}  // namespace tavrinel::ui
