// LineEdit: the edit field of the program's windows. It reports when the focus leaves it for
// another control of its window (not when the window loses activation), and selects its whole
// text on keyboard focus only when asked to.
#pragma once

#include <QLineEdit>

namespace tavrinel::ui {

class LineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit LineEdit(QWidget* parent = nullptr);

  // With auto-select off, focus by Tab, Backtab or a shortcut leaves caret and selection alone.
  void set_auto_select(bool on) { auto_select_ = on; }

 signals:
  // The focus moved from this field to another control of the same window.
  void exited();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool auto_select_ = true;
};

}  // namespace tavrinel::ui
