// The log window's check entries in the desktop program: verify a run, show and save the
// picture of its changes, pack the release, on a small map made for the test.
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QTextCursor>
#include <QtTest>
#include <vector>

#include "app/changes_picture.h"
#include "forms_fixture.h"
#include "patch/run_request.h"
#include "support/file_size_limit.h"
#include "ui/cgauge.h"
#include "ui/context_menu.h"
#include "ui/desktop_services.h"

namespace tavrinel::test {
namespace {

void write_bytes(const std::string& path, const std::vector<char>& bytes) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A run of the map generator over three blocks of which block 1 changes.
void run_small_map(Forms& forms) {
  std::vector<char> base(196 * 3, 0), patched(196 * 3, 0);
  patched[196 + 10] = 9;
  write_bytes(forms.path("base.mul"), base);
  write_bytes(forms.path("patched.mul"), patched);
  forms.store("Shardname", "s");
  forms.store("PatchMap", "1");
  forms.store("OMap", "base.mul");
  forms.store("PMap", "patched.mul");
  forms.form1->FormActivate();
  forms.form1->Button1Click();
}

QAction* action(Forms& forms, const char* name) { return forms.form3->findChild<QAction*>(name); }

QByteArray read_bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

}  // namespace

class CheckActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void theLogWindowGainsTheCheckEntriesAndKeepsItsSize();
  void logMenuCopiesSavesAndOpensTheOutputFolder();
  void verifyPatchLogsTheReport();
  void showChangesOpensThePictureWithItsLegend();
  void thePositionNamesBlockAndCell();
  void savePictureWritesAPngWithTheChangedBlockAndItsKey();
  void savesReplaceWholeFilesAndNeverTheRunsOwn();
  void theChangesWindowSavesThePicture();
  void anOpenChangesWindowShowsTheNewRun();
  void packReleaseLogsWhatItPackedOrWhyNot();
  void checkUploadLogsItsVerdict();
};

void CheckActionsTest::theLogWindowGainsTheCheckEntriesAndKeepsItsSize() {
  Forms forms;
  // After the menu's own entries, whatever they are.
  QStringList texts;
  for (QAction* a : forms.form3->actions()) texts << a->text();
  QVERIFY(texts.size() >= 5);
  QCOMPARE(texts.mid(texts.size() - 5),
           (QStringList{"Verify patch", QString::fromUtf8("Show changes…"),
                        QString::fromUtf8("Save picture…"), QString::fromUtf8("Pack release…"),
                        QString::fromUtf8("Check upload…")}));
  QCOMPARE(forms.form3->size(), QSize(471, 169));
}

void CheckActionsTest::logMenuCopiesSavesAndOpensTheOutputFolder() {
  Forms forms;
  QStringList chooser_calls;
  QString chosen;
  ui::set_file_chooser([&](QWidget*, ui::FileChoice choice, const QString& caption,
                           const QString& start, const QString& filter) {
    chooser_calls << QString("%1 %2 %3 [%4]")
                         .arg(choice == ui::FileChoice::Save ? "save" : "open", caption, start,
                              filter);
    return chosen;
  });
  QStringList opened;
  bool open_works = true;
  ui::set_folder_opener([&](const QString& folder) {
    opened << folder;
    return open_works;
  });
  run_small_map(forms);
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  const QString log = memo->toPlainText();
  QVERIFY(log.endsWith("----------------- FINISHED -----------------\n"));

  // Copy: the whole log without a selection, else the selection with plain line breaks.
  QVERIFY(QTest::qWaitForWindowActive(forms.form3.get()));
  QCOMPARE(test::pick_from_context_menu(memo, "Copy").mid(0, 4),
           (QStringList{"Copy", "Save log\u2026", "Open output folder", "Verify patch"}));
  QCOMPARE(QGuiApplication::clipboard()->text(), log);
  const int end = static_cast<int>(log.indexOf('\n')) + 4;
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  test::pick_from_context_menu(memo, "Copy");
  QCOMPARE(QGuiApplication::clipboard()->text(), log.left(end));

  // Save log: offered in the output folder as log text first, written whole; a cancel writes
  // nothing; a file that cannot be created is reported with the reason.
  const QString dir = QString::fromStdString(forms.path(""));
  const QString folder = QDir(dir).absolutePath();
  chosen = QDir(folder).filePath("saved.log");
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(chooser_calls, QStringList{"save Save log " + QDir(folder).filePath("tavrinel.log") +
                                      " [Log text (*.log *.txt);;All Files (*)]"});
  QFile saved(chosen);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(saved.readAll()), log);
  const QStringList files = QDir(folder).entryList(QDir::Files);
  chosen.clear();
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(QDir(folder).entryList(QDir::Files), files);
  chosen = QDir(folder).filePath("missing/saved.log");
  test::pick_from_context_menu(memo, "Save log\u2026");
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(forms.boxes.back().text,
           "Cannot create file " + chosen + ": its folder does not exist.");

  // Open output folder: the working directory, through the desktop; a failure is reported.
  test::pick_from_context_menu(memo, "Open output folder");
  open_works = false;
  test::pick_from_context_menu(memo, "Open output folder");
  QCOMPARE(opened, (QStringList{folder, folder}));
  QCOMPARE(forms.boxes.size(), std::size_t{2});
  QCOMPARE(forms.boxes.back().text, "Cannot open folder " + folder + ".");

  ui::set_file_chooser({});
  ui::set_folder_opener({});
}

