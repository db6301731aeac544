/*
 * Keeps the zoom and offset that place a picture in a view. A view point is offset plus picture
 * point times zoom, and the methods here solve that for whichever part they need. While fitted_ is
 * set, a new view size fits the picture again; zooming past the fit clears it.
 */
#include "desk/changes_view.h"

#include <algorithm>
#include <cmath>

#include "common/index_entry.h"

namespace tavrinel::desk {
namespace {

constexpr int kGridRows = static_cast<int>(common::kMapGridRows);

}  // namespace

void ChangesZoom::set_picture(int width, int height, unsigned pixels_per_block) {
  width_ = width;
  height_ = height;
  // At least 1, because most_zoom divides by it.
  pixels_per_block_ = std::max(pixels_per_block, 1u);
  fit();
}

void ChangesZoom::resize_view(int width, int height) {
  view_width_ = width;
  view_height_ = height;
  // A zoomed picture keeps its zoom, unless the view has grown past it: the fit is the least.
  if (fitted_ || zoom_ < fit_zoom()) fit();
}

// With 2 pixels per block this is 16 * 8 / 2 = 64.
double ChangesZoom::most_zoom() const {
  return kMostPixelsPerCell * kCellsPerBlock / pixels_per_block_;
}

double ChangesZoom::fit_zoom() const {
  if (!has_picture() || view_width_ <= 0 || view_height_ <= 0) return 1;
  const double fit = std::min(static_cast<double>(view_width_) / width_,
                              static_cast<double>(view_height_) / height_);
  // The cap keeps the fit from exceeding the largest zoom when a tiny picture meets a large view.
  return std::min(fit, most_zoom());
}

void ChangesZoom::fit() {
  fitted_ = true;
  zoom_ = fit_zoom();
  offset_ = {(view_width_ - width_ * zoom_) / 2, (view_height_ - height_ * zoom_) / 2};
}

void ChangesZoom::zoom_at(PointF view_point, double factor) {
  const double zoom = std::min(zoom_ * factor, most_zoom());
  if (zoom <= fit_zoom()) {
    fit();
    return;
  }
  // The spot is worked out with the old zoom and offset, so this must come before zoom_ changes.
  const PointF spot{(view_point.x - offset_.x) / zoom_, (view_point.y - offset_.y) / zoom_};
  zoom_ = zoom;
  offset_ = {view_point.x - spot.x * zoom_, view_point.y - spot.y * zoom_};
  fitted_ = false;
}

// A turn of 120 gives 1.25 and one of -120 gives 0.8, so opposite turns cancel out; partial steps
// scale smoothly.
double ChangesZoom::wheel_factor(int delta) { return std::pow(kWheelZoomStep, delta / 120.0); }

std::optional<PointF> ChangesZoom::picture_point(PointF view_point) const {
  if (!has_picture()) return std::nullopt;
  const PointF p{(view_point.x - offset_.x) / zoom_, (view_point.y - offset_.y) / zoom_};
  if (p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_) return std::nullopt;
  return p;
}

// Blocks are numbered down each column. At 2 pixels per block, the point (2, 2.25) is cell 8, 9
// and so column 1, row 1.
std::string position_text(PointF p, unsigned pixels_per_block) {
  const double per_block = pixels_per_block;
  const int cell_x = static_cast<int>(p.x * kCellsPerBlock / per_block);
  const int cell_y = static_cast<int>(p.y * kCellsPerBlock / per_block);
  const int column = cell_x / kCellsPerBlock;
  const int row = cell_y / kCellsPerBlock;
  return "Block " + std::to_string(column * kGridRows + row) + " (column " +
         std::to_string(column) + ", row " + std::to_string(row) + "), cell " +
         std::to_string(cell_x) + ", " + std::to_string(cell_y);
}

}  // namespace tavrinel::desk
