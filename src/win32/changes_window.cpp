#include "win32/changes_window.h"

#include <windowsx.h>

#include <algorithm>

#include "check/picture_key.h"
#include "common/index_entry.h"
#include "win32/control_ids.h"
#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

// The share of the screen's work area that the window takes at most when it first opens.
constexpr int kMostScreenPercent = 90;

}  // namespace

ChangesWindow::ChangesWindow() {
  create(kChangesClass, L"Changes", WS_OVERLAPPEDWINDOW, 0,
         static_cast<int>(common::kMapGridColumns), static_cast<int>(common::kMapGridRows) + 54);
}

void ChangesWindow::set_picture(desk::ChangesPicture picture, unsigned pixels_per_block) {
  picture_ = std::move(picture);
  pixels_per_block_ = pixels_per_block;
  const check::RgbImage& image = picture_.image;
  // The width is widened first, so the product is formed in size_t.
  bgrx_.resize(std::size_t{image.width} * image.height);
  for (std::size_t i = 0; i < bgrx_.size(); ++i) {
    const std::uint8_t* p = image.pixels.data() + i * 3;
    // Packs three bytes into the layout of a 32-bit BI_RGB bitmap: 255, 128, 0 becomes 0x00FF8000,
    // in memory 00 80 FF 00, which is blue, green, red and an unused byte. Rows of whole 32-bit
    // values need no padding.
    bgrx_[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  update_view_size();
  zoom_.set_picture(static_cast<int>(image.width), static_cast<int>(image.height),
                    pixels_per_block);
  InvalidateRect(hwnd(), nullptr, TRUE);
}

void ChangesWindow::show() {
  // Only the first opening sets size and place; later ones keep what the user has made of them.
  if (!placed_) {
    placed_ = true;
    // The picture at one screen pixel per picture pixel, within 90 % of the screen.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &info);
    RECT r{0, 0, static_cast<LONG>(picture_.image.width),
           static_cast<LONG>(picture_.image.height) + strip_height()};
    // Grows the client size by the frame. Left and top become negative, which is why the width is
    // taken as right - left.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // On a work area of 1920 by 1040 the limits are 1728 and 936.
    const LONG most_width = (info.rcWork.right - info.rcWork.left) * kMostScreenPercent / 100;
    const LONG most_height = (info.rcWork.bottom - info.rcWork.top) * kMostScreenPercent / 100;
    SetWindowPos(hwnd(), nullptr, 0, 0, std::min(r.right - r.left, most_width),
                 std::min(r.bottom - r.top, most_height), SWP_NOMOVE | SWP_NOZORDER);
    center();
  }
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
}

RECT ChangesWindow::view_rect() const {
  RECT r{};
  GetClientRect(hwnd(), &r);
  // A window lower than the strip gives a view of height zero, not a negative one.
  r.bottom = std::max(r.top, r.bottom - strip_height());
  return r;
}

void ChangesWindow::update_view_size() {
  const RECT r = view_rect();
  zoom_.resize_view(r.right - r.left, r.bottom - r.top);
}

void ChangesWindow::paint(HDC dc) {
  const RECT view = view_rect();
  RECT client{};
  GetClientRect(hwnd(), &client);
  // Everything is drawn into a bitmap in memory and copied to the window in one step, so no
  // half-drawn state is seen.
  HDC buffer = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old_bitmap = SelectObject(buffer, bitmap);
  FillRect(buffer, &view, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT strip{0, view.bottom, client.right, client.bottom};
  FillRect(buffer, &strip, GetSysColorBrush(COLOR_BTNFACE));

  const check::RgbImage& image = picture_.image;
  if (zoom_.has_picture()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(image.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(image.height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Only the part of the picture that the view shows, pixel for pixel.
    const double z = zoom_.zoom();
    const desk::PointF offset = zoom_.offset();
    // Finds the source pixels in view. With zoom 2, offset.x -100, a view 400 wide and a picture
    // 1000 wide, left is 50 and right is (400 + 100) / 2 + 1 = 251, so 201 pixels are drawn from x
    // 0 on, 402 wide. The extra 1 covers a last pixel shown in part; a positive offset starts at
    // pixel 0.
    const double left = std::max(0.0, -offset.x / z), top = std::max(0.0, -offset.y / z);
    const double right = std::min<double>(image.width, (view.right - offset.x) / z + 1);
    const double bottom = std::min<double>(image.height, (view.bottom - offset.y) / z + 1);
    const int sx = static_cast<int>(left), sy = static_cast<int>(top);
    const int sw = static_cast<int>(right) - sx, sh = static_cast<int>(bottom) - sy;
    // Nothing is left to draw when the picture lies wholly outside the view.
    if (sw > 0 && sh > 0) {
      // Whole source pixels can reach past the view, as the 402 above do; the clip keeps them off
      // the strip.
      IntersectClipRect(buffer, view.left, view.top, view.right, view.bottom);
      // This mode does not blend neighbouring pixels, so the colours stay those of the key.
      SetStretchBltMode(buffer, COLORONCOLOR);
      StretchDIBits(buffer, static_cast<int>(offset.x + sx * z),
                    static_cast<int>(offset.y + sy * z), static_cast<int>(sw * z + 0.5),
                    static_cast<int>(sh * z + 0.5), sx, static_cast<int>(image.height) - sy - sh,
                    sw, sh, bgrx_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      // Lifts the clip, or the texts below would not appear.
      SelectClipRgn(buffer, nullptr);
    }
  }

  HGDIOBJ old_font = SelectObject(buffer, font());
  SetBkMode(buffer, TRANSPARENT);
  SetTextColor(buffer, GetSysColor(COLOR_BTNTEXT));
  const int line = scale(18);
  int x = scale(6);
  const int y = view.bottom + scale(3);
  // The entries run from left to right, each placed by the measured width of the one before.
  // Unscaled, a text 50 wide in the first entry has its swatch at 6 to 22 and starts at 26, and
  // the next swatch starts at 26 + 50 + 16 = 92.
  for (const check::KeyRow& row : check::key_rows(picture_.counts)) {
    RECT swatch{x, y + scale(2), x + scale(16), y + scale(12)};
    HBRUSH brush = CreateSolidBrush(RGB(row.colour.r, row.colour.g, row.colour.b));
    FillRect(buffer, &swatch, brush);
    DeleteObject(brush);
    x = swatch.right + scale(4);
    const std::wstring text = widen(row.text);
    SIZE size{};
    GetTextExtentPoint32W(buffer, text.c_str(), static_cast<int>(text.size()), &size);
    TextOutW(buffer, x, y, text.c_str(), static_cast<int>(text.size()));
    x += size.cx + scale(16);
  }
  const std::wstring note = widen(check::kMultiNote);
  TextOutW(buffer, scale(6), y + line, note.c_str(), static_cast<int>(note.size()));
  TextOutW(buffer, scale(6), y + 2 * line, position_.c_str(), static_cast<int>(position_.size()));
  SelectObject(buffer, old_font);

  BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while a device context has it selected, so the old one goes back
  // first.
  SelectObject(buffer, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(buffer);
}

LRESULT ChangesWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd(), &ps);
      paint(dc);
      EndPaint(hwnd(), &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased; paint covers the whole client area, and erasing first
      // would flicker.
      return 1;
    case WM_SIZE:
      update_view_size();
      InvalidateRect(hwnd(), nullptr, FALSE);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // The wheel message carries screen coordinates, unlike the button and move messages.
      ScreenToClient(hwnd(), &at);
      zoom_.zoom_at({static_cast<double>(at.x), static_cast<double>(at.y)},
                    desk::ChangesZoom::wheel_factor(GET_WHEEL_DELTA_WPARAM(wparam)));
      InvalidateRect(hwnd(), nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      drag_from_ = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      dragging_ = true;
      // With the capture, moves and the release arrive even outside the window; otherwise a
      // release out there would leave dragging_ set.
      SetCapture(hwnd());
      return 0;
    case WM_LBUTTONUP:
      dragging_ = false;
      ReleaseCapture();
      return 0;
    case WM_MOUSEMOVE: {
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (dragging_) {
        // pan gets the step since the last move, so drag_from_ must follow the mouse. From x 10 to
        // 15 to 18 the steps are 5 and 3.
        zoom_.pan(
            {static_cast<double>(at.x - drag_from_.x), static_cast<double>(at.y - drag_from_.y)});
        drag_from_ = at;
      }
      const auto p = zoom_.picture_point({static_cast<double>(at.x), static_cast<double>(at.y)});
      // Off the picture there is no point, and the position line is emptied.
      position_ = p ? widen(desk::position_text(*p, pixels_per_block_)) : std::wstring();
      InvalidateRect(hwnd(), nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      zoom_.fit();
      InvalidateRect(hwnd(), nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (wparam == '0' || wparam == VK_NUMPAD0) {
        zoom_.fit();
        InvalidateRect(hwnd(), nullptr, FALSE);
        return 0;
      }
      break;
    case WM_CONTEXTMENU: {
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // A menu opened from the keyboard comes with -1, -1, so the mouse position is used instead.
      if (at.x == -1 && at.y == -1) GetCursorPos(&at);
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kFitId, L"Fit\t0");
      AppendMenuW(menu, MF_STRING, kSavePictureId, L"Save picture\u2026");
      // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, or zero
      // when the menu is dismissed.
      const int command =
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
      DestroyMenu(menu);
      if (command == kFitId) {
        zoom_.fit();
        InvalidateRect(hwnd(), nullptr, FALSE);
      } else if (command == kSavePictureId && save_) {
        save_();
      }
      return 0;
    }
    case WM_CLOSE:
      // Hiding keeps the window with its picture, zoom and placement for the next show; the
      // default handling would destroy it.
      ShowWindow(hwnd(), SW_HIDE);
      return 0;
    default:
      break;
  }
  return Form::handle(message, wparam, lparam);
}

}  // namespace tavrinel::win32
