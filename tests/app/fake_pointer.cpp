/*
 * Sends synthetic pointer input through a private X connection, opened on construction and closed
 * on destruction. If the display cannot be opened the connection stays null, which connected() and
 * has_xtest() report as false. Moving and clicking use the connection unconditionally, so a caller
 * asks those two first.
 */
#include "fake_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tavrinel::test {

struct FakePointer::Connection {
  Display* display;
};

FakePointer::FakePointer() {
  if (Display* display = XOpenDisplay(nullptr))
    connection_ = std::make_unique<Connection>(Connection{display});
}

FakePointer::~FakePointer() {
  if (connection_) XCloseDisplay(connection_->display);
}

bool FakePointer::connected() const { return connection_ != nullptr; }

bool FakePointer::has_xtest() const {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return connection_ &&
         XTestQueryExtension(connection_->display, &event_base, &error_base, &major, &minor) != 0;
}

void FakePointer::move_to(int x, int y) {
  // Screen -1 is the one the pointer is on.
  XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
  XSync(connection_->display, False);
}

void FakePointer::click_at(int x, int y) {
  XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(connection_->display, 1, True, CurrentTime);
  XTestFakeButtonEvent(connection_->display, 1, False, CurrentTime);
  XSync(connection_->display, False);
}

}  // namespace tavrinel::test
