// TForm3, the log window: read-only lines in which a patch run reports what it does. Each run
// shows it and clears it; closing it only hides it.
#pragma once

#include <QAction>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>
#include <string_view>

namespace tavrinel::ui {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  // Makes the window visible, brings it to the front and activates it; it is not modal.
  void show_log();
  void clear_log();
  // Adds the line, unchanged, and a line break at the end of the text.
  void append_line(std::string_view line);
  // Appends an entry to the context menu, after the menu's own entries; the caller owns it.
  void add_menu_action(QAction* action);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* Memo1;
  QList<QAction*> menu_actions_;
  bool placed_ = false;
};

}  // namespace tavrinel::ui
