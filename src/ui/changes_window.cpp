#include "ui/changes_window.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

constexpr int kGridRows = 512;
// The share of the screen's free area that the window takes at most when it first opens.
constexpr double kMostScreenShare = 0.9;

QString swatch(const KeyRow& row) {
  return QStringLiteral(
             "<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> %2&nbsp;&nbsp; ")
      .arg(QColor(row.colour).name(), row.text.toHtmlEscaped());
}

}  // namespace

std::vector<KeyRow> key_rows(const ChangeLegend& legend) {
  return {{legend.map.colour, QStringLiteral("map patch: %1").arg(legend.map.blocks)},
          {legend.statics.colour, QStringLiteral("statics patch: %1").arg(legend.statics.blocks)},
          {legend.both.colour, QStringLiteral("both: %1").arg(legend.both.blocks)}};
}

ChangesView::ChangesView(QWidget* parent) : QWidget(parent) {
  setObjectName("ChangesView");
  setMouseTracking(true);
  setMinimumSize(160, 100);
}

void ChangesView::set_image(QImage image, unsigned pixels_per_block) {
  image_ = std::move(image);
  pixels_per_block_ = std::max(pixels_per_block, 1u);
  updateGeometry();
  fit_to_view();
}

QSize ChangesView::sizeHint() const { return image_.isNull() ? QSize(768, 512) : image_.size(); }

double ChangesView::most_zoom() const {
  return kMostPixelsPerCell * kCellsPerBlock / pixels_per_block_;
}

double ChangesView::fit_zoom() const {
  if (image_.isNull() || width() <= 0 || height() <= 0) return 1;
  const double fit = std::min(static_cast<double>(width()) / image_.width(),
                              static_cast<double>(height()) / image_.height());
  return std::min(fit, most_zoom());
}

void ChangesView::fit_to_view() {
  fitted_ = true;
  zoom_ = fit_zoom();
  offset_ =
      QPointF((width() - image_.width() * zoom_) / 2, (height() - image_.height() * zoom_) / 2);
  update();
}

void ChangesView::resizeEvent(QResizeEvent* event) {
  // A zoomed picture keeps its zoom, unless the view has grown past it: the fit is the least.
  if (fitted_ || zoom_ < fit_zoom()) fit_to_view();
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
  const double zoom = std::min(zoom_ * factor, most_zoom());
  if (zoom <= fit_zoom()) {
    fit_to_view();
    return;
  }
  const QPointF spot = (view_point - offset_) / zoom_;
  zoom_ = zoom;
  offset_ = view_point - spot * zoom_;
  fitted_ = false;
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

void ChangesView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) fit_to_view();
  event->accept();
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
  legend_->setWordWrap(true);
  position_->setObjectName("Position");
  // The texts below the picture never widen the window: the legend wraps, the position is cut.
  legend_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  position_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(view_, 1);
  layout->addWidget(legend_);
  layout->addWidget(position_);
  connect(view_, &ChangesView::pointer_moved, this, [this](std::optional<QPointF> p) {
    position_->setText(p ? position_text(*p, pixels_per_block_) : QString());
  });

  auto* fit = new QAction("Fit", this);
  fit->setObjectName("Fit");
  fit->setShortcut(Qt::Key_0);
  connect(fit, &QAction::triggered, view_, &ChangesView::fit_to_view);
  auto* save = new QAction(QStringLiteral("Save picture\u2026"), this);
  save->setObjectName("SavePicture");
  connect(save, &QAction::triggered, this, &ChangesWindow::save_picture_requested);
  view_->addAction(fit);
  view_->addAction(save);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ChangesWindow::set_picture(QImage image, unsigned pixels_per_block, ChangeLegend legend) {
  pixels_per_block_ = pixels_per_block;
  view_->set_image(std::move(image), pixels_per_block);
  QString text;
  for (const KeyRow& row : key_rows(legend)) text += swatch(row);
  legend_->setText(text + QStringLiteral("<br>") + QString(kMultiNote).toHtmlEscaped());
}

void ChangesWindow::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    size_to_screen();
    center_on_screen(this);
  }
  QWidget::showEvent(event);
}

void ChangesWindow::size_to_screen() {
  const QScreen* screen = this->screen();
  QSize size = sizeHint();
  if (screen != nullptr) {
    const QSize free = screen->availableGeometry().size();
    size = size.boundedTo(QSize(static_cast<int>(free.width() * kMostScreenShare),
                                static_cast<int>(free.height() * kMostScreenShare)));
  }
  resize(size.expandedTo(minimumSizeHint()));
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
