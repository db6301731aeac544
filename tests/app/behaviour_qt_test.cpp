// The table of desktop behaviours against the Qt program: its three windows as the program makes
// them, worked through their widgets, with the error box and the file dialogs answered by the
// test.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/main_window.h"
#include "desk/behaviour_table.h"
#include "ui/context_menu.h"
#include "ui/desktop_services.h"
#include "ui/error_box.h"
#include "ui/log_window.h"
#include "ui/options_dialog.h"

namespace tavrinel::app {
namespace {

// The view need not end in a null, so its length goes along; the bytes are read as UTF-8.
QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Plays a behaviour's steps on the real widgets, which it finds by object name.
class QtDriver : public test::DeskDriver {
 public:
  // The windows go while both hooks still stand, so a box raised as they close is recorded, not
  // shown. The hooks capture this and must be cleared before the driver is gone.
  ~QtDriver() override {
    form3_.reset();
    form2_.reset();
    form1_.reset();
    ui::set_error_box_presenter({});
    ui::set_file_chooser({});
  }

  bool start(const std::string&) override {
    // Set before the windows are made, so that a box raised while they are built is recorded too.
    ui::set_error_box_presenter(
        [this](const QString&, const QString& text) { boxes_.push_back(text.toStdString()); });
    // Reads answer_ when the dialog is asked for, so a step stores its answer before it triggers
    // anything.
    ui::set_file_chooser([this](QWidget*, ui::FileChoice, const QString&, const QString&,
                                const QString&) { return qt(answer_); });
    form1_ = std::make_unique<TForm1>();
    form2_ = std::make_unique<ui::TForm2>();
    form3_ = std::make_unique<ui::TForm3>();
    // form1_ gets plain pointers; the driver keeps ownership of all three.
    form1_->set_options_dialog(form2_.get());
    form1_->set_log_window(form3_.get());
    return activate_main();
  }
  std::string field(std::string_view control) override {
    return edit(control)->text().toStdString();
  }
  void enter(std::string_view control, const std::string& text) override {
    QLineEdit* field = edit(control);
    // A field on a hidden page cannot take the focus, so its page comes to the front first.
    show_page_of(field);
    activate_main();
    field->setFocus(Qt::MouseFocusReason);
    // With the old text selected, the first typed key replaces it.
    field->selectAll();
    QTest::keyClicks(field, qt(text));
    // Tab moves the focus on, so whatever the program does when a field is left happens within
    // this step.
    QTest::keyClick(field, Qt::Key_Tab);
    activate_main();
  }
  void create_files() override {
    activate_main();
    QTest::mouseClick(form1_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  // Goes to whichever widget has the focus, so an earlier step must have left it in place.
  void press_enter() override { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
  void log_entry(desk::LogAction action, const std::string& answer) override {
    answer_ = answer;
    for (const desk::LogMenuEntry& entry : desk::log_menu()) {
      if (entry.action == action) form3_->findChild<QAction*>(qt(entry.name))->trigger();
    }
    // A check runs beside the window thread; waiting here lets its log lines and boxes arrive
    // before they are read.
    settle();
  }
  void browse(std::string_view control, const std::string& answer) override {
    answer_ = answer;
    QLineEdit* field = edit(control);
    show_page_of(field);
    test::pick_from_context_menu(field, QString::fromUtf8("Browse\u2026"));
  }
  void drop(std::string_view control, const std::vector<std::string>& paths) override {
    QWidget* target = form1_->findChild<QWidget*>(qt(control));
    show_page_of(target);
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(qt(path));
    QMimeData data;
    data.setUrls(urls);
    // In the target's own coordinates: a widget 20 high gets the drop at (2, 18).
    const QPoint at(2, target->height() - 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As on a real desktop, a target that refuses the drag never gets the drop.
    if (!enter.isAccepted()) return;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
  }
  std::vector<std::string> log_lines() override {
    std::vector<std::string> lines;
    const QString text = form3_->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    // A final line break leaves one empty piece: "a\nb\n" splits into "a", "b" and "", and the
    // last is dropped. An empty log gives no lines, while a blank line before the end stays.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // Hands over the boxes since the last call and empties the list, so no box is reported twice.
  std::vector<std::string> error_boxes() override { return std::exchange(boxes_, {}); }
  std::string changes_title() override {
    const ui::ChangesWindow* window = form1_->changes_window();
    return window != nullptr && window->isVisible() ? window->windowTitle().toStdString() : "";
  }

 private:
  bool activate_main() {
    form1_->show();
    form1_->activateWindow();
    return QTest::qWaitForWindowActive(form1_.get());
  }
  QLineEdit* edit(std::string_view control) const {
    return form1_->findChild<QLineEdit*>(qt(control));
  }
  void show_page_of(QWidget* widget) {
    auto* notebook = form1_->findChild<QTabWidget*>("TabbedNotebook1");
    for (int i = 0; i < notebook->count(); ++i) {
      // Matches a widget at any depth of a page; one outside the notebook leaves the current page
      // as it is.
      if (notebook->widget(i)->isAncestorOf(widget)) notebook->setCurrentIndex(i);
    }
  }
  void settle() {
    // Events are handled during the wait because a check posts its results to this thread.
    form1_->controller().wait_for_checks([] { QCoreApplication::processEvents(); });
  }

  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<ui::TForm2> form2_;
  std::unique_ptr<ui::TForm3> form3_;
  std::vector<std::string> boxes_;
  std::string answer_;
};

class QtBehaviour : public testing::TestWithParam<test::Behaviour> {};

TEST_P(QtBehaviour, AsTheDesktopProgramsDo) { test::run_behaviour<QtDriver>(GetParam()); }

// The cases are named after the table's entries, as in Qt/QtBehaviour.AsTheDesktopProgramsDo/name.
INSTANTIATE_TEST_SUITE_P(Qt, QtBehaviour, testing::ValuesIn(test::desk_behaviours()),
                         test::behaviour_name);

}  // namespace
}  // namespace tavrinel::app

int main(int argc, char** argv) {
  // Without a display of its own (also when CTest lists the cases) it runs offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Reads the platform as it is constructed, so the variable is set above; it must also exist
  // before a test makes a widget.
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
