#include "win32/form.h"

#include "win32/wide.h"

namespace tavrinel::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Windows 10 calls, looked up so that the program still starts on Windows 8.
template <typename Fn>
Fn user32_call(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

// Asks for the window's own DPI first; where the call is missing, hwnd is null or the answer is 0,
// the vertical DPI of the whole screen serves instead.
UINT window_dpi(HWND hwnd) {
  static const auto get = user32_call<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = get != nullptr && hwnd != nullptr ? get(hwnd) : 0;
  if (dpi != 0) return dpi;
  HDC dc = GetDC(nullptr);
  const int screen = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return screen > 0 ? static_cast<UINT>(screen) : 96;
}

// By now the derived part is gone, so messages sent during DestroyWindow reach Form::handle and no
// override. The window goes before the font, which its controls still use.
Form::~Form() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
}

void Form::create(const wchar_t* window_class, const std::wstring& caption, DWORD style,
                  DWORD ex_style, int client_width, int client_height, HWND owner) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), window_class, &wc) == 0) {
    wc = {};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS, windows of this class would get no double click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Form::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = window_class;
    RegisterClassExW(&wc);
  }
  style_ = style;
  ex_style_ = ex_style;
  client_width_ = client_width;
  client_height_ = client_height;
  CreateWindowExW(ex_style, window_class, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                  client_width, client_height, owner, nullptr, GetModuleHandleW(nullptr), this);
  // CreateWindowExW's result isn't kept: procedure has already set hwnd_ during the call. The size
  // passed there is provisional until fit_client_size adds the frame.
  apply_dpi(window_dpi(hwnd_));
  fit_client_size();
}

void Form::fit_client_size() {
  // At 144 DPI a 471 by 169 client area becomes 707 by 254, since MulDiv rounds halves up. The
  // adjustment then widens the rectangle around it, so its left and top can turn negative.
  RECT r{0, 0, scale(client_width_), scale(client_height_)};
  static const auto adjust = user32_call<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust != nullptr) {
    adjust(&r, style_, FALSE, ex_style_, dpi_);
  } else {
    AdjustWindowRectEx(&r, style_, FALSE, ex_style_);
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::center() {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& area = info.rcWork;
  const int width = window.right - window.left, height = window.bottom - window.top;
  SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Form::add(const wchar_t* control_class, const std::wstring& text, DWORD style, int id, int x,
               int y, int width, int height, bool on_page, DWORD ex_style) {
  HWND control = CreateWindowExW(ex_style, control_class, text.c_str(), WS_CHILD | style, 0, 0, 0,
                                 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  // The design rectangle is kept unscaled, so repeated DPI changes add up no rounding errors.
  placed_.push_back({control, {x, y, width, height}, on_page});
  const POINT origin = on_page ? page_origin_ : POINT{0, 0};
  SetWindowPos(control, nullptr, origin.x + scale(x), origin.y + scale(y), scale(width),
               scale(height), SWP_NOZORDER | SWP_NOACTIVATE);
  if (font_ != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

HWND Form::add(const desk::ControlRow& control, const desk::Placement& at, int id) {
  using K = desk::ControlKind;
  const wchar_t* control_class = L"BUTTON";
  DWORD style = WS_VISIBLE;
  switch (control.kind) {
    case K::GroupBox:
      style |= BS_GROUPBOX;
      break;
    case K::Label:
      control_class = L"STATIC";
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case K::Edit:
      control_class = L"EDIT";
      // A label whose text reaches into the field stays above it, whole.
      style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_CLIPSIBLINGS;
      break;
    case K::Button:
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
    case K::CheckBox:
      style |= WS_TABSTOP | BS_AUTOCHECKBOX;
      break;
    default:
      return nullptr;
  }
  HWND made = add(control_class, widen(control.text), style, id, at.x, at.y, control.width,
                  control.height, at.page >= 0);
  if (control.kind == K::Label) {
    placed_.back().fit_text = true;
    place(placed_.back());
  }
  return made;
}

void Form::raise_labels() {
  for (const Placed& p : placed_) {
    if (p.fit_text) {
      SetWindowPos(p.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
}

void Form::place(const Placed& p) {
  const POINT origin = p.on_page ? page_origin_ : POINT{0, 0};
  int width = scale(p.design.right), height = scale(p.design.bottom);
  if (p.fit_text) {
    // The text's extent in the font that the control draws it with.
    const std::wstring text = window_text(p.hwnd);
    HDC dc = GetDC(p.hwnd);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(p.hwnd, dc);
    width = extent.cx;
    height = extent.cy;
  }
  SetWindowPos(p.hwnd, nullptr, origin.x + scale(p.design.left), origin.y + scale(p.design.top),
               width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The control must already be a child of this window: adopt only places it and doesn't change its
// parent.
void Form::adopt(HWND control, int x, int y, int width, int height) {
  placed_.push_back({control, {x, y, width, height}, false});
  SetWindowPos(control, nullptr, scale(x), scale(y), scale(width), scale(height),
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void Form::apply_dpi(UINT dpi) {
  dpi_ = dpi;
  HFONT old = font_;
  font_ = CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                      FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
  layout_changed();
  for (const Placed& p : placed_) {
    SendMessageW(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    place(p);
  }
  if (old != nullptr) DeleteObject(old);
}

LRESULT Form::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DPICHANGED) {
    const auto* suggested = reinterpret_cast<const RECT*>(lparam);
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    apply_dpi(HIWORD(wparam));
    fit_client_size();
    return 0;
  }
  return default_handle(message, wparam, lparam);
}

LRESULT CALLBACK Form::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Form* form = nullptr;
  if (message == WM_NCCREATE) {
    form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  } else {
    form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Messages that arrive before WM_NCCREATE, or after the link is cut, have no object and get the
  // default handling.
  if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // Tells ~Form that the window is already gone, so it isn't destroyed twice.
    form->hwnd_ = nullptr;
  }
  return form->handle(message, wparam, lparam);
}

}  // namespace tavrinel::win32
