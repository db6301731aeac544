// The main window with the Options dialog and the log window, driven through their widgets.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "../support/notepad_files.h"
#include "../ui/context_menu.h"
#include "forms_fixture.h"
#include "ui/cgauge.h"
#include "ui/desktop_services.h"
#include "ui/stored_text.h"

namespace tavrinel::test {
namespace {

// Each main-window field and the settings key it mirrors.
struct FieldKey {
  // Object name of the line edit, as passed to forms.edit1() to find the widget.
  const char* field;
  // Key as passed to forms.store() and forms.stored(), which read "(absent)" for a key the
  // settings file lacks.
  const char* key;
};
// Thirteen pairs; the numbering has gaps, with no Edit6 or Edit9 here. The Options dialog has
// fields of the same object names (its Edit1 goes with Shardname, not OStatics), so this table
// holds for edit1() lookups and not for edit2().
const FieldKey kFieldKeys[] = {
    {"Edit1", "OStatics"},   {"Edit2", "OStaidx"}, {"Edit3", "PStatics"},   {"Edit4", "PStaidx"},
    {"Edit5", "Version"},    {"Edit7", "OMap"},    {"Edit8", "PMap"},       {"Edit10", "OMulti"},
    {"Edit11", "OMultiIdx"}, {"Edit12", "PMulti"}, {"Edit13", "PMultiIdx"}, {"Edit14", "OVerdata"},
    {"Edit15", "PVerdata"}};

// The same thirteen names as in kFieldKeys. The two lists are kept by hand, so a field added to
// one has to be added to the other to be covered by the first-start test as well.
const char* const kMainFields[] = {"Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",
                                   "Edit7",  "Edit8",  "Edit10", "Edit11", "Edit12",
                                   "Edit13", "Edit14", "Edit15"};

// Which notebook page holds a main-window field; "" for the version field below the notebook.
QString page_of(const QString& field) {
  // Built once, on the first call. The values are the tab names that forms.show_page() takes.
  static const QMap<QString, QString> pages = {
      {"Edit1", "Statics"}, {"Edit2", "Statics"}, {"Edit3", "Statics"},  {"Edit4", "Statics"},
      {"Edit7", "Map"},     {"Edit8", "Map"},     {"Edit10", "Multi"},   {"Edit11", "Multi"},
      {"Edit12", "Multi"},  {"Edit13", "Multi"},  {"Edit14", "Verdata"}, {"Edit15", "Verdata"}};
  // value() gives an empty QString for a name that is not in the map, such as Edit5. Callers test
  // isEmpty() to tell that no page has to be shown before they use the field.
  return pages.value(field);
}

// Splits the log into lines so that last() is the last line logged. The text ends with a line
// break, which would otherwise yield an extra empty entry: "a\nb\n" is cut to "a\nb" and gives
// {"a", "b"}. An empty log gives a list with one empty string, not an empty list.
QStringList log_lines(const Forms& forms) {
  QString text = forms.form3->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n');
}

// Replaces the whole file, as WriteOnly truncates it; the bytes reach the disk when the local
// QFile closes at the end. A failing QVERIFY returns from this helper alone: the test is marked as
// failed, but its caller runs on.
void write_bytes(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Drags urls onto target and drops them there, as a file manager does; true when the drop was
// taken.
bool drop_urls(QWidget* target, const QList<QUrl>& urls) {
  // May live on the stack because both events below are sent synchronously and are finished with
  // it before the function returns.
  QMimeData data;
  data.setUrls(urls);
  // File managers offer the addresses as plain text too. A line edit takes text drops by itself,
  // so with this set a refused web address shows that the field's own handling refused it.
  data.setText(urls.isEmpty() ? QString() : urls.first().toString());
  const QPoint at(2, target->height() - 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sent through QApplication, which offers a drag that the target does not accept to its parent
  // widgets. A folder dragged onto a path field reaches the surrounding group box this way.
  QApplication::sendEvent(target, &enter);
  // Qt's drop events start out as not accepted, so a true value here means that a widget took the
  // drag. After a refusal no drop follows, as in a real drag.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Makes an empty file along with its missing parent folders and returns the path. The result of
// mkpath() is not looked at, since a folder that could not be made shows up as a failing open(),
// which returns an empty string for the caller to check.
QString make_file(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  return path;
}

// Counts the gauge's paint events and notes whether the run button was enabled at each.
class PaintWatch : public QObject {
 public:
  // Keeps a plain pointer to the button and owns neither widget, so an instance is declared after
  // the Forms it watches and goes first. Qt drops the event filter when the watcher is destroyed.
  PaintWatch(QWidget* gauge, QWidget* button) : button_(button) { gauge->installEventFilter(this); }
  int paints = 0;
  int paints_with_button_enabled = 0;

 protected:
  // Sees each event before the gauge does. Returning false hands it on, so the gauge still paints
  // and is not changed by being counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      // An enabled button means that no run is in progress, so a paint counted here did not come
      // from within a run.
      if (button_->isEnabled()) ++paints_with_button_enabled;
    }
    return false;
  }

 private:
  QWidget* button_;
};

// The log's paints, each with the text the log held then and whether a run was going on (the
// run button is disabled for its length).
class LogPaints : public QObject {
 public:
  LogPaints(QPlainTextEdit* memo, QWidget* button) : memo_(memo), button_(button) {
    // The text area is a scroll area and draws its text on the viewport, so the paint events to
    // catch arrive there and not at the memo itself.
    memo->viewport()->installEventFilter(this);
  }
  // One entry for each paint during a run, holding the whole text of the log and not just the
  // newest line. The last entry is therefore what stood on screen when the run button was still
  // disabled.
  QStringList during_run;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The text is read before the paint is carried out, but painting follows at once in the same
    // event, so it is the text that appears.
    if (event->type() == QEvent::Paint && !button_->isEnabled()) during_run << memo_->toPlainText();
    return false;
  }

 private:
  QPlainTextEdit* memo_;
  QWidget* button_;
};

}  // namespace

// Qt Test calls the private slots as separate tests. Each builds its own Forms, some one for every
// table row, so settings, windows and recorded message boxes do not carry over from one to the
// next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowsAsTheyOpenOnAFirstStart();
  void activationFillsEveryFieldFromItsKey();
  void leavingAFieldWritesItsKeyEvenUnchanged();
  void activationCountsOnlyBetweenTheProgramsOwnWindows();
  void optionsAndCreateFilesWriteTheFocusedFieldFirst();
  void optionsActivationRewritesWhatItsControlsChange();
  void versionFieldStoresEachKeystrokesNumber();
  void optionsKeysCheckBoxesAndOk();
  void tabOrderAndSelectionOnKeyboardFocus();
  void runFromTheButtonFillsLogAndGauge();
  void theLogPaintsItsLinesWhileTheRunGoesOn();
  void failedRunShowsTheErrorAndCanBeRepeated();
  void refusedSettingsWriteShowsTheErrorBox();
  void refusedRewriteEndsTheOptionsActivation();
  void pathFieldsTakeDroppedFilesAndBrowse();
  void folderDropFillsTheGroupsUsualFiles();
  void closingTheMainWindowStoresTheFocusedField();
  void clickQueuedDuringARunIsDropped();
  void optionsClosedByItsWindowActsAsOkAndOpensCentred();
  void ctrlTabTakesTheFocusToTheTabs();
  void everyOptionsControlHasItsOwnKey();
  void settingsSavedByWindowsToolsKeepTheirBytes();
};