void CheckActionsTest::verifyPatchLogsTheReport() {
  Forms forms;
  run_small_map(forms);
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  action(forms, "VerifyPatch")->trigger();
  forms.settle();
  QVERIFY2(
      memo->toPlainText().contains("map: 3 blocks compared, 1 changed by the patch, 0 left out for "
                                   "malformed input, 0 blocks differ, byte sum 9 as s.ini says: "
                                   "OK\n"),
      qPrintable(memo->toPlainText()));
  QVERIFY(memo->toPlainText().contains("statics: switched off, not checked\n"));

  std::vector<char> changed(196 * 3, 0);
  changed[5] = 1;
  write_bytes(forms.path("patched.mul"), changed);
  action(forms, "VerifyPatch")->trigger();
  forms.settle();
  QVERIFY2(memo->toPlainText().contains("FAILED\n  patched.mul: block 0: ") &&
               memo->toPlainText().contains("\nverify: FAILED: map (2 blocks, byte sum)"),
           qPrintable(memo->toPlainText()));
  QVERIFY(forms.boxes.empty());
}

void CheckActionsTest::showChangesOpensThePictureWithItsLegend() {
  Forms forms;
  run_small_map(forms);
  action(forms, "ShowChanges")->trigger();
  forms.settle();
  ui::ChangesWindow* window = forms.form1->changes_window();
  QVERIFY(window != nullptr && window->isVisible());
  QVERIFY(window->findChild<QLabel*>("Legend")->text().contains("map patch: 1"));

  // Zooming keeps the spot under the pointer where it was.
  ui::ChangesView* view = window->view();
  const QPointF at(view->width() / 2.0, view->height() / 3.0);
  const auto before = view->image_point(at);
  QVERIFY(before.has_value());
  view->zoom_at(at, 4);
  QCOMPARE(view->image_point(at)->x(), before->x());
  QCOMPARE(view->image_point(at)->y(), before->y());
}

void CheckActionsTest::thePositionNamesBlockAndCell() {
  QCOMPARE(ui::ChangesWindow::position_text({1.5, 1.25}, 2),
           QString("Block 0 (column 0, row 0), cell 6, 5"));
  QCOMPARE(ui::ChangesWindow::position_text({2.1, 3.9}, 2),
           QString("Block 513 (column 1, row 1), cell 8, 15"));
  QCOMPARE(ui::ChangesWindow::position_text({767.5, 511.99}, 1),
           QString("Block 393215 (column 767, row 511), cell 6140, 4095"));
}

// The rows of the saved picture's key strip that hold the colour c.
int key_pixels_of(const QImage& image, QColor c) {
  int found = 0;
  for (int y = 512; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) found += image.pixelColor(x, y) == c ? 1 : 0;
  }
  return found;
}

void CheckActionsTest::savePictureWritesAPngWithTheChangedBlockAndItsKey() {
  Forms forms;
  run_small_map(forms);
  const patch::RunRequest request = forms.form1->run_request();
  desk::save_changes_picture(request, forms.path("changes.png"));
  QImage image(QString::fromStdString(forms.path("changes.png")));
  QCOMPARE(image.width(), 768);
  QVERIFY(image.height() > 512 + 20);
  QCOMPARE(image.pixelColor(0, 1), QColor(255, 40, 40));
  QVERIFY(image.pixelColor(0, 0) != QColor(255, 40, 40));
  // A swatch of each colour below the map, text in black on white.
  for (const QColor& c : {QColor(255, 40, 40), QColor(0, 200, 255), QColor(255, 230, 0)}) {
    QVERIFY2(key_pixels_of(image, c) >= 25, qPrintable(c.name()));
  }
  QVERIFY(key_pixels_of(image, Qt::black) > 0);
}

