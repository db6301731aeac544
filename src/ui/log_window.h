// TForm3, the log window: read-only lines in which a patch run reports what it does. Each run
// shows it and clears it; closing it only hides it. Its lines are painted as they arrive, also
// while a run holds the user-interface thread. Its context menu offers the entries of
// desk::log_menu(), which the desktop controller carries out.
//   form3.set_actions([&](desk::LogAction a) { controller.log_action(a); });
#pragma once

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "desk/log_model.h"

namespace tavrinel::ui {

class TForm3 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  // Makes the window visible, brings it to the front and activates it; it is not modal. It waits
  // a moment for the window system to show it, so that a run's first lines are seen.
  void show_log();
  void clear_log();
  // Adds the line, unchanged, and a line break at the end of the text, and paints it at once:
  // the events that paint the program's windows are handled here, user input is not (it waits
  // for the event loop).
  void append_line(std::string_view line);
  // The selected text with "\n" line ends; empty when nothing is selected.
  std::string selection() const;

  // Fills the context menu with desk::log_menu()'s entries; the one chosen goes to chosen.
  void set_actions(const std::function<void(desk::LogAction)>& chosen);
  // Appends an entry to the context menu, after those before it. The window does not take
  // ownership: give the action a parent (this window will do).
  void add_menu_action(QAction* action);
  // Called each time the window becomes the active one.
  void set_activated(std::function<void()> activated);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* Memo1;
  QMenu* menu_;
  bool placed_ = false;
};

}  // namespace tavrinel::ui