// Starts with no settings file at all, to pin the defaults and to show that opening the windows
// writes nothing by itself.
void MainWindowTest::windowsAsTheyOpenOnAFirstStart() {
  Forms forms;
  QVERIFY(forms.open_main());
  for (const char* name : kMainFields) QCOMPARE(forms.edit1(name)->text(), QString());
  QCOMPARE(QApplication::focusWidget(), forms.edit1("Edit5"));
  QCOMPARE(forms.in1<QTabWidget>("TabbedNotebook1")->currentIndex(), 0);
  // The file must still be missing although the main window has been activated and has filled its
  // fields. It comes into being with the first field that is left.
  QVERIFY(!QFile::exists(QString::fromStdString(forms.settings_path())));

  QCOMPARE(forms.form1->windowTitle(), QString("Tavrinel V2.00.00 Final"));
  QCOMPARE(forms.form1->size(), QSize(531, 244));
  // Equal minimum and maximum sizes are what keeps the window from being resized.
  QCOMPARE(forms.form1->minimumSize(), forms.form1->maximumSize());
  QVERIFY(!(forms.form1->windowFlags() &
            (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QCOMPARE(forms.form3->windowTitle(), QString(" "));
  QVERIFY(forms.form3->isHidden());

  // The callback runs while the dialog is open. A QCOMPARE that fails inside it returns from the
  // lambda only, so the rest of the test still runs, with the failure recorded.
  forms.with_options([&] {
    QCOMPARE(forms.form2->windowTitle(), QString("Options"));
    QVERIFY(!(forms.form2->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)));
    QCOMPARE(QApplication::focusWidget(), forms.edit2("Edit1"));
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit6"}) {
      QCOMPARE(forms.edit2(name)->text(), QString());
    }
    // The two version fields show 1 when their keys are absent, whereas the text fields stay empty
    // and the check boxes clear.
    QCOMPARE(forms.edit2("Edit9")->text(), QString("1"));
    QCOMPARE(forms.edit2("Edit7")->text(), QString("1"));
    for (int i = 1; i <= 6; ++i) {
      QVERIFY(!forms.in2<QCheckBox>(qPrintable(QString("CheckBox%1").arg(i)))->isChecked());
    }
    // Clicking "Options" left the version field, which wrote the only key so far.
    QFile file(QString::fromStdString(forms.settings_path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing all the bytes also shows that the dialog's activation wrote nothing: Edit9 and
    // Edit7 display 1, yet no line for LVersion or BaseLVersion appears. A field left empty is
    // stored as a key with an empty value.
    QCOMPARE(file.readAll(), QByteArray("[Custom]\nVersion=\n"));
  });
  QVERIFY(forms.boxes.empty());
}

// Gives each key a value that contains its own name, for instance "value of OMap", so that a field
// wired to another field's key fails the comparison. The values are stored before the window opens
// because its activation is what reads them.
void MainWindowTest::activationFillsEveryFieldFromItsKey() {
  Forms forms;
  for (const FieldKey& f : kFieldKeys) forms.store(f.key, "value of " + std::string(f.key));
  QVERIFY(forms.open_main());
  for (const FieldKey& f : kFieldKeys) {
    QCOMPARE(forms.edit1(f.field)->text(), QString("value of ") + QString::fromUtf8(f.key));
  }
}

// Goes through the fields in table order: enter by a click, type, leave, then read the key. Since
// the keys other than OMulti start out absent, Edit1 for example must leave OStatics as "typed
// Edit1".
void MainWindowTest::leavingAFieldWritesItsKeyEvenUnchanged() {
  Forms forms;
  // The one field that is entered and left without typing, so its value has to come through the
  // write unharmed.
  forms.store("OMulti", "kept");
  QVERIFY(forms.open_main());
  for (const FieldKey& f : kFieldKeys) {
    const QString name = QString::fromUtf8(f.field);
    const std::string key(f.key);
    // A field on a hidden page cannot be clicked, so its page is brought to the front first.
    if (!page_of(name).isEmpty()) forms.show_page(page_of(name));
    Forms::click(forms.edit1(qPrintable(name)));
    QCOMPARE(QApplication::focusWidget(), forms.edit1(qPrintable(name)));
    if (key != "OMulti") Forms::type("typed " + name);
    if (name == "Edit5") {
      // The other fields are left by clicking Edit5, which does nothing for Edit5 itself, so that
      // one is left by the Tab key.
      Forms::press(Qt::Key_Tab);
    } else {
      Forms::click(forms.edit1("Edit5"));
    }
    const std::string expected = key == "OMulti" ? "kept" : "typed " + name.toStdString();
    QCOMPARE(forms.stored(key), expected);
  }

  // Changing the page moves the focus to the notebook first, so the field is written.
  forms.show_page("Map");
  Forms::click(forms.edit1("Edit8"));
  // Puts the caret behind the existing text, so the typed mark is appended: "typed Edit8" becomes
  // "typed Edit8!".
  Forms::press(Qt::Key_End);
  Forms::type("!");
  forms.show_page("Statics");
  QCOMPARE(forms.stored("PMap"), std::string("typed Edit8!"));
}

// Tells a reload from a write by changing the file behind the window's back. If the field were
// written, the file would lose "changed meanwhile"; if the fields were reloaded, the typed text
// would vanish from the field.
void MainWindowTest::activationCountsOnlyBetweenTheProgramsOwnWindows() {
  Forms forms;
  forms.store("OStatics", "stored");
  QVERIFY(forms.open_main());
  Forms::click(forms.edit1("Edit1"));
  Forms::type(" and typed");

  // Away to another program's window and back: nothing is written, nothing reloaded.
  forms.store("OStatics", "changed meanwhile");
  // A plain top-level widget that is none of the program's three windows, so it plays the part of
  // a foreign window.
  QWidget another_program;
  QVERIFY(Forms::activate(&another_program));
  QVERIFY(Forms::activate(forms.form1.get()));
  QCOMPARE(forms.edit1("Edit1")->text(), QString("stored and typed"));
  QCOMPARE(forms.stored("OStatics"), std::string("changed meanwhile"));
  // The focus comes back to the same field, and this round trip of the focus did not count as
  // leaving it.
  QCOMPARE(QApplication::focusWidget(), forms.edit1("Edit1"));

  // Away to the log window and back is an activation: the fields are reloaded.
  QVERIFY(Forms::activate(forms.form3.get()));
  // Going to the log window does not write the focused field either, so the file still holds the
  // outside change. The text typed in Edit1 is then replaced by the reload on the way back.
  QCOMPARE(forms.stored("OStatics"), std::string("changed meanwhile"));
  QVERIFY(Forms::activate(forms.form1.get()));
  QCOMPARE(forms.edit1("Edit1")->text(), QString("changed meanwhile"));
}

void MainWindowTest::optionsAndCreateFilesWriteTheFocusedFieldFirst() {
  Forms forms;
  QVERIFY(forms.open_main());
  Forms::click(forms.edit1("Edit1"));
  Forms::type("/new/statics0.mul");
  // Filled inside the callback and compared after it, to catch the value as it was while the
  // dialog was open and not after it closed.
  std::string while_open;
  forms.with_options([&] {
    while_open = forms.stored("OStatics");
    forms.store("OStaidx", "changed while the dialog was open");
  });
  QCOMPARE(while_open, std::string("/new/statics0.mul"));
  // Activation arrives through the event loop after the dialog has closed, hence a comparison that
  // is retried and not made just once.
  QTRY_COMPARE(forms.edit1("Edit2")->text(), QString("changed while the dialog was open"));
  QVERIFY(QTest::qWaitForWindowActive(forms.form1.get()));

  Forms::click(forms.edit1("Edit5"));
  Forms::type("7b");
  // The click both takes the focus from Edit5 and starts a run. With no patch option set in the
  // file the run ends without a message box.
  Forms::click(forms.in1("Button1"));
  QCOMPARE(forms.stored("Version"), std::string("7b"));
  QVERIFY(forms.boxes.empty());
}

// Filling a control from its key can change the control, and its change handler then writes the
// key back in normal form. The test covers keys that are altered by this, keys that are not, and
// keys that are absent.
void MainWindowTest::optionsActivationRewritesWhatItsControlsChange() {
  Forms forms;
  forms.store("AutoUpdate", "5");        // shown checked: rewritten as 1
  forms.store("PatchMap", "true");       // not a number: shown clear, as before, so left alone
  forms.store("LVersion", "0x10");       // shown as 16: rewritten so
  forms.store("Shardname", "  spaced");  // no change handler: never written by an activation
  QVERIFY(forms.open_main());
  forms.with_options([&] {
    QVERIFY(forms.in2<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!forms.in2<QCheckBox>("CheckBox3")->isChecked());
    QCOMPARE(forms.edit2("Edit9")->text(), QString("16"));
  });
  QCOMPARE(forms.stored("AutoUpdate"), std::string("1"));
  QCOMPARE(forms.stored("PatchMap"), std::string("true"));
  QCOMPARE(forms.stored("LVersion"), std::string("16"));
  // BaseLVersion shows as 1 when absent, but showing that default is no change, so the key is not
  // created.
  QCOMPARE(forms.stored("BaseLVersion"), std::string("(absent)"));
  QCOMPARE(forms.stored("AutoUpdateBase"), std::string("(absent)"));
  QCOMPARE(forms.stored("AutoUpdateInfo"), std::string("(absent)"));

  // The dialog's controls now show what they wrote: a second opening writes nothing new.
  forms.store("AutoUpdate", "1");
  forms.store("AutoUpdateInfo", "http://shard/info");
  // The address was put into the file after the first opening, so the dialog has to read the file
  // again on each activation and must not rely on what its fields last held.
  forms.with_options([&] { QCOMPARE(forms.edit2("Edit3")->text(), QString("http://shard/info")); });
  QCOMPARE(forms.stored("AutoUpdateInfo"), std::string("http://shard/info"));
}

// Follows LVersion through single keystrokes: emptied gives 0, then "1" gives 1, "12" gives 12 and
// "12a" gives 0. Text that is not a number as a whole counts as 0, not as the number it starts
// with.
void MainWindowTest::versionFieldStoresEachKeystrokesNumber() {
  Forms forms;
  QVERIFY(forms.open_main());
  std::vector<std::string> stored;
  forms.with_options([&] {
    Forms::click(forms.edit2("Edit9"));
    Forms::press(Qt::Key_A, Qt::ControlModifier);
    Forms::press(Qt::Key_Backspace);
    stored.push_back(forms.stored("LVersion"));
    for (const char* key : {"1", "2", "a"}) {
      Forms::type(key);
      stored.push_back(forms.stored("LVersion"));
    }
    // The field itself is not corrected while the user types. The stored 0 shows up in it when the
    // dialog is opened the next time.
    QCOMPARE(forms.edit2("Edit9")->text(), QString("12a"));
  });
  QCOMPARE(stored, (std::vector<std::string>{"0", "1", "12", "0"}));
  forms.with_options([&] { QCOMPARE(forms.edit2("Edit9")->text(), QString("0")); });
}

void MainWindowTest::optionsKeysCheckBoxesAndOk() {
  Forms forms;
  QVERIFY(forms.open_main());
  forms.with_options([&] {
    Forms::click(forms.edit2("Edit1"));
    Forms::type("Britannia");
    Forms::press(Qt::Key_Return);
    Forms::press(Qt::Key_Escape);
    QVERIFY2(forms.form2->isVisible(), "Enter and Esc leave the dialog open");
    // Enter does not store the field either, as the focus has stayed in it. The name is written
    // further on, when the click on the check box takes the focus away.
    QCOMPARE(forms.stored("Shardname"), std::string("(absent)"));

    auto* map = forms.in2<QCheckBox>("CheckBox3");
    Forms::click(map);
    // A check box is stored as soon as it changes, without waiting for the focus to leave it or
    // for the dialog to close.
    QCOMPARE(forms.stored("PatchMap"), std::string("1"));
    Forms::press(Qt::Key_Space);
    QCOMPARE(forms.stored("PatchMap"), std::string("0"));
    QCOMPARE(forms.stored("Shardname"), std::string("Britannia"));

    Forms::click(forms.edit2("Edit2"));
    Forms::type("10.0.0.1:2593");
    Forms::press(Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY2(!forms.form2->isVisible(), "Alt+O is the accelerator of \"&OK\"");
  });
  // The address was still being edited when the accelerator was pressed, so closing through OK has
  // to write the focused field too.
  QCOMPARE(forms.stored("IP"), std::string("10.0.0.1:2593"));
  QCOMPARE(forms.stored("PatchMap"), std::string("0"));
}

void MainWindowTest::tabOrderAndSelectionOnKeyboardFocus() {
  Forms forms;
  QVERIFY(forms.open_main());
  // Relies on some widget having the focus; the name is the object name, the same that
  // forms.edit1() and forms.edit2() look up.
  auto focus_name = [] { return QApplication::focusWidget()->objectName(); };
  QStringList order{focus_name()};
  for (int i = 0; i < 8; ++i) {
    Forms::press(Qt::Key_Tab);
    // The tab bar is made by the tab widget and is told by its type here, so that the expected
    // list does not depend on its object name.
    order << (qobject_cast<QTabBar*>(QApplication::focusWidget()) ? "tabs" : focus_name());
  }
  // Eight steps make the full round back to Edit5. Qt skips hidden widgets, so of the notebook's
  // fields only those on the first page, Statics, take part.
  QCOMPARE(order, (QStringList{"Edit5", "Button1", "Button2", "tabs", "Edit1", "Edit2", "Edit3",
                               "Edit4", "Edit5"}));

  // Each field entered by the keyboard from the control before it; only Edit7, Edit8, Edit14 and
  // Edit15 select their text, the others keep the caret where it was.
  struct Row {
    const char* field;
    const char* from;  // "tabs" for the notebook's tab bar
    Qt::Key key;
    bool selects;
  };
  const Row rows[] = {
      {"Edit5", "Button1", Qt::Key_Backtab, false}, {"Edit1", "tabs", Qt::Key_Tab, false},
      {"Edit2", "Edit1", Qt::Key_Tab, false},       {"Edit3", "Edit2", Qt::Key_Tab, false},
      {"Edit4", "Edit3", Qt::Key_Tab, false},       {"Edit7", "tabs", Qt::Key_Tab, true},
      {"Edit8", "Edit7", Qt::Key_Tab, true},        {"Edit10", "tabs", Qt::Key_Tab, false},
      {"Edit11", "Edit10", Qt::Key_Tab, false},     {"Edit12", "Edit11", Qt::Key_Tab, false},
      {"Edit13", "Edit12", Qt::Key_Tab, false},     {"Edit14", "tabs", Qt::Key_Tab, true},
      {"Edit15", "Edit14", Qt::Key_Tab, true},
  };
  // Places the focus on the neighbouring control by program and then moves on with a real key
  // press, because a field may treat focus that comes from the keyboard differently from focus
  // given in another way.
  for (const Row& row : rows) {
    QLineEdit* edit = forms.edit1(row.field);
    if (!page_of(row.field).isEmpty()) forms.show_page(page_of(row.field));
    edit->setText("some text");
    // Position 2 lies inside "some text", so a caret left alone can be told from one moved to the
    // start (0) or to the end (9).
    edit->setCursorPosition(2);
    QWidget* from = QString(row.from) == "tabs" ? forms.in1<QTabWidget>("TabbedNotebook1")->tabBar()
                                                : forms.in1(row.from);
    from->setFocus(Qt::OtherFocusReason);
    Forms::press(row.key);
    QVERIFY2(QApplication::focusWidget() == edit, row.field);
    QVERIFY2(edit->hasSelectedText() == row.selects, row.field);
    // Checked for the other fields only, since selecting the whole text moves the caret to its
    // end.
    if (!row.selects) QCOMPARE(edit->cursorPosition(), 2);
  }

  forms.with_options([&] {
    QStringList dialog_order{focus_name()};
    // Fourteen steps lead through all the dialog's controls and back to Edit1, which is also where
    // the next checks start from.
    for (int i = 0; i < 14; ++i) {
      Forms::press(Qt::Key_Tab);
      dialog_order << focus_name();
    }
    QCOMPARE(dialog_order, (QStringList{"Edit1", "Edit2", "CheckBox1", "Edit3", "Edit4", "Edit9",
                                        "Button1", "CheckBox2", "CheckBox3", "CheckBox4",
                                        "CheckBox5", "CheckBox6", "Edit6", "Edit7", "Edit1"}));
    // The dialog's fields select their text on the way in, all but Edit9.
    forms.edit2("Edit2")->setText("x");
    // One step from Edit1 to Edit2. The field was given a text beforehand because an empty one has
    // nothing to select.
    Forms::press(Qt::Key_Tab);
    QVERIFY(forms.edit2("Edit2")->hasSelectedText());
    forms.edit2("Edit9")->setText("17");
    forms.edit2("Edit9")->setCursorPosition(1);
    // From Edit2 the four steps are CheckBox1, Edit3, Edit4 and Edit9, as in the order checked
    // above.
    for (int i = 0; i < 4; ++i) Forms::press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), forms.edit2("Edit9"));
    QVERIFY(!forms.edit2("Edit9")->hasSelectedText());
  });
}

// Runs a whole map patch with a difference of one byte and checks the log, the patch file and the
// gauge. The click returns when the run is over, so the results are looked at straight away.
void MainWindowTest::runFromTheButtonFillsLogAndGauge() {
  Forms forms;
  QByteArray base(20 * 196, '\0');
  // Fills the 3920 bytes with a pattern that wraps at 256, so neighbouring stretches of 196 bytes
  // differ from one another.
  for (int i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i * 7);
  QByteArray patched = base;
  // Offset 397, inside the third stretch of 196 bytes. The pattern holds 397 * 7 mod 256 = 219
  // there and 'X' is 88, so exactly one byte really changes, and the log must count one block.
  patched[2 * 196 + 5] = 'X';
  write_bytes(forms.path("base.mul"), base);
  write_bytes(forms.path("patched.mul"), patched);
  forms.store("OMap", forms.path("base.mul"));
  forms.store("PMap", forms.path("patched.mul"));
  forms.store("PatchMap", "1");
  forms.store("Shardname", "Britannia");
  QVERIFY(forms.open_main());
  forms.form3->show();
  // Put there so that its absence afterwards shows that a run empties the log before writing to
  // it.
  forms.form3->append_line("line of an earlier run");

  auto* gauge = forms.in1<ui::CGauge>("CGauge1");
  auto* button = forms.in1<QPushButton>("Button1");
  // Has to be in place before the click, as the whole run takes place inside it.
  PaintWatch watch(gauge, button);
  Forms::click(button);

  const QStringList lines = log_lines(forms);
  // The heading for the statics is logged although only PatchMap is switched on.
  QCOMPARE(lines.first(), QString("------------------ STATICS ------------------"));
  QVERIFY(lines.contains(" MapPatchBlocks : 1"));
  QCOMPARE(lines.last(), QString("----------------- FINISHED -----------------"));
  QVERIFY(!lines.contains("line of an earlier run"));
  QVERIFY(forms.form3->isVisible());
  // The name of the patch file starts with the stored Shardname.
  QVERIFY(QFile::exists(QString::fromStdString(forms.path("Britannia_map0.pch"))));

  QCOMPARE(gauge->max_value(), 0x60000);
  QCOMPARE(gauge->progress(), 0x60000);
  QCOMPARE(gauge->percent_done(), 100);
  // Ties the repaints to the percentage shown: about one for each of the 100 steps, though the
  // gauge counts up to 0x60000 = 393216. A repaint for each unit of progress would go far beyond
  // the limit, and a gauge that is painted only at the end would fall short of it.
  QVERIFY2(watch.paints >= 100 && watch.paints <= 101, qPrintable(QString::number(watch.paints)));
  QCOMPARE(watch.paints_with_button_enabled, 0);
  QVERIFY(button->isEnabled());
  QVERIFY(forms.boxes.empty());
}

// The run holds the event loop, so its log lines reach the screen only if they are painted as they
// are added. The watcher collects what was painted while the button was disabled.
void MainWindowTest::theLogPaintsItsLinesWhileTheRunGoesOn() {
  Forms forms;
  write_bytes(forms.path("base.mul"), QByteArray(20 * 196, 'b'));
  write_bytes(forms.path("patched.mul"), QByteArray(20 * 196, 'p'));
  write_bytes(forms.path("base_verdata.mul"), QByteArray(4, '\0'));
  write_bytes(forms.path("patched_verdata.mul"), QByteArray(4, '\0'));
  forms.store("OMap", forms.path("base.mul"));
  forms.store("PMap", forms.path("patched.mul"));
  forms.store("OVerdata", forms.path("base_verdata.mul"));
  forms.store("PVerdata", forms.path("patched_verdata.mul"));
  forms.store("PatchMap", "1");
  forms.store("PatchVerdata", "1");
  QVERIFY(forms.open_main());
  // Makes sure that it is the run that opens the log window, and not something before it.
  QVERIFY(forms.form3->isHidden());
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  auto* button = forms.in1<QPushButton>("Button1");
  LogPaints paints(memo, button);
  Forms::click(button);

  // The log window opened by the run is painted before the run ends, and again with each line:
  // the line that the verdata patch logs before it loads its files is on screen while it loads.
  QVERIFY(!paints.during_run.isEmpty());
  // contains() compares whole entries, so this asks for a paint at the moment when the log held
  // the first heading and nothing else.
  QVERIFY(paints.during_run.contains("------------------ STATICS ------------------\n"));
  const auto shown_while_loading = [&] {
    for (const QString& text : paints.during_run) {
      // Looks at the end of the text only, since the lines of the earlier steps stand before it.
      if (text.endsWith("Loading base Verdata into memory...\n")) return true;
    }
    return false;
  };
  // On failure the message lists every text that was painted, which shows where the painting
  // stopped.
  QVERIFY2(shown_while_loading(), qPrintable(paints.during_run.join("|")));
  // The closing line too is on screen before the button is enabled again.
  QVERIFY(paints.during_run.last().endsWith("----------------- FINISHED -----------------\n"));
  QVERIFY(button->isEnabled());
  QVERIFY(forms.boxes.empty());
}

// Naming the same file as base and patched map makes the run fail on opening it. The second half
// repeats the run in the same window with a different patched file.
void MainWindowTest::failedRunShowsTheErrorAndCanBeRepeated() {
  Forms forms;
  write_bytes(forms.path("map.mul"), QByteArray(196, 'm'));
  write_bytes(forms.path("other.mul"), QByteArray(196, 'o'));
  forms.store("OMap", forms.path("map.mul"));
  forms.store("PMap", forms.path("map.mul"));
  forms.store("PatchMap", "1");
  QVERIFY(forms.open_main());

  auto* button = forms.in1<QPushButton>("Button1");
  Forms::click(button);
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(forms.boxes[0].caption, QString("Tavrinel"));
  QCOMPARE(forms.boxes[0].text,
           QString::fromStdString("Cannot open file " + forms.path("map.mul") + "."));
  // The log stops at the heading of the step that failed, with no closing line, while the button
  // is enabled again all the same.
  QCOMPARE(log_lines(forms).last(), QString("------------------   MAP   ------------------"));
  QVERIFY(button->isEnabled());

  // The failed run let go of its files: the same base map opens again. (The run's log window is
  // the active one now; back to the main window first.)
  QVERIFY(forms.open_main());
  forms.show_page("Map");
  Forms::click(forms.edit1("Edit8"));
  // Selects the old path so that typing replaces it. The click on the button then stores the field
  // before the run reads its settings.
  Forms::press(Qt::Key_A, Qt::ControlModifier);
  Forms::type(QString::fromStdString(forms.path("other.mul")));
  Forms::click(button);
  // Still the one box from the first run; the second run added none.
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(log_lines(forms).last(), QString("----------------- FINISHED -----------------"));
}

void MainWindowTest::refusedSettingsWriteShowsTheErrorBox() {
  Forms forms;
  forms.store("OStatics", "old");
  QVERIFY(forms.open_main());
  Forms::click(forms.edit1("Edit1"));
  // Done after the focus has reached Edit1, because leaving the version field writes to the file
  // as well and would fail first. The test needs an ordinary user, since root may write to a file
  // whatever its permission bits say.
  QFile::setPermissions(QString::fromStdString(forms.settings_path()), QFile::ReadOwner);
  Forms::type(" new");
  Forms::click(forms.edit1("Edit2"));
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(forms.boxes[0].text,
           QString::fromStdString("Unable to write to " + forms.settings_path() + "."));
  // The refused text stays in the field, so the user does not lose what was typed, while the file
  // keeps the old value.
  QCOMPARE(forms.edit1("Edit1")->text(), QString("old new"));
  QCOMPARE(forms.stored("OStatics"), std::string("old"));
}

void MainWindowTest::refusedRewriteEndsTheOptionsActivation() {
  Forms forms;
  forms.store("Shardname", "Britannia");
  // Shown as a checked box, which makes the dialog rewrite the key as 1 on activation. That is the
  // write that is going to be refused.
  forms.store("AutoUpdate", "5");
  forms.store("PatchMap", "1");
  QVERIFY(forms.open_main());
  // Two steps take the focus from Edit5 over Button1 to Button2, so opening the dialog does not
  // leave a field and the one refused write comes from the dialog.
  Forms::press(Qt::Key_Tab);  // leave the version field while the file can still be written
  Forms::press(Qt::Key_Tab);
  QFile::setPermissions(QString::fromStdString(forms.settings_path()), QFile::ReadOwner);
  forms.with_options([&] {
    // The rewrite of AutoUpdate fails: one box, and the controls after it stay unfilled.
    QCOMPARE(forms.boxes.size(), std::size_t{1});
    QCOMPARE(forms.boxes[0].text,
             QString::fromStdString("Unable to write to " + forms.settings_path() + "."));
    // Filled before the failing control, so it shows its value. CheckBox3 comes later and stays
    // clear although PatchMap is 1.
    QCOMPARE(forms.edit2("Edit1")->text(), QString("Britannia"));
    QVERIFY(!forms.in2<QCheckBox>("CheckBox3")->isChecked());
    QVERIFY(forms.form2->isVisible());
  });
  QCOMPARE(forms.stored("AutoUpdate"), std::string("5"));
}

void MainWindowTest::pathFieldsTakeDroppedFilesAndBrowse() {
  Forms forms;
  const QString base = make_file(QString::fromStdString(forms.path("client/statics0.mul")));
  const QString chosen = make_file(QString::fromStdString(forms.path("shard/map0.mul")));
  QVERIFY(!base.isEmpty() && !chosen.isEmpty());
  QVERIFY(forms.open_main());

  // A file manager's URL list: the first local file goes into the field and is stored; a web
  // address alone is not taken, and a folder passes on to the group (which finds no staidx0.mul
  // there for this field).
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(forms.path("client")));
  // The web address and the folder come first in the list and are passed over. The file is called
  // statics0.mul and goes into Edit2 all the same: a file dropped on a field is taken whatever its
  // name.
  QVERIFY(drop_urls(forms.edit1("Edit2"),
                    {QUrl("https://example.org/x.mul"), folder, QUrl::fromLocalFile(base)}));
  QCOMPARE(forms.edit1("Edit2")->text(), base);
  QCOMPARE(forms.stored("OStaidx"), base.toStdString());
  QVERIFY(!drop_urls(forms.edit1("Edit1"), {QUrl("https://example.org/x.mul")}));
  QCOMPARE(forms.stored("OStatics"), std::string("(absent)"));
  // The group finds statics0.mul in the folder and fills Edit1 with it. It finds no file for
  // Edit2, which therefore keeps its value.
  QVERIFY(drop_urls(forms.edit1("Edit1"), {folder}));
  QCOMPARE(forms.stored("OStatics"), base.toStdString());
  QCOMPARE(forms.edit1("Edit2")->text(), base);

  // "Browse…" after the field's usual entries starts in the folder of its path; a cancel changes
  // nothing, a chosen file is stored.
  QStringList starts;
  // Empty at first, which the chooser below returns as a cancelled dialog; it is set to a path for
  // the second round.
  QString answer;
  // Stands in for the file dialog, which would otherwise wait for a user. It notes the start path
  // of every request and answers only those for opening a file, so a request of another kind would
  // look like a cancel.
  ui::set_file_chooser(
      [&](QWidget*, ui::FileChoice choice, const QString&, const QString& start, const QString&) {
        starts << start;
        return choice == ui::FileChoice::Open ? answer : QString();
      });
  forms.show_page("Map");
  QLineEdit* map = forms.edit1("Edit8");
  // Setting the text by program stores nothing, so after the cancelled dialog the key must still
  // be absent.
  map->setText(QString::fromStdString(forms.path("shard/old_map0.mul")));
  const QStringList entries = pick_from_context_menu(map, "Browse\u2026");
  QVERIFY(entries.size() > 1);
  QCOMPARE(entries.last(), QString("Browse\u2026"));
  QCOMPARE(forms.stored("PMap"), std::string("(absent)"));
  answer = chosen;
  pick_from_context_menu(map, "Browse\u2026");
  // The field's file is preselected, as far as its name goes.
  QCOMPARE(starts, QStringList(2, QString::fromStdString(forms.path("shard/old_map0.mul"))));
  QCOMPARE(map->text(), chosen);
  QCOMPARE(forms.stored("PMap"), chosen.toStdString());
  // The chooser refers to local variables of this test, so it is taken out again before they go
  // out of scope.
  ui::set_file_chooser({});

  // The version field is no path field.
  QVERIFY(!pick_from_context_menu(forms.edit1("Edit5"), "").contains("Browse\u2026"));
  QVERIFY(forms.boxes.empty());
}

// Drops a folder on each group box and checks which fields it fills. File names are matched
// without regard to case, and the field gets the name as it is spelled on disk: STATICS0.MUL goes
// into Edit1 unchanged. Files that do not belong to the group, such as map0.mul in the first row,
// are passed over.
void MainWindowTest::folderDropFillsTheGroupsUsualFiles() {
  struct Row {
    const char* group;
    const char* page;
    QStringList files;                   // made in the dropped folder
    QList<QPair<QString, QString>> got;  // field, file it holds afterwards ("" for untouched)
  };
  const Row rows[] = {
      {"GroupBox1",
       "Statics",
       {"STATICS0.MUL", "staidx0.mul", "map0.mul"},
       {{"Edit1", "STATICS0.MUL"}, {"Edit2", "staidx0.mul"}, {"Edit3", ""}, {"Edit4", ""}}},
      {"GroupBox2",
       "Statics",
       {"statics0.mul"},
       {{"Edit3", "statics0.mul"}, {"Edit4", ""}, {"Edit1", ""}}},
      {"GroupBox6", "Map", {"Map0.mul"}, {{"Edit7", "Map0.mul"}, {"Edit8", ""}}},
      {"GroupBox7", "Map", {"map0.mul"}, {{"Edit8", "map0.mul"}}},
      {"GroupBox9", "Multi", {"multi.idx"}, {{"Edit10", ""}, {"Edit11", "multi.idx"}}},
      {"GroupBox10",
       "Multi",
       {"MULTI.MUL", "Multi.idx"},
       {{"Edit12", "MULTI.MUL"}, {"Edit13", "Multi.idx"}}},
      {"GroupBox11", "Verdata", {"verdata.mul"}, {{"Edit14", "verdata.mul"}, {"Edit15", ""}}},
      {"GroupBox12", "Verdata", {"VERDATA.mul"}, {{"Edit15", "VERDATA.mul"}}},
  };
  for (const Row& row : rows) {
    // New for each row, so every key starts out absent and a field that the drop does not touch
    // can be told by that.
    Forms forms;
    const QString folder = QString::fromStdString(forms.path("drop"));
    for (const QString& name : row.files) QVERIFY(!make_file(folder + "/" + name).isEmpty());
    QVERIFY(forms.open_main());
    forms.show_page(row.page);
    QVERIFY2(drop_urls(forms.in1(row.group), {QUrl::fromLocalFile(folder)}), row.group);
    for (const auto& [name, file] : row.got) {
      const QString expected = file.isEmpty() ? QString() : folder + "/" + file;
      QVERIFY2(forms.edit1(qPrintable(name))->text() == expected, qPrintable(row.group + name));
      // Finds the key that goes with the field. The result is used without a check for the end of
      // the table, so each field named in the rows must be listed in kFieldKeys.
      const auto* field = std::find_if(std::begin(kFieldKeys), std::end(kFieldKeys),
                                       [&](const FieldKey& f) { return name == f.field; });
      const std::string key = field->key;
      QCOMPARE(forms.stored(key),
               file.isEmpty() ? std::string("(absent)") : expected.toStdString());
    }
    // A file is no folder.
    QVERIFY(!drop_urls(forms.in1(row.group), {QUrl::fromLocalFile(folder + "/" + row.files[0])}));
  }
}

// The field being edited is not left by a click or a key here, so closing the window has to store
// it.
void MainWindowTest::closingTheMainWindowStoresTheFocusedField() {
  Forms forms;
  QVERIFY(forms.open_main());
  Forms::click(forms.edit1("Edit3"));
  Forms::type("/typed/statics0.mul");
  // Closes by way of the native window object, the path that a close request from the window
  // manager takes, and not by calling close() on the widget.
  forms.form1->windowHandle()->close();
  QVERIFY(!forms.form1->isVisible());
  QCOMPARE(forms.stored("PStatics"), std::string("/typed/statics0.mul"));
  QVERIFY(forms.boxes.empty());
}

// Posts a second click from within the run and then lets the event loop turn. Were that click
// still delivered to the enabled button, a second run would start and the count would be 2.
void MainWindowTest::clickQueuedDuringARunIsDropped() {
  Forms forms;
  forms.store_small_map_world();
  QVERIFY(forms.open_main());
  auto* button = forms.in1<QPushButton>("Button1");
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");

  // The run's first log line stands for "the run is in progress": a click made then waits in
  // the queue, as one does while the run holds the window.
  int runs = 0;
  bool clicked_meanwhile = false;
  connect(memo, &QPlainTextEdit::textChanged, [&] {
    // The closing line ends the log once per run, so this counts the runs that were completed.
    if (memo->toPlainText().endsWith("----------------- FINISHED -----------------\n")) ++runs;
    // Emptying the log changes its text too, hence the test for an empty text. The flag limits the
    // test to one queued click, also during the second run further down.
    if (clicked_meanwhile || memo->toPlainText().isEmpty()) return;
    clicked_meanwhile = true;
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // postEvent() queues the event and returns, and takes over ownership, so the event has to
      // come from the heap. For the release the set of buttons held down is empty, as it would be
      // for a real mouse.
      QCoreApplication::postEvent(
          button, new QMouseEvent(type, at, global, Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier));
    }
  });
  Forms::click(button);
  // Gives the event loop time to deliver whatever is still queued before the runs are counted.
  QTest::qWait(50);
  QVERIFY(clicked_meanwhile);
  QCOMPARE(runs, 1);
  QVERIFY(button->isEnabled());

  // A click after the run starts the next one.
  Forms::click(button);
  QCOMPARE(runs, 2);
}

