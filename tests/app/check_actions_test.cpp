// The log window's check entries in the desktop program: verify a run, show and save the
// picture of its changes, on a small map made for the test.
#include <QAction>
#include <QLabel>
#include <QtTest>
#include <vector>

#include "app/changes_picture.h"
#include "forms_fixture.h"
#include "patch/run_request.h"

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

}  // namespace

class CheckActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void theLogWindowGainsTheThreeEntriesAndKeepsItsSize();
  void verifyPatchLogsTheReport();
  void showChangesOpensThePictureWithItsLegend();
  void thePositionNamesBlockAndCell();
  void savePictureWritesAPngWithTheChangedBlock();
};

void CheckActionsTest::theLogWindowGainsTheThreeEntriesAndKeepsItsSize() {
  Forms forms;
  // After the menu's own entries, whatever they are.
  QStringList texts;
  for (QAction* a : forms.form3->actions()) texts << a->text();
  QVERIFY(texts.size() >= 3);
  QCOMPARE(texts.mid(texts.size() - 3),
           (QStringList{"Verify patch", QString::fromUtf8("Show changes…"),
                        QString::fromUtf8("Save picture…")}));
  QCOMPARE(forms.form3->size(), QSize(471, 169));
}

void CheckActionsTest::verifyPatchLogsTheReport() {
  Forms forms;
  run_small_map(forms);
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  action(forms, "VerifyPatch")->trigger();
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
  QVERIFY2(memo->toPlainText().contains("FAILED\n  patched.mul: block 0: ") &&
               memo->toPlainText().contains("\nverify: FAILED: map (2 blocks, byte sum)"),
           qPrintable(memo->toPlainText()));
  QVERIFY(forms.boxes.empty());
}

void CheckActionsTest::showChangesOpensThePictureWithItsLegend() {
  Forms forms;
  run_small_map(forms);
  action(forms, "ShowChanges")->trigger();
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

void CheckActionsTest::savePictureWritesAPngWithTheChangedBlock() {
  Forms forms;
  run_small_map(forms);
  const patch::RunRequest request = forms.form1->run_request();
  app::save_changes_picture(request, QString::fromStdString(forms.path("changes.png")));
  QImage image(QString::fromStdString(forms.path("changes.png")));
  QCOMPARE(image.size(), QSize(768, 512));
  QCOMPARE(image.pixelColor(0, 1), QColor(255, 40, 40));
  QVERIFY(image.pixelColor(0, 0) != QColor(255, 40, 40));
}

}  // namespace tavrinel::test

QTEST_MAIN(tavrinel::test::CheckActionsTest)
#include "check_actions_test.moc"
