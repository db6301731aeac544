// Shows the log window as a run does, for a window manager's eyes: prints its X window id, then
// asks for it to be maximised and prints the size it has afterwards.
// Usage: log_window_probe (on an X display)
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/desktop.h"

int main(int argc, char** argv) {
  using namespace tavrinel;
  QApplication application(argc, argv);
  app::set_up_application();
  ui::TForm3 log;
  log.show_log();
  log.append_line("a line of the log");
  std::printf("window %llu\n", static_cast<unsigned long long>(log.winId()));
  std::fflush(stdout);
  // The caller looks at the window meanwhile.
  QTimer::singleShot(1500, [&log] { log.showMaximized(); });
  QTimer::singleShot(2500, [&log] {
    std::printf("size after maximising %dx%d\n", log.width(), log.height());
    QApplication::quit();
  });
  return QApplication::exec();
}