void MainWindowTest::optionsClosedByItsWindowActsAsOkAndOpensCentred() {
  Forms forms;
  // Its first opening is centred on the screen, frame included, even with no other window on
  // screen whose frame Qt could go by. (Offscreen Qt centres it anyway; the test also runs on a
  // virtual X display, where it did not.)
  forms.form2->show();
  QVERIFY(QTest::qWaitForWindowExposed(forms.form2.get()));
  // Measured with the frame, against the part of the screen that is left free by panels and the
  // like.
  const QPoint offset =
      forms.form2->frameGeometry().center() - forms.form2->screen()->availableGeometry().center();
  // The sum of the horizontal and vertical distance. Up to 2 allows for rounding by one pixel in
  // each direction.
  QVERIFY2(offset.manhattanLength() <= 2,
           qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
  // Hidden again so that the main window opens as usual and the dialog is next shown through its
  // button.
  forms.form2->hide();

  QVERIFY(forms.open_main());
  forms.with_options([&] {
    Forms::click(forms.edit2("Edit1"));
    Forms::type("Britannia");
    // The name is still being edited at this moment, so the close request has to store it just as
    // the OK button does.
    forms.form2->windowHandle()->close();
    QVERIFY(!forms.form2->isVisible());
  });
  QCOMPARE(forms.stored("Shardname"), std::string("Britannia"));
  QTRY_COMPARE(QApplication::activeWindow(), forms.form1.get());
}

// The shortcut is pressed inside a field, where it has to do three things: change the page, give
// the focus to the tab bar, and store the field that was left.
void MainWindowTest::ctrlTabTakesTheFocusToTheTabs() {
  Forms forms;
  QVERIFY(forms.open_main());
  auto* notebook = forms.in1<QTabWidget>("TabbedNotebook1");
  Forms::click(forms.edit1("Edit2"));
  Forms::type("/typed/staidx0.mul");
  Forms::press(Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(notebook->currentIndex(), 1);
  QCOMPARE(QApplication::focusWidget(), notebook->tabBar());
  QCOMPARE(forms.stored("OStaidx"), std::string("/typed/staidx0.mul"));

  Forms::click(forms.edit1("Edit7"));
  Forms::type("/typed/map0.mul");
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
  Forms::press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(notebook->currentIndex(), 0);
  QCOMPARE(QApplication::focusWidget(), notebook->tabBar());
  QCOMPARE(forms.stored("OMap"), std::string("/typed/map0.mul"));
}

// Each control of the Options dialog against its key: activation fills it from that key alone,
// and input into it changes that key alone.
void MainWindowTest::everyOptionsControlHasItsOwnKey() {
  // Decides how a control is read and operated and which sample values it gets.
  enum Kind { Text, Version, Box };
  struct Row {
    const char* control;
    const char* key;
    Kind kind;
  };
  const Row rows[] = {
      {"Edit1", "Shardname", Text},          {"Edit2", "IP", Text},
      {"CheckBox1", "AutoUpdate", Box},      {"CheckBox6", "AutoUpdateBase", Box},
      {"Edit3", "AutoUpdateInfo", Text},     {"Edit4", "AutoUpdateData", Text},
      {"Edit6", "AutoUpdateBaseData", Text}, {"Edit9", "LVersion", Version},
      {"Edit7", "BaseLVersion", Version},    {"CheckBox2", "PatchStatics", Box},
      {"CheckBox3", "PatchMap", Box},        {"CheckBox4", "PatchMulti", Box},
      {"CheckBox5", "PatchVerdata", Box},
  };
  // What every key holds before, what one control is given, and what its key then holds.
  auto before = [](const Row& row) {
    // Text keys hold their own name, such as "was IP", so a mix-up shows. Version keys hold 5 and
    // not the default of 1, so a version field that was not filled shows as well.
    return row.kind == Text ? "was " + std::string(row.key) : row.kind == Version ? "5" : "0";
  };
  // Gives every kind of control as text in the form its key uses, so one comparison serves for all
  // of them.
  auto shown = [](const Forms& forms, const Row& row) {
    if (row.kind == Box) return QString(forms.in2<QCheckBox>(row.control)->isChecked() ? "1" : "0");
    return forms.edit2(row.control)->text();
  };

  // One round per control, each checked against all thirteen keys. Only the key of this round
  // differs from its "before" value, which reveals a control that reads or writes a neighbour's
  // key.
  for (const Row& row : rows) {
    Forms forms;
    for (const Row& other : rows) forms.store(other.key, before(other));
    const std::string loaded = row.kind == Text ? "loaded" : row.kind == Version ? "9" : "1";
    forms.store(row.key, loaded);
    QVERIFY(forms.open_main());
    forms.with_options([&] {
      for (const Row& other : rows) {
        // The rows are elements of one array, so comparing addresses tells whether this is the row
        // under test.
        const std::string expected = &other == &row ? loaded : before(other);
        QVERIFY2(shown(forms, other).toStdString() == expected,
                 qPrintable(QString("%1 after loading %2").arg(other.control, row.key)));
      }
      QWidget* control = forms.in2(row.control);
      control->setFocus(Qt::OtherFocusReason);
      if (row.kind == Box) {
        // The box was loaded as checked, so the space bar clears it, and the key is expected to go
        // from 1 to 0.
        Forms::press(Qt::Key_Space);
      } else {
        // Selects the loaded value first so that typing replaces it and is not added to it.
        Forms::press(Qt::Key_A, Qt::ControlModifier);
        Forms::type(row.kind == Text ? "typed" : "42");
      }
    });
    // Read after the dialog has closed, when the text field that had the focus has been stored as
    // well.
    for (const Row& other : rows) {
      const std::string expected = &other != &row        ? before(other)
                                   : row.kind == Text    ? "typed"
                                   : row.kind == Version ? "42"
                                                         : "0";
      QVERIFY2(forms.stored(other.key) == expected,
               qPrintable(QString("%1 after input into %2").arg(other.key, row.control)));
    }
  }
}

// A tavrinel.ini that Notepad saved as "Unicode" fills the fields and stays UTF-16 when a field
// is left; one in an 8-bit code page keeps its bytes through a field and the Options dialog
// showing them and being left.
void MainWindowTest::settingsSavedByWindowsToolsKeepTheirBytes() {
  Forms forms;
  const auto write = [&](const std::string& bytes) {
    write_bytes(forms.settings_path(),
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  };
  // Reads the raw bytes and not the decoded values, as the encoding is what matters here. A file
  // that cannot be opened gives an empty string, which fails the comparisons.
  const auto saved = [&] {
    QFile file(QString::fromStdString(forms.settings_path()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  };
  write(test::utf16le_file(u"[Custom]\r\nVersion=42\r\nOMap=/w/M\u00fcller/map0.mul\r\n"));
  QVERIFY(forms.open_main());
  QCOMPARE(forms.edit1("Edit5")->text(), QString("42"));
  QCOMPARE(forms.edit1("Edit7")->text(), QString::fromUtf8("/w/M\u00fcller/map0.mul"));
  Forms::click(forms.edit1("Edit5"));
  // Moves the caret behind "42", so the typed digit makes it 421.
  Forms::press(Qt::Key_End);
  Forms::type("1");
  forms.show_page("Map");
  // Compares the complete file: the encoding, the line ends and the path with its umlaut must all
  // survive the rewriting of the version.
  QCOMPARE(saved(),
           test::utf16le_file(u"[Custom]\r\nVersion=421\r\nOMap=/w/M\u00fcller/map0.mul\r\n"));

  // The umlaut is the single byte FC here, which is not valid UTF-8. The escape ends after FC
  // because the letter l that follows is no hex digit.
  const std::string ansi =
      "[Custom]\r\nOMap=/w/M\xFCller/map0.mul\r\nShardname=M\xFCller\r\n"
      "AutoUpdateInfo=http://x/M\xFCller.inf\r\n";
  // Replaces the file while the main window is open; the windows pick up the new contents with
  // their next activation.
  write(ansi);
  // The dialog fills its fields from the file, and the main window its own on coming back.
  forms.with_options([&] {
    Forms::click(forms.edit2("Edit1"));
    // Moves the focus on from Edit1, so the Shardname that was shown is written back without
    // having been edited.
    Forms::click(forms.edit2("Edit2"));
  });
  QVERIFY(QTest::qWaitForWindowActive(forms.form1.get()));
  // Turns the text shown in the field back into the form kept in the file, which must equal the
  // value stored there.
  QCOMPARE(ui::stored_text(forms.edit1("Edit7")->text()), forms.stored("OMap"));
  Forms::click(forms.edit1("Edit7"));
  Forms::click(forms.edit1("Edit8"));
  // Only the beginning is compared, because leaving fields whose keys the file lacks, such as IP,
  // adds lines of their own after it.
  QCOMPARE(saved().substr(0, ansi.size()), ansi);
  QVERIFY(forms.boxes.empty());
}

}  // namespace tavrinel::test

// Supplies main(), which sets up the application object and runs the test's slots. The .moc file
// is included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tavrinel::test::MainWindowTest)
#include "main_window_test.moc"
