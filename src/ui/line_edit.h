// LineEdit: the edit field of the program's windows. It reports when the focus leaves it for
// another control of its window (not when the window loses activation), and selects its whole
// text on keyboard focus only when asked to. A path field also takes a file dropped from a file
// manager and offers "Browse…" in its context menu; either stores the path as leaving would.
#pragma once

#include <QLineEdit>

namespace tavrinel::ui {

class LineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit LineEdit(QWidget* parent = nullptr);

  // With auto-select off, focus by Tab, Backtab or a shortcut leaves caret and selection alone.
  void set_auto_select(bool on) { auto_select_ = on; }

  // Makes the field a path field: a dropped file and "Browse…" set its text.
  void set_path_field(bool on) { path_field_ = on; }
  bool path_field() const { return path_field_; }

  // Sets the text and reports it as if the focus had left the field, so it is stored.
  void enter_path(const QString& path);

 signals:
  // The focus moved from this field to another control of the same window.
  void exited();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void browse();

  bool auto_select_ = true;
  bool path_field_ = false;
};

}  // namespace tavrinel::ui
