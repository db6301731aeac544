#include "ui/cgauge.h"

#include <QPainter>

#include "desk/run_view.h"

namespace tavrinel::ui {

CGauge::CGauge(QWidget* parent) : QWidget(parent) {
  // The bar is painted whole each time: no background to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGauge::set_busy(bool busy) {
  if (busy == this->busy()) return;
  if (busy) {
    busy_timer_ = new QTimer(this);
    busy_step_ = 0;
    connect(busy_timer_, &QTimer::timeout, this, [this] {
      ++busy_step_;
      update();
    });
    busy_timer_->start(desk::kBusyStepMs);
  } else {
    delete busy_timer_;
    busy_timer_ = nullptr;
  }
  update();
}

void CGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inside, palette().color(QPalette::Base));
  if (busy()) {
    const desk::BusyBlock block = desk::busy_block(inside.width(), busy_step_);
    painter.fillRect(QRect(inside.left() + block.left, inside.top(), block.width, inside.height()),
                     palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame);
    return;
  }
  const int filled = inside.width() * percent_done() / 100;
  painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()),
                   palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(frame);

  // The percentage, in the text colour over the empty part and inverted over the bar. Its
  // layout is made once per percentage: a run repaints the gauge a hundred times per generator.
  QStaticText& text = percent_texts_[static_cast<std::size_t>(percent_done())];
  if (text.text().isEmpty()) {
    text.setText(QString::number(percent_done()) + QLatin1Char('%'));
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
