// LineEdit: the edit field of the program's windows. It reports when the focus leaves it for
// another control of its window (not when the window loses activation), and selects its whole
// text on keyboard focus only when asked to. A path field also takes files and folders dropped
// from a file manager and offers "Browse…" in its context menu, and reports either.
#pragma once

#include <QLineEdit>

namespace tavrinel::ui {

class LineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit LineEdit(QWidget* parent = nullptr);

  // With auto-select off, focus by Tab, Backtab or a shortcut leaves caret and selection alone.
  void set_auto_select(bool on) { auto_select_ = on; }

  // Makes the field a path field: it takes drops of local files and folders and offers
  // "Browse…".
  void set_path_field(bool on) { path_field_ = on; }
  bool path_field() const { return path_field_; }

 signals:
  // The focus moved from this field to another control of the same window.
  void exited();
  // Local files or folders were dropped on the path field.
  void dropped(const QStringList& paths);
  // "Browse…" was chosen in its context menu.
  void browse_requested();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool auto_select_ = true;
  bool path_field_ = false;
};

}  // namespace tavrinel::ui
