// The gauge, the log window and the path helpers on their own.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "context_menu.h"
#include "ui/cgauge.h"
#include "ui/desktop_services.h"
#include "ui/error_box.h"
#include "ui/log_window.h"
#include "ui/path_field.h"
#include "ui/stored_text.h"

namespace tavrinel::ui {
namespace {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class UiTest : public QObject {
  Q_OBJECT

 private slots:
  void gaugeKeepsProgressInItsRange_data();
  void gaugeKeepsProgressInItsRange();
  void gaugeRepaintsOncePerPercentage();
  void logWindowShowsClearsAndAppendsLines();
  void logMenuCopiesSavesAndOpensTheOutputFolder();
  void pathHelpersFindFilesAndFolders();
  void storedTextsComeBackFromTheirControlsByteForByte();
};

void UiTest::gaugeKeepsProgressInItsRange_data() {
  QTest::addColumn<int>("min");
  QTest::addColumn<int>("max");
  QTest::addColumn<int>("set");
  QTest::addColumn<int>("progress");
  QTest::addColumn<int>("percent");
  QTest::newRow("inside") << 0 << 0x60000 << 0x30000 << 0x30000 << 50;
  QTest::newRow("rounded down") << 0 << 0x60000 << 0x5FFFF << 0x5FFFF << 99;
  QTest::newRow("full") << 0 << 0x60000 << 0x60000 << 0x60000 << 100;
  QTest::newRow("past the maximum") << 0 << 100 << 250 << 100 << 100;
  QTest::newRow("below the minimum") << 10 << 20 << 3 << 10 << 0;
  QTest::newRow("offset range") << 10 << 20 << 15 << 15 << 50;
  QTest::newRow("empty range") << 5 << 5 << 9 << 5 << 0;
}

void UiTest::gaugeKeepsProgressInItsRange() {
  QFETCH(int, min);
  QFETCH(int, max);
  QFETCH(int, set);
  QFETCH(int, progress);
  QFETCH(int, percent);
  CGauge gauge;
  gauge.set_max_value(max);
  gauge.set_min_value(min);
  gauge.set_progress(set);
  QCOMPARE(gauge.progress(), progress);
  QCOMPARE(gauge.percent_done(), percent);
}

void UiTest::gaugeRepaintsOncePerPercentage() {
  CGauge gauge;
  gauge.resize(529, 17);
  gauge.show();
  QVERIFY(QTest::qWaitForWindowExposed(&gauge));
  PaintCounter counter(&gauge);
  gauge.set_max_value(0x60000);
  QCOMPARE(counter.paints, 0);
  // Painted at once, without the event loop: a run never returns to it while it goes on.
  for (int i = 0; i < 0x60000; ++i) gauge.set_progress(gauge.progress() + 1);
  QCOMPARE(counter.paints, 100);

  // A smaller range shows a new percentage even where the progress stays.
  gauge.set_progress(50);
  const int before = counter.paints;
  gauge.set_max_value(100);
  QCOMPARE(gauge.percent_done(), 50);
  QCOMPARE(counter.paints, before + 1);
}

void UiTest::logWindowShowsClearsAndAppendsLines() {
  TForm3 log;
  auto* memo = log.findChild<QPlainTextEdit*>("Memo1");
  QVERIFY(log.isHidden());
  log.show_log();
  QVERIFY(QTest::qWaitForWindowActive(&log));
  QCOMPARE(QApplication::focusWidget(), memo);
  QCOMPARE(log.size(), QSize(471, 169));
  QCOMPARE(memo->geometry(), QRect(0, 0, 471, 169));

  log.append_line("first");
  log.append_line("");
  log.append_line("  third  ");
  QCOMPARE(memo->toPlainText(), QString("first\n\n  third  \n"));
  log.clear_log();
  QCOMPARE(memo->toPlainText(), QString());

  // Typing changes nothing, and a long line wraps instead of scrolling sideways.
  log.append_line(std::string(300, 'w') + " and more words after it");
  QTest::keyClicks(memo, "typed");
  QTest::keyClick(memo, Qt::Key_Backspace);
  QCOMPARE(memo->toPlainText(),
           QString::fromStdString(std::string(300, 'w') + " and more words after it\n"));
  QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
  QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
  QVERIFY(memo->verticalScrollBar()->isVisible());
}

void UiTest::logMenuCopiesSavesAndOpensTheOutputFolder() {
  QTemporaryDir dir;
  QStringList boxes;
  set_error_box_presenter([&](const QString&, const QString& text) { boxes << text; });
  QStringList chooser_calls;
  QString chosen;
  set_file_chooser([&](QWidget*, FileChoice choice, const QString& caption, const QString& start,
                       const QString& filter) {
    chooser_calls << QString("%1 %2 %3 [%4]")
                         .arg(choice == FileChoice::Save ? "save" : "open", caption, start, filter);
    return chosen;
  });
  QStringList opened;
  bool open_works = true;
  set_folder_opener([&](const QString& folder) {
    opened << folder;
    return open_works;
  });

  TForm3 log;
  log.set_output_folder(dir.path());
  auto* memo = log.findChild<QPlainTextEdit*>("Memo1");
  log.show_log();
  QVERIFY(QTest::qWaitForWindowActive(&log));
  log.append_line("first line");
  log.append_line("second line");
  int verified = 0;
  auto* verify = new QAction("Verify patch", &log);
  connect(verify, &QAction::triggered, [&] { ++verified; });
  log.add_menu_action(verify);

  // Copy: the whole log without a selection, else the selection with plain line breaks.
  QCOMPARE(test::pick_from_context_menu(memo, "Copy"),
           (QStringList{"Copy", "Save log\u2026", "Open output folder", "Verify patch"}));
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("first line\nsecond line\n"));
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(6);
  cursor.setPosition(17, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  test::pick_from_context_menu(memo, "Copy");
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("line\nsecond"));

