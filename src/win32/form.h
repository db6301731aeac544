// A window of the program as the design lays it out: positions and sizes in pixels at 96 dots
// per inch, scaled to the window's monitor (per-monitor DPI aware), 8-point "MS Sans Serif" on
// every control, a fixed client size, centred on the screen. Each window class derives from
// Form and handles its messages in handle().
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "desk/layout.h"

namespace tavrinel::win32 {

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  // Pixels at the window's DPI for a length at 96 DPI.
  int scale(int length) const { return MulDiv(length, static_cast<int>(dpi_), 96); }
  // Centres the window on the screen that holds most of it (the primary one at first).
  void center();

 protected:
  // Registers the class once and creates the hidden window with the client size at 96 DPI.
  void create(const wchar_t* window_class, const std::wstring& caption, DWORD style, DWORD ex_style,
              int client_width, int client_height, HWND owner = nullptr);
  // A control at x, y (96 DPI) relative to the client area plus origin (see page_origin).
  HWND add(const wchar_t* control_class, const std::wstring& text, DWORD style, int id, int x,
           int y, int width, int height, bool on_page = false, DWORD ex_style = 0);
  // A row of the desktop's table of controls (a group box, label, edit field, push button or
  // check box) with the given id, at its placement; a label is sized to its text in the font
  // in use.
  HWND add(const desk::ControlRow& control, const desk::Placement& at, int id);
  // Puts the labels above the other controls: a label whose text reaches into the field beside
  // it (the font in use is wider than the design's) stays whole.
  void raise_labels();
  // Lays out a control made elsewhere (such as the gauge) like those that add makes.
  void adopt(HWND control, int x, int y, int width, int height);
  // Where the controls added with on_page start, in client pixels (the notebook's page).
  void set_page_origin(POINT origin) { page_origin_ = origin; }
  // Places every control and sets the font for dpi.
  void apply_dpi(UINT dpi);
  // Sizes the window so that its client area is the design's at the current DPI.
  void fit_client_size();
  virtual void layout_changed() {}

  virtual LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT default_handle(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
  HFONT font() const { return font_; }
  UINT dpi() const { return dpi_; }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  struct Placed {
    HWND hwnd;
    RECT design;  // left, top, width, height at 96 DPI
    bool on_page;
    bool fit_text = false;  // sized to its text instead
  };
  // Places one control at the current DPI.
  void place(const Placed& placed);
  HWND hwnd_ = nullptr;
  DWORD style_ = 0, ex_style_ = 0;
  int client_width_ = 0, client_height_ = 0;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  POINT page_origin_{0, 0};
  std::vector<Placed> placed_;
};

// The DPI of a window's monitor, 96 where the system cannot say.
UINT window_dpi(HWND hwnd);

}  // namespace tavrinel::win32
