#include "ui/changes_window.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tavrinel::ui {
namespace {

constexpr int kGridRows = 512;
constexpr int kCellsPerBlock = 8;

QString swatch(const char* colour, const QString& text, std::uint32_t count) {
  return QStringLiteral(
             "<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> %2: %3&nbsp;&nbsp; ")
      .arg(colour, text)
      .arg(count);
}

}  // namespace

ChangesView::ChangesView(QWidget* parent) : QWidget(parent) {
  setObjectName("ChangesView");
  setMouseTracking(true);
  setMinimumSize(400, 280);
}

void ChangesView::set_image(QImage image) {
  image_ = std::move(image);
  fitted_ = false;
  fit();
  update();
}

void ChangesView::fit() {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  zoom_ = std::min(static_cast<double>(width()) / image_.width(),
                   static_cast<double>(height()) / image_.height());
  offset_ =
      QPointF((width() - image_.width() * zoom_) / 2, (height() - image_.height() * zoom_) / 2);
  fitted_ = true;
}

void ChangesView::resizeEvent(QResizeEvent* event) {
  if (!fitted_) fit();
  QWidget::resizeEvent(event);
}

std::optional<QPointF> ChangesView::image_point(QPointF view_point) const {
  if (image_.isNull()) return std::nullopt;
  const QPointF p = (view_point - offset_) / zoom_;
  if (p.x() < 0 || p.y() < 0 || p.x() >= image_.width() || p.y() >= image_.height())
    return std::nullopt;
  return p;
}

void ChangesView::zoom_at(QPointF view_point, double factor) {
  const double zoom = std::clamp(zoom_ * factor, 0.05, 64.0);
  const QPointF spot = (view_point - offset_) / zoom_;
  zoom_ = zoom;
  offset_ = view_point - spot * zoom_;
  update();
}

void ChangesView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  painter.translate(offset_);
  painter.scale(zoom_, zoom_);
  painter.drawImage(QPointF(0, 0), image_);
}

void ChangesView::wheelEvent(QWheelEvent* event) {
  zoom_at(event->position(), std::pow(1.25, event->angleDelta().y() / 120.0));
  event->accept();
}

void ChangesView::mousePressEvent(QMouseEvent* event) {
  drag_from_ = event->position();
  QWidget::mousePressEvent(event);
}

void ChangesView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons().testFlag(Qt::LeftButton)) {
    pan(event->position() - drag_from_);
    drag_from_ = event->position();
  }
  emit pointer_moved(image_point(event->position()));
}

ChangesWindow::ChangesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      view_(new ChangesView(this)),
      legend_(new QLabel(this)),
      position_(new QLabel(this)) {
  setObjectName("ChangesWindow");
  setWindowTitle("Changes");
  legend_->setObjectName("Legend");
  legend_->setTextFormat(Qt::RichText);
  position_->setObjectName("Position");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(view_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(legend_, 1);
  bottom->addWidget(position_);
  layout->addLayout(bottom);
  resize(800, 600);
  connect(view_, &ChangesView::pointer_moved, this, [this](std::optional<QPointF> p) {
    position_->setText(p ? position_text(*p, pixels_per_block_) : QString());
  });
}

void ChangesWindow::set_picture(QImage image, unsigned pixels_per_block, ChangeLegend legend) {
  pixels_per_block_ = pixels_per_block;
  view_->set_image(std::move(image));
  legend_->setText(swatch("#ff2828", "map patch", legend.map) +
                   swatch("#00c8ff", "statics patch", legend.statics) +
                   swatch("#ffe600", "both", legend.both));
}

QString ChangesWindow::position_text(QPointF p, unsigned pixels_per_block) {
  const double per_block = pixels_per_block;
  const int cell_x = static_cast<int>(p.x() * kCellsPerBlock / per_block);
  const int cell_y = static_cast<int>(p.y() * kCellsPerBlock / per_block);
  const int column = cell_x / kCellsPerBlock;
  const int row = cell_y / kCellsPerBlock;
  return QStringLiteral("Block %1 (column %2, row %3), cell %4, %5")
      .arg(column * kGridRows + row)
      .arg(column)
      .arg(row)
      .arg(cell_x)
      .arg(cell_y);
}

}  // namespace tavrinel::ui