  // Save log: offered in the output folder as log text first, written whole; a cancel writes
  // nothing; a file that cannot be created is reported with the reason.
  chosen = dir.filePath("saved.log");
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(chooser_calls, QStringList{"save Save log " + dir.filePath("tavrinel.log") +
                                      " [Log text (*.log *.txt);;All Files (*)]"});
  QFile saved(chosen);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), QByteArray("first line\nsecond line\n"));
  chosen.clear();
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.log"});
  chosen = dir.filePath("missing/saved.log");
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(boxes, QStringList{"Cannot create file " + chosen + ": its folder does not exist."});

  // Open output folder: the working directory, through the desktop; a failure is reported.
  test::pick_from_context_menu(memo, "Open output folder");
  open_works = false;
  test::pick_from_context_menu(memo, "Open output folder");
  QCOMPARE(opened, (QStringList{dir.path(), dir.path()}));
  QCOMPARE(boxes.size(), 2);
  QCOMPARE(boxes.last(), "Cannot open folder " + dir.path() + ".");

  test::pick_from_context_menu(memo, "Verify patch");
  QCOMPARE(verified, 1);
  QCOMPARE(memo->toPlainText(), QString("first line\nsecond line\n"));

  set_error_box_presenter({});
  set_file_chooser({});
  set_folder_opener({});
}

void UiTest::pathHelpersFindFilesAndFolders() {
  QTemporaryDir dir;
  QDir root(dir.path());
  QVERIFY(root.mkpath("world/Map0.MUL"));  // a folder with the usual name is no file
  QVERIFY(root.mkpath("client"));
  for (const char* name : {"client/STATICS0.mul", "client/statics0.mul", "client/Multi.Idx"}) {
    QFile file(root.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }

  struct Row {
    const char* folder;
    const char* name;
    const char* found;  // relative to the root; "" for none
  };
  const Row rows[] = {
      {"client", "statics0.mul", "client/statics0.mul"},  // the exact spelling first
      {"client", "multi.idx", "client/Multi.Idx"},        // any case
      {"client", "staidx0.mul", ""},
      {"world", "map0.mul", ""},
      {"nowhere", "map0.mul", ""},
  };
  for (const Row& row : rows) {
    const QString found = file_in_folder(root.filePath(row.folder), row.name);
    QCOMPARE(found, *row.found ? root.filePath(row.found) : QString());
  }

  // Of a drop, the first local file (or folder); web addresses and the other kind are passed by.
  QMimeData data;
  data.setUrls({QUrl("https://example.org/map0.mul"), QUrl::fromLocalFile(root.filePath("world")),
                QUrl::fromLocalFile(root.filePath("client/Multi.Idx")),
                QUrl::fromLocalFile(root.filePath("client"))});
  QCOMPARE(dropped_file(data), root.filePath("client/Multi.Idx"));
  QCOMPARE(dropped_folder(data), root.filePath("world"));
  data.setUrls({QUrl::fromLocalFile(root.filePath("client/gone.mul"))});
  QCOMPARE(dropped_file(data), QString());

  // "Browse…" starts in the folder of the field's path, else in the current directory.
  QCOMPARE(browse_start_folder(root.filePath("client/gone.mul")), root.filePath("client"));
  QCOMPARE(browse_start_folder(root.filePath("client")), root.filePath("client"));
  QCOMPARE(browse_start_folder(root.filePath("gone/map0.mul")), QDir::currentPath());
  QCOMPARE(browse_start_folder(""), QDir::currentPath());
}

// UTF-8 shows as its characters; each byte that is not UTF-8 as a character of its own, and
// every one of them turns back into the same bytes.
void UiTest::storedTextsComeBackFromTheirControlsByteForByte() {
  struct Row {
    const char* stored;
    QString shown;
  };
  const Row rows[] = {
      {"/w/M\xC3\xBCller/map0.mul", QString::fromUtf8("/w/M\u00fcller/map0.mul")},
      {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"/w/M\xFCller", QString("/w/M") + QChar(0xDCFC) + "ller"},
      {"\xC3", QString(QChar(0xDCC3))},                                          // cut short
      {"\xC0\xAF", QString(QChar(0xDCC0)) + QChar(0xDCAF)},                      // overlong
      {"\xED\xA0\x80", QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)},  // a surrogate
  };
  for (const Row& row : rows) {
    QCOMPARE(qt_text(row.stored), row.shown);
    QCOMPARE(stored_text(row.shown), std::string(row.stored));
  }
}

}  // namespace tavrinel::ui

QTEST_MAIN(tavrinel::ui::UiTest)
#include "ui_test.moc"
