// The arithmetic of the changes window's view: the picture fitted to the view and centred,
// zoom around a point of the view between the fit and 16 screen pixels per cell, panning, the
// picture point under the pointer and the text that names it.
//   ChangesZoom z;  z.set_picture(1536, 1024, 2);  z.resize_view(800, 600);
//   z.zoom_at(400, 300, 1.25);   // the spot under (400, 300) stays there
#pragma once

#include <optional>
#include <string>

namespace tavrinel::desk {

// Each block side is 8 cells; the zoom ends where a cell is this many screen pixels wide.
inline constexpr int kCellsPerBlock = 8;
inline constexpr double kMostPixelsPerCell = 16;
// One wheel step (120 units) zooms by this factor.
inline constexpr double kWheelZoomStep = 1.25;

struct PointF {
  double x = 0, y = 0;
};

class ChangesZoom {
 public:
  // A picture of width x height pixels, pixels_per_block per block side; fits it to the view.
  void set_picture(int width, int height, unsigned pixels_per_block);
  // The view's new size: a fitted picture follows it, and a zoom below the new fit becomes it.
  void resize_view(int width, int height);

  bool has_picture() const { return width_ > 0 && height_ > 0; }
  double zoom() const { return zoom_; }
  double fit_zoom() const;
  double most_zoom() const;
  bool fitted() const { return fitted_; }
  PointF offset() const { return offset_; }  // the picture's top left corner in the view

  // Fits the whole picture into the view, centred, and follows the view's size from now on.
  void fit();
  // Zooms by factor around the view point, which stays over the same spot of the picture. A
  // zoom to the fit or below fits the picture again.
  void zoom_at(PointF view_point, double factor);
  // The factor of a wheel turn of delta units (120 a step).
  static double wheel_factor(int delta);
  void pan(PointF by) { offset_.x += by.x, offset_.y += by.y; }
  // The picture's pixel coordinates under a point of the view, when it is on the picture.
  std::optional<PointF> picture_point(PointF view_point) const;

 private:
  int width_ = 0, height_ = 0;
  int view_width_ = 0, view_height_ = 0;
  unsigned pixels_per_block_ = 1;
  double zoom_ = 1;
  PointF offset_;
  bool fitted_ = true;
};

// The text under the picture for a point of it: "Block 513 (column 1, row 1), cell 8, 9".
std::string position_text(PointF p, unsigned pixels_per_block);

}  // namespace tavrinel::desk
