// The three windows as the program creates them, in a fresh working directory, with the error
// box replaced by a recorder and helpers that drive the windows as a person would.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "ui/error_box.h"
#include "ui/log_window.h"
#include "ui/options_dialog.h"

namespace tavrinel::test {

struct ErrorBox {
  QString caption;
  QString text;
};

class Forms {
 public:
  Forms() : previous_dir_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    ui::set_error_box_presenter([this](const QString& caption, const QString& text) {
      boxes.push_back({caption, text});
    });
    form1 = std::make_unique<app::TForm1>();
    form2 = std::make_unique<ui::TForm2>();
    form3 = std::make_unique<ui::TForm3>();
    form1->set_options_dialog(form2.get());
    form1->set_log_window(form3.get());
  }
  ~Forms() {
    form3.reset();
    form2.reset();
    form1.reset();
    ui::set_error_box_presenter({});
    QDir::setCurrent(previous_dir_);
  }
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;

  // Lets a check that runs beside the user-interface thread end, handling what it posts.
  void settle() const {
    form1->controller().wait_for_checks([] { QCoreApplication::processEvents(); });
  }

  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
  std::string settings_path() const { return path("tavrinel.ini"); }

  // The stored value of a key of section Custom, or "(absent)".
  std::string stored(std::string_view key) const {
    return form1->settings().read_string("Custom", key, "(absent)");
  }
  void store(std::string_view key, std::string_view value) {
    form1->settings().write_string("Custom", key, value);
  }
  // A map of eight blocks a side, every block changed, and the keys that patch it alone.
  void store_small_map_world() {
    for (const auto& [name, fill] : {std::pair{"base.mul", 'b'}, std::pair{"patched.mul", 'p'}}) {
      QFile file(QString::fromStdString(path(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(8 * 196, fill));
    }
    store("OMap", path("base.mul"));
    store("PMap", path("patched.mul"));
    store("PatchMap", "1");
  }

  template <typename Widget = QWidget>
  Widget* in1(const char* name) const {
    return form1->findChild<Widget*>(name);
  }
  template <typename Widget = QWidget>
  Widget* in2(const char* name) const {
    return form2->findChild<Widget*>(name);
  }
  QLineEdit* edit1(const char* name) const { return in1<QLineEdit>(name); }
  QLineEdit* edit2(const char* name) const { return in2<QLineEdit>(name); }

  // Shows a window and waits until it is the active one.
  static bool activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
  }
  bool open_main() { return activate(form1.get()); }

  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // Clicks the notebook's tab with the given caption.
  void show_page(const QString& caption) {
    QTabBar* tabs = in1<QTabWidget>("TabbedNotebook1")->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->tabText(i) == caption)
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    }
  }

  // Clicks "Options" and runs body while the modal dialog is open and active; the dialog is
  // closed with "&OK" afterwards if body left it open. Returns once the dialog has closed.
  void with_options(const std::function<void()>& body) {
    QTimer::singleShot(0, [this, body] {
      if (QTest::qWaitForWindowActive(form2.get())) body();
      if (form2->isVisible()) click(in2("Button1"));
    });
    click(in1("Button2"));
  }

  std::vector<ErrorBox> boxes;
  std::unique_ptr<app::TForm1> form1;
  std::unique_ptr<ui::TForm2> form2;
  std::unique_ptr<ui::TForm3> form3;

 private:
  QTemporaryDir dir_;
  QString previous_dir_;
};

}  // namespace tavrinel::test
