#include "ui/cgauge.h"

#include <QPainter>

namespace tavrinel::ui {

CGauge::CGauge(QWidget* parent) : QWidget(parent) {
  // The bar is painted whole each time: no background to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inside, palette().color(QPalette::Base));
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