// "Save picture…" and "Save log…" write through the output layer: never over the run's files,
// a link at the name is replaced and not written through, and a failure keeps the earlier file.
void CheckActionsTest::savesReplaceWholeFilesAndNeverTheRunsOwn() {
  Forms forms;
  run_small_map(forms);
  QString chosen;
  QStringList parents;
  QStringList filters;
  ui::set_file_chooser(
      [&](QWidget* parent, ui::FileChoice, const QString&, const QString&, const QString& filter) {
        parents << (parent != nullptr ? parent->objectName() : QString());
        filters << filter;
        return chosen;
      });
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  const auto save_log = [&] { test::pick_from_context_menu(memo, QString::fromUtf8("Save log…")); };
  const auto save_picture = [&] {
    action(forms, "SavePicture")->trigger();
    forms.settle();
  };

  // The log says why; the picture, a PNG file, takes ".png" after a name without it.
  for (const char* own : {"tavrinel.ini", "base.mul", "patched.mul", "s_map0.pch", "s.ini"}) {
    const QByteArray before = read_bytes(forms.path(own));
    chosen = QString::fromStdString(forms.path(own));
    forms.boxes.clear();
    save_picture();
    save_log();
    QCOMPARE(forms.boxes.size(), std::size_t{1});
    QCOMPARE(forms.boxes[0].caption, QString("Tavrinel"));
    QCOMPARE(forms.boxes[0].text, "Cannot create file " + chosen +
                                      ": it is a file of the run: its settings, an input, a patch "
                                      "file, the descriptor or the info file.");
    QCOMPARE(read_bytes(forms.path(own)), before);
    QCOMPARE(QImage(chosen + ".png").width(), 768);
  }
  QCOMPARE(filters.mid(0, 2), (QStringList{"PNG image (*.png);;All Files (*)",
                                           "Log text (*.log *.txt);;All Files (*)"}));
  // A picture already named .png, in any case, keeps its name.
  chosen = QString::fromStdString(forms.path("Map.PNG"));
  save_picture();
  QCOMPARE(QImage(chosen).width(), 768);
  QVERIFY(!QFileInfo::exists(chosen + ".png"));
  // A picture over one of the run's files named .png is refused as before.
  write_bytes(forms.path("input.png"), {'i'});
  forms.store("PMap", "input.png");
  chosen = QString::fromStdString(forms.path("input.png"));
  forms.boxes.clear();
  save_picture();
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(read_bytes(forms.path("input.png")), QByteArray("i"));
  forms.store("PMap", "patched.mul");
  forms.boxes.clear();

  // A link at the chosen name is replaced by the new file; what it led to stays.
  write_bytes(forms.path("kept.txt"), {'k'});
  QVERIFY(QFile::link(QString::fromStdString(forms.path("kept.txt")),
                      QString::fromStdString(forms.path("link.png"))));
  chosen = QString::fromStdString(forms.path("link.png"));
  forms.boxes.clear();
  save_picture();
  QVERIFY(forms.boxes.empty());
  QVERIFY(!QFileInfo(chosen).isSymLink());
  QCOMPARE(QImage(chosen).width(), 768);
  QCOMPARE(read_bytes(forms.path("kept.txt")), QByteArray("k"));

  // A write that fails halfway (a file size limit) keeps the earlier file whole.
  const QByteArray earlier = read_bytes(forms.path("link.png"));
  {
    const test::FileSizeLimit limit(1000);
    save_picture();
  }
  QCOMPARE(forms.boxes.size(), std::size_t{1});
  QCOMPARE(forms.boxes[0].text, "Unable to write to " + chosen + ".");
  QCOMPARE(read_bytes(forms.path("link.png")), earlier);
  QCOMPARE(QDir(QString::fromStdString(forms.path("")))
               .entryList({".tavrinel-tmp-*"}, QDir::Files | QDir::Hidden),
           QStringList{});

  // The log lands whole where the chooser says.
  chosen = QString::fromStdString(forms.path("run.log"));
  save_log();
  QCOMPARE(QString::fromUtf8(read_bytes(forms.path("run.log"))), memo->toPlainText());
  ui::set_file_chooser({});
}

