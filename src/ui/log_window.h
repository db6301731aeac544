// TForm3, the log window: read-only lines in which a patch run reports what it does. Each run
// shows it and clears it; closing it only hides it. Its lines are painted as they arrive, also
// while a run holds the user-interface thread. Its context menu offers "Copy", "Save log…" and
// "Open output folder", and then whatever other parts of the program add.
//   form3.add_menu_action(new QAction("Verify patch", &form3));
#pragma once

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <string_view>
#include <vector>

#include "common/file.h"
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
  // Appends an entry to the context menu, after the window's own ones and those added before.
  // The window does not take ownership: give the action a parent (this window will do).
  void add_menu_action(QAction* action);

  // The folder "Open output folder" shows: the current directory when the window was made,
  // which is where a run writes.
  void set_output_folder(const QString& folder) { output_folder_ = folder; }
  const QString& output_folder() const { return output_folder_; }

  // The files that "Save log…" must not write over (a run's inputs, settings and outputs).
  using ProtectedFiles = std::function<std::vector<common::FileId>()>;
  void set_protected_files(ProtectedFiles files) { protected_files_ = std::move(files); }

  // The lines the window shows.
  const desk::LogModel& log() const { return log_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void copy_log();
  void save_log();
  void open_output_folder();

  desk::LogModel log_;
  QPlainTextEdit* Memo1;
  QMenu* menu_;
  QString output_folder_;
  ProtectedFiles protected_files_;
  bool placed_ = false;
};

}  // namespace tavrinel::ui
