// The changes window: the picture of where a patch changes the world, with zoom (the wheel),
// pan (dragging), a legend with the count of each colour, and the block number and cell
// coordinates under the pointer.
//   auto* window = new ChangesWindow;  window->set_picture(image, 2, {12, 40, 3});  window->show();
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace tavrinel::ui {

struct ChangeLegend {
  std::uint32_t map = 0;      // blocks that only the map patch changes
  std::uint32_t statics = 0;  // blocks that only the statics patch changes or removes
  std::uint32_t both = 0;
};

// The picture itself: drawn pixel for pixel at any zoom, so that blocks stay sharp.
class ChangesView : public QWidget {
  Q_OBJECT

 public:
  explicit ChangesView(QWidget* parent = nullptr);
  void set_image(QImage image);
  // The picture's pixel coordinates (fractional) under a point of the view, when it is on it.
  std::optional<QPointF> image_point(QPointF view_point) const;
  double zoom() const { return zoom_; }
  // Zooms by factor around the view point, which stays over the same spot of the picture.
  void zoom_at(QPointF view_point, double factor);
  void pan(QPointF by) { offset_ += by, update(); }

 signals:
  void pointer_moved(std::optional<QPointF> image_point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  QImage image_;
  double zoom_ = 1;
  QPointF offset_;  // where the picture's top left corner stands in the view
  QPointF drag_from_;
  bool fitted_ = false;
};

class ChangesWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ChangesWindow(QWidget* parent = nullptr);
  // image: pixels_per_block pixels per block side, block n at column n / 512, row n % 512.
  void set_picture(QImage image, unsigned pixels_per_block, ChangeLegend legend);
  ChangesView* view() const { return view_; }
  // The text under the picture for a point of it: block number, its column and row, the cell.
  static QString position_text(QPointF p, unsigned pixels_per_block);

 private:
  ChangesView* view_;
  QLabel* legend_;
  QLabel* position_;
  unsigned pixels_per_block_ = 1;
};

}  // namespace tavrinel::ui
