// A click on CreateFiles made while a run holds the window, as the X server queues it: real
// pointer input injected through the XTEST extension on a display of its own (a virtual one),
// so that the click waits in the program's X connection as a person's would.
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <QtTest>

#include "fake_pointer.h"
#include "forms_fixture.h"

namespace tavrinel::test {
namespace {

const QString kFinished = "----------------- FINISHED -----------------";

// A point on the screen in the X server's pixels, from Qt's coordinates on window's screen.
QPoint in_server_pixels(const QWidget* window, QPoint global) {
  return (QPointF(global) * window->devicePixelRatioF()).toPoint();
}

// Notes when the pointer's move to a given point has reached the window: input injected before
// that move has been handled by then.
class MoveSeen : public QObject {
 public:
  MoveSeen(QWindow* window, QPoint global) : window_(window), global_(global) {
    qApp->installEventFilter(this);
  }
  ~MoveSeen() override { qApp->removeEventFilter(this); }
  MoveSeen(const MoveSeen&) = delete;
  MoveSeen& operator=(const MoveSeen&) = delete;
  bool seen = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == global_)
      seen = true;
    return false;
  }

 private:
  QWindow* window_;
  QPoint global_;
};

}  // namespace

class QueuedClickTest : public QObject {
  Q_OBJECT

 private slots:
  void realClickQueuedDuringARunIsDropped();
};

void QueuedClickTest::realClickQueuedDuringARunIsDropped() {
  FakePointer pointer;
  if (!pointer.connected()) QSKIP("no X display to connect to (DISPLAY unset or unanswered)");
  if (QGuiApplication::platformName() != "xcb")
    QSKIP("needs the xcb platform on the X display (QT_QPA_PLATFORM=xcb)");
  if (!pointer.has_xtest()) QSKIP("the X server lacks the XTEST extension");

  Forms forms;
  forms.store_small_map_world();
  // The log window opens during the run; in the screen's corner it leaves the button uncovered.
  forms.form3->show();
  QVERIFY(QTest::qWaitForWindowExposed(forms.form3.get()));
  forms.form3->move(0, 0);
  forms.form3->hide();
  QVERIFY(forms.open_main());
  auto* button = forms.in1<QPushButton>("Button1");
  auto* memo = forms.form3->findChild<QPlainTextEdit*>("Memo1");
  const QPoint centre = button->mapToGlobal(button->rect().center());
  const QPoint click_at = in_server_pixels(forms.form1.get(), centre);
  // A point of the main window away from the button, for the pointer's move that follows the
  // click.
  const QPoint aside = forms.form1->mapToGlobal(QPoint(4, forms.form1->height() - 4));
  const QPoint move_to = in_server_pixels(forms.form1.get(), aside);
  QVERIFY(QApplication::widgetAt(aside) != button);
  MoveSeen move_seen(forms.form1->windowHandle(), aside);

  // At the run's first log line the run is in progress: the click then waits in the queue.
  int runs = 0;
  bool clicked_meanwhile = false;
  QWidget* under_pointer = nullptr;
  connect(memo, &QPlainTextEdit::textChanged, [&] {
    if (memo->toPlainText().endsWith(kFinished + '\n')) ++runs;
    if (clicked_meanwhile || memo->toPlainText().isEmpty()) return;
    clicked_meanwhile = true;
    under_pointer = QApplication::widgetAt(centre);
    pointer.click_at(click_at.x(), click_at.y());
    pointer.move_to(move_to.x(), move_to.y());
    // The run goes on a while longer, time enough for the program's connection to read the
    // events the server has sent it.
    QThread::msleep(100);
  });
  Forms::click(button);
  QVERIFY(clicked_meanwhile);
  QCOMPARE(under_pointer, button);
  // The move behind the click has arrived: the click has been handled, or dropped.
  QTRY_VERIFY(move_seen.seen);
  QCOMPARE(runs, 1);
  QCOMPARE(memo->toPlainText().count(kFinished), 1);
  QVERIFY(button->isEnabled());

  // The same click after the run starts the next one.
  pointer.click_at(click_at.x(), click_at.y());
  QTRY_COMPARE(runs, 2);
  QCOMPARE(memo->toPlainText().count(kFinished), 1);
}

}  // namespace tavrinel::test

// Without an X server the xcb platform would end the program before the case could say why it
// is skipped; the offscreen platform lets it.
int main(int argc, char** argv) {
  if (!tavrinel::test::FakePointer().connected()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tavrinel::test::QueuedClickTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "queued_click_x11_test.moc"
