// The changes window on Windows: the picture of where the patch changes the world, fitted to
// the window and following its size until zoomed (the wheel, around the pointer), panned by
// dragging, fitted again by a double click, the key 0 or "Fit" in its context menu, which also
// offers "Save picture…". Below the picture: the colour key with counts, why no multi change
// shows, and the block and cell under the pointer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "desk/changes_view.h"
#include "desk/check_actions.h"
#include "win32/form.h"

namespace tavrinel::win32 {

class ChangesWindow : public Form {
 public:
  ChangesWindow();
  void set_picture(desk::ChangesPicture picture, unsigned pixels_per_block);
  void set_save_picture(std::function<void()> save) { save_ = std::move(save); }
  void show();

 protected:
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void paint(HDC dc);
  RECT view_rect() const;
  void update_view_size();
  int strip_height() const { return scale(3 * 18); }

  desk::ChangesPicture picture_;
  std::vector<std::uint32_t> bgrx_;  // the picture as the system draws it
  unsigned pixels_per_block_ = 1;
  desk::ChangesZoom zoom_;
  std::wstring position_;
  POINT drag_from_{};
  bool dragging_ = false;
  bool placed_ = false;
  std::function<void()> save_;
};

}  // namespace tavrinel::win32
