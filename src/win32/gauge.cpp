#include "win32/gauge.h"

#include <string>

#include "desk/run_view.h"
#include "win32/control_ids.h"

namespace tavrinel::win32 {

Gauge::Gauge(HWND parent, int id) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kGaugeClass, &wc) == 0) {
    wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Gauge::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kGaugeClass;
    RegisterClassExW(&wc);
  }
  // Created with no size; the parent form gives it its place through adopt.
  hwnd_ = CreateWindowExW(0, kGaugeClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleW(nullptr), this);
}

LRESULT CALLBACK Gauge::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* gauge = reinterpret_cast<Gauge*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (gauge != nullptr) {
        gauge->hwnd_ = hwnd;
        gauge->paint(dc);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      if (gauge != nullptr) gauge->font_ = reinterpret_cast<HFONT>(wparam);
      if (lparam != 0) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(gauge != nullptr ? gauge->font_ : nullptr);
    case WM_TIMER:
      if (gauge != nullptr && gauge->busy_) {
        ++gauge->busy_step_;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case kGaugePercentMessage:
      return gauge != nullptr ? gauge->scale_.percent_done() : 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void Gauge::set_busy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  busy_step_ = 0;
  if (busy) {
    SetTimer(hwnd_, 1, desk::kBusyStepMs, nullptr);
  } else {
    KillTimer(hwnd_, 1);
  }
  repaint();
}

void Gauge::paint(HDC dc) {
  RECT frame{};
  GetClientRect(hwnd_, &frame);
  RECT inside{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
  FillRect(dc, &inside, GetSysColorBrush(COLOR_WINDOW));
  if (busy_) {
    const desk::BusyBlock block = desk::busy_block(inside.right - inside.left, busy_step_);
    RECT bar{inside.left + block.left, inside.top, inside.left + block.left + block.width,
             inside.bottom};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    return;
  }
  const int percent = scale_.percent_done();
  RECT bar = inside;
  bar.right = inside.left + (inside.right - inside.left) * percent / 100;
  FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));

  // The percentage in the text colour over the empty part and inverted over the bar.
  const std::wstring text = std::to_wstring(percent) + L"%";
  HGDIOBJ old_font = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(dc, text.c_str(), -1, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  HRGN clip = CreateRectRgnIndirect(&bar);
  SelectClipRgn(dc, clip);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  DrawTextW(dc, text.c_str(), -1, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  SelectObject(dc, old_font);
}

}  // namespace tavrinel::win32
