// Pictures of the three windows for the user guide: the desktop program's windows, started in
// the current directory, save the main window as it opened and the Options dialog, then run
// "CreateFiles", save the main window and the log window after the run, and quit.
// Usage: screenshot_tour <folder>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/desktop.h"

namespace tavrinel::app {
namespace {

constexpr int kSettleMs = 400;

const QString kMainWindowCaption = main_window_caption();

QWidget* window_captioned(const QString& caption) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == caption) return widget;
  }
  return nullptr;
}

void save(QWidget* window, const QString& folder, const char* name) {
  if (window == nullptr) return;
  const QString path = QDir(folder).filePath(name);
  const bool saved = window->grab().save(path);
  std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
  std::fflush(stdout);
}

void click(QWidget* window, const char* button) {
  if (auto* target = window->findChild<QPushButton*>(button)) target->click();
}

void finish(const QString& folder) {
  QWidget* main = window_captioned(kMainWindowCaption);
  save(main, folder, "main_window_after_run.png");
  save(window_captioned(" "), folder, "log_window.png");
  if (main != nullptr) main->close();
}

void tour(const QString& folder) {
  QWidget* main = window_captioned(kMainWindowCaption);
  if (main == nullptr) {
    std::printf("main window not found\n");
    QApplication::exit(1);
    return;
  }
  std::printf("main window: %s\n", qPrintable(main->windowTitle()));
  save(main, folder, "main_window.png");

  // The dialog is modal: it is pictured and closed from within its own event loop.
  QTimer::singleShot(kSettleMs, [folder] {
    QWidget* options = window_captioned("Options");
    save(options, folder, "options_dialog.png");
    if (options != nullptr) click(options, "Button1");
  });
  click(main, "Button2");

  // The main window reloads its fields when it is active again; the run starts after that.
  QTimer::singleShot(kSettleMs, [folder] {
    if (QWidget* again = window_captioned(kMainWindowCaption)) click(again, "Button1");
    QTimer::singleShot(kSettleMs, [folder] { finish(folder); });
  });
}

void start_screenshot_tour(const QString& folder) {
  QDir().mkpath(folder);
  QTimer::singleShot(kSettleMs, [folder] { tour(folder); });
}

}  // namespace
}  // namespace tavrinel::app

int main(int argc, char** argv) {
  using namespace tavrinel;
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot_tour <folder>\n");
    return 2;
  }
  app::set_up_application();
  app::Desktop desktop;
  desktop.show();
  app::start_screenshot_tour(QString::fromLocal8Bit(argv[1]));
  return QApplication::exec();
}