// The changes window's context menu saves the picture too, with its dialog over that window.
void CheckActionsTest::theChangesWindowSavesThePicture() {
  Forms forms;
  run_small_map(forms);
  action(forms, "ShowChanges")->trigger();
  forms.settle();
  ui::ChangesWindow* window = forms.form1->changes_window();
  QVERIFY(QTest::qWaitForWindowActive(window));
  QStringList parents;
  QStringList choices;
  ui::set_file_chooser([&](QWidget* parent, ui::FileChoice choice, const QString&,
                           const QString& start, const QString&) {
    parents << (parent != nullptr ? parent->objectName() : QString());
    choices << QString("%1 %2").arg(choice == ui::FileChoice::Save ? "save" : "open", start);
    return QString::fromStdString(forms.path("from-window.png"));
  });
  test::pick_from_context_menu(window->view(), QString::fromUtf8("Save picture…"));
  forms.settle();
  ui::set_file_chooser({});
  QCOMPARE(parents, QStringList{"ChangesWindow"});
  QCOMPARE(choices, QStringList{"save " + QString::fromStdString(forms.path("changes.png"))});
  QCOMPARE(QImage(QString::fromStdString(forms.path("from-window.png"))).width(), 768);
  QVERIFY(forms.boxes.empty());
}

// A new run redraws an open changes window; one that can draw nothing of the new run says that
// it shows an earlier one, until a run gives it a picture again.
void CheckActionsTest::anOpenChangesWindowShowsTheNewRun() {
  Forms forms;
  run_small_map(forms);
  action(forms, "ShowChanges")->trigger();
  forms.settle();
  ui::ChangesWindow* window = forms.form1->changes_window();
  QVERIFY(QTest::qWaitForWindowActive(window));
  const QString title = window->windowTitle();
  const auto legend = [&] {
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    return texts.join('|');
  };
  const QString one_block = legend();

  std::vector<char> patched(196 * 3, 0);
  patched[10] = 1;
  patched[196 * 2 + 10] = 1;
  write_bytes(forms.path("patched.mul"), patched);
  forms.form1->Button1Click();
  QVERIFY(legend() != one_block);
  QCOMPARE(window->windowTitle(), title);

  QFile::remove(QString::fromStdString(forms.path("patched.mul")));
  forms.form1->Button1Click();
  QCOMPARE(window->windowTitle(), title + " (an earlier run)");
  write_bytes(forms.path("patched.mul"), patched);
  forms.form1->Button1Click();
  QCOMPARE(window->windowTitle(), title);
}

void CheckActionsTest::packReleaseLogsWhatItPackedOrWhyNot() {
  Forms forms;
  run_small_map(forms);
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  // The pack runs beside the window thread: the gauge moves and CreateFiles waits meanwhile, and
  // a second Pack release asked for meanwhile is not started.
  action(forms, "PackRelease")->trigger();
  auto* gauge = forms.in1<ui::CGauge>("CGauge1");
  QVERIFY(gauge->busy());
  QVERIFY(!forms.in1("Button1")->isEnabled());
  action(forms, "PackRelease")->trigger();
  forms.settle();
  QVERIFY(!gauge->busy());
  QVERIFY(forms.in1("Button1")->isEnabled());
  QCOMPARE(memo->toPlainText().count("verify: OK"), 1);
  QVERIFY2(memo->toPlainText().contains("verify: OK (1 kind)\npacked s-.zip: 2 files, "),
           qPrintable(memo->toPlainText()));
  QVERIFY(memo->toPlainText().contains("\n  s_map0.pch: 200 bytes, "));
  QVERIFY(QFileInfo::exists(QString::fromStdString(forms.path("s-.zip"))));

  write_bytes(forms.path("s_map0.pch"), {'x'});
  action(forms, "PackRelease")->trigger();
  forms.settle();
  QVERIFY(memo->toPlainText().endsWith(
      "pack: refused: the release fails verify\npack: nothing was packed\n"));
  QVERIFY(forms.boxes.empty());
}

void CheckActionsTest::checkUploadLogsItsVerdict() {
  Forms forms;
  run_small_map(forms);
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  // Auto-update is off: the descriptor sends the players' updater nowhere.
  action(forms, "CheckUpload")->trigger();
  forms.settle();
  QVERIFY2(memo->toPlainText().endsWith(
               "s.ini names no info file (Info in section AutoUpdate): the players' updater has "
               "nothing to fetch\ncheck-upload: FAILED: s.ini (no Info)\n"),
           qPrintable(memo->toPlainText()));
  QVERIFY(forms.boxes.empty());
}

}  // namespace tavrinel::test

QTEST_MAIN(tavrinel::test::CheckActionsTest)
#include "check_actions_test.moc"
