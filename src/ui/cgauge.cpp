#include "ui/cgauge.h"

#include <QPainter>
#include <algorithm>
#include <limits>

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

void CGauge::show_percentage() {
  const int now = percent_done();
  if (max_ > min_) {
    // The progress values that show the same whole percentage: [same_from_, same_until_).
    const long long span = static_cast<long long>(max_) - min_;
    same_from_ = min_ + (now * span + 99) / 100;
    same_until_ = min_ + ((now + 1) * span + 99) / 100;
  } else {
    same_from_ = std::numeric_limits<long long>::min();
    same_until_ = std::numeric_limits<long long>::max();
  }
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

  // The percentage, in the text colour over the empty part and inverted over the bar. Its
  // layout is made once per percentage: a run repaints the gauge a hundred times per generator.
  QStaticText& text = percent_texts_[static_cast<std::size_t>(shown_percent_)];
  if (text.text().isEmpty()) {
    text.setText(QString::number(shown_percent_) + QLatin1Char('%'));
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font());
  }
  const QSizeF size = text.size();
  const QPointF at(inside.left() + (inside.width() - size.width()) / 2,
                   inside.top() + (inside.height() - size.height()) / 2);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawStaticText(at, text);
  painter.setClipRect(QRect(inside.left(), inside.top(), filled, inside.height()));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawStaticText(at, text);
}

}  // namespace tavrinel::ui
