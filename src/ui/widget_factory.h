// Controls placed as the windows lay them out: a named widget at a position and size in its
// parent, owned by that parent.
//   auto* box = group(this, "GroupBox1", "Shardname", 0, 0, 457, 41);
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace tavrinel::ui {

template <typename Widget>
Widget* make(QWidget* parent, const char* name, int x, int y, int width, int height) {
  auto* widget = new Widget(parent);
  widget->setObjectName(name);
  widget->setGeometry(x, y, width, height);
  return widget;
}

inline QGroupBox* group(QWidget* parent, const char* name, const char* title, int x, int y,
                        int width, int height) {
  auto* box = make<QGroupBox>(parent, name, x, y, width, height);
  box->setTitle(title);
  return box;
}

// A label sized to its text.
inline QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* widget = new QLabel(text, parent);
  widget->setObjectName(name);
  widget->move(x, y);
  widget->adjustSize();
  return widget;
}

}  // namespace tavrinel::ui
