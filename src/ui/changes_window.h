// The changes window: the picture of where a patch changes the world, with zoom (the wheel),
// pan (dragging), a legend with the count of each colour, and the block number and cell
// coordinates under the pointer. The picture fits the window when it opens and follows the
// window's size until the user zooms in; "Fit" (the key 0, a double click, the context menu)
// brings that back. Zoom stays between the fit and 16 screen pixels per cell.
//   auto* window = new ChangesWindow;  window->set_picture(image, 2, legend);  window->show();
#pragma once

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "check/picture_key.h"
#include "desk/changes_view.h"

namespace tavrinel::ui {

// One colour of the picture: the blocks it marks and how many there are.
struct LegendEntry {
  QRgb colour = 0;
  std::uint32_t blocks = 0;
};

struct ChangeLegend {
  LegendEntry map;      // blocks that only the map patch changes
  LegendEntry statics;  // blocks that only the statics patch changes or removes
  LegendEntry both;
};

// The picture's key, for the window's legend and the saved picture alike: each colour with what
// it marks and its count ("map patch: 12"), then why no multi change shows.
struct KeyRow {
  QRgb colour;
  QString text;
};
std::vector<KeyRow> key_rows(const ChangeLegend& legend);
inline constexpr const char* kMultiNote = check::kMultiNote.data();

using desk::kCellsPerBlock;
using desk::kMostPixelsPerCell;

// The picture itself: drawn pixel for pixel at any zoom, so that blocks stay sharp.
class ChangesView : public QWidget {
  Q_OBJECT

 public:
  explicit ChangesView(QWidget* parent = nullptr);
  // pixels_per_block: picture pixels per block side. The picture is fitted to the view.
  void set_image(QImage image, unsigned pixels_per_block);
  const QImage& image() const { return image_; }
  // The picture's pixel coordinates (fractional) under a point of the view, when it is on it.
  std::optional<QPointF> image_point(QPointF view_point) const;
  // Screen pixels per picture pixel.
  double zoom() const { return zoom_.zoom(); }
  // The zoom at which the whole picture fits the view, and the largest one.
  double fit_zoom() const { return zoom_.fit_zoom(); }
  double most_zoom() const { return zoom_.most_zoom(); }
  // Whether the picture is fitted and follows the view's size.
  bool fitted() const { return zoom_.fitted(); }
  // Zooms by factor around the view point, which stays over the same spot of the picture. A
  // zoom out to the fit or below fits the picture again.
  void zoom_at(QPointF view_point, double factor);
  void pan(QPointF by) { zoom_.pan({by.x(), by.y()}), update(); }
  // Fits the whole picture into the view, centred, and follows the view's size from now on.
  void fit_to_view();
  QSize sizeHint() const override;

 signals:
  void pointer_moved(std::optional<QPointF> image_point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage image_;
  desk::ChangesZoom zoom_;
  QPointF drag_from_;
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

 signals:
  // "Save picture…" was chosen in the context menu.
  void save_picture_requested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The first size: the picture at one screen pixel per picture pixel, within 90 % of the screen.
  void size_to_screen();

  ChangesView* view_;
  QLabel* legend_;
  QLabel* position_;
  unsigned pixels_per_block_ = 1;
  bool placed_ = false;
};

}  // namespace tavrinel::ui
