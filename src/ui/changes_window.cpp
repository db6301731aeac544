#include "ui/changes_window.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "check/picture_key.h"
#include "common/index_entry.h"
#include "ui/window_placement.h"

namespace tavrinel::ui {
namespace {

// The share of the screen's free area that the window takes at most when it first opens.
constexpr double kMostScreenShare = 0.9;

QString swatch(const KeyRow& row) {
  // The two-argument arg() fills both places in one pass, so a "%1" inside the row's text is not
  // replaced in turn. The plain space at the end lets the legend wrap between entries.
  return QStringLiteral(
             "<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> %2&nbsp;&nbsp; ")
      .arg(QColor(row.colour).name(), row.text.toHtmlEscaped());
}

}  // namespace

std::vector<KeyRow> key_rows(const ChangeLegend& legend) {
  // Relies on check::key_rows giving at least three rows in the order of the counts passed in:
  // map, statics, both. A change of order there would pair texts with the wrong colours.
  const std::vector<check::KeyRow> rows =
      check::key_rows({legend.map.blocks, legend.statics.blocks, legend.both.blocks});
  return {{legend.map.colour, QString::fromStdString(rows[0].text)},
          {legend.statics.colour, QString::fromStdString(rows[1].text)},
          {legend.both.colour, QString::fromStdString(rows[2].text)}};
}

ChangesView::ChangesView(QWidget* parent) : QWidget(parent) {
  setObjectName("ChangesView");
  // Without tracking, Qt sends move events only while a button is held, and the position line
  // would stay still on a plain hover.
  setMouseTracking(true);
  setMinimumSize(160, 100);
}

void ChangesView::set_image(QImage image, unsigned pixels_per_block) {
  image_ = std::move(image);
  // The view's size goes in before the picture, so that the new picture is fitted to the widget as
  // it is now.
  zoom_.resize_view(width(), height());
  zoom_.set_picture(image_.width(), image_.height(), pixels_per_block);
  updateGeometry();
  update();
}

QSize ChangesView::sizeHint() const {
  return image_.isNull() ? QSize(static_cast<int>(common::kMapGridColumns),
                                 static_cast<int>(common::kMapGridRows))
                         : image_.size();
}

void ChangesView::fit_to_view() {
  zoom_.fit();
  update();
}

void ChangesView::resizeEvent(QResizeEvent* event) {
  zoom_.resize_view(width(), height());
  update();
  QWidget::resizeEvent(event);
}

std::optional<QPointF> ChangesView::image_point(QPointF view_point) const {
  const auto p = zoom_.picture_point({view_point.x(), view_point.y()});
  if (!p) return std::nullopt;
  return QPointF(p->x, p->y);
}

void ChangesView::zoom_at(QPointF view_point, double factor) {
  zoom_.zoom_at({view_point.x(), view_point.y()}, factor);
  update();
}

void ChangesView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  // Translate before scale keeps the offset in view pixels: with offset 10 and zoom 2, picture x 5
  // is drawn at 10 + 5 * 2 = 20.
  painter.translate(zoom_.offset().x, zoom_.offset().y);
  painter.scale(zoom_.zoom(), zoom_.zoom());
  painter.drawImage(QPointF(0, 0), image_);
}

void ChangesView::wheelEvent(QWheelEvent* event) {
  zoom_at(event->position(), desk::ChangesZoom::wheel_factor(event->angleDelta().y()));
  event->accept();
}

void ChangesView::mousePressEvent(QMouseEvent* event) {
  drag_from_ = event->position();
  QWidget::mousePressEvent(event);
}

void ChangesView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons().testFlag(Qt::LeftButton)) {
    pan(event->position() - drag_from_);
    // Each move pans only by the step since the last one: a drag from x 100 to 103 to 105 pans by
    // 3, then 2. Without this line the second step would pan by 5.
    drag_from_ = event->position();
  }
  // Sent after the pan, so the point is measured against the picture's new place.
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
  // The lambda reads pixels_per_block_ when the signal arrives, so the one connection serves every
  // later picture.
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
  // The view must own both actions: ActionsContextMenu builds the menu from the widget's own
  // action list, and an action's shortcut works only once it is added to a widget.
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
  // Only the first show sizes and places the window; hiding and showing it again keeps what the
  // user chose.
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
    // With a free area of 1920 by 1080 the limit is 1728 by 972; a smaller size hint stays as it
    // is.
    size = size.boundedTo(QSize(static_cast<int>(free.width() * kMostScreenShare),
                                static_cast<int>(free.height() * kMostScreenShare)));
  }
  // The minimum is applied last, so on a very small screen it wins over the screen share.
  resize(size.expandedTo(minimumSizeHint()));
}

QString ChangesWindow::position_text(QPointF p, unsigned pixels_per_block) {
  return QString::fromStdString(desk::position_text({p.x(), p.y()}, pixels_per_block));
}

}  // namespace tavrinel::ui
