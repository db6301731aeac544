// The X server's pointer, moved and clicked through a connection of its own with the XTEST
// extension: input that reaches a program as a person's does, through its X connection.
#pragma once

#include <memory>

namespace tavrinel::test {

class FakePointer {
 public:
  // Connects to the display that DISPLAY names.
  FakePointer();
  ~FakePointer();
  FakePointer(const FakePointer&) = delete;
  FakePointer& operator=(const FakePointer&) = delete;

  bool connected() const;
  bool has_xtest() const;

  // Each returns once the server has handled the input and sent its events to the window's
  // client. Points are in the server's pixels.
  void move_to(int x, int y);
  void click_at(int x, int y);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tavrinel::test
