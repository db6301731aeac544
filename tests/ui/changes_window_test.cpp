// The changes window as it opens and as the user zooms: fitted to the window and following its
// size until a zoom in, "Fit" by the key 0, a double click and the context menu, zoom between the
// fit and 16 screen pixels per cell, and a first size within the screen. The test runs at
// QT_SCALE_FACTOR 1 and 2, offscreen and on a virtual X display of 1280 x 800.
#include "ui/changes_window.h"

#include <QScreen>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include "context_menu.h"

namespace tavrinel::ui {
namespace {

constexpr QRgb kMapOnly = qRgb(255, 40, 40);
constexpr QRgb kStaticsOnly = qRgb(0, 200, 255);
constexpr QRgb kBoth = qRgb(255, 230, 0);

// The picture of the desktop program: 2 pixels per block side, 768 x 512 blocks.
constexpr unsigned kPixelsPerBlock = 2;

QImage world_picture() {
  QImage image(768 * kPixelsPerBlock, 512 * kPixelsPerBlock, QImage::Format_RGB888);
  image.fill(QColor(40, 90, 40));
  return image;
}

ChangeLegend legend() { return {{kMapOnly, 12}, {kStaticsOnly, 40}, {kBoth, 3}}; }

void wheel(ChangesView* view, QPointF at, int notches) {
  QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &event);
}

// The picture fills the view in one direction and stands centred in the other.
void verify_fitted(const ChangesView* view) {
  QVERIFY(view->fitted());
  QCOMPARE(view->zoom(), view->fit_zoom());
  const QSizeF shown = QSizeF(view->image().size()) * view->zoom();
  QVERIFY(shown.width() <= view->width() + 0.01 && shown.height() <= view->height() + 0.01);
  QVERIFY(qAbs(shown.width() - view->width()) < 0.01 ||
          qAbs(shown.height() - view->height()) < 0.01);
  const auto centre = view->image_point(QPointF(view->width(), view->height()) / 2);
  QVERIFY(centre.has_value());
  QVERIFY(qAbs(centre->x() - view->image().width() / 2.0) < 1);
  QVERIFY(qAbs(centre->y() - view->image().height() / 2.0) < 1);
}

}  // namespace

class ChangesWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup() { window_.reset(); }
  void opensFittedAndWhollyOnTheScreen();
  void followsTheWindowsSizeUntilTheUserZooms();
  void zoomStaysBetweenTheFitAndSixteenPixelsPerCell();
  void fitByKeyDoubleClickAndMenu();
  void legendNamesEveryColourAndTheMissingMultiChanges();

 private:
  std::unique_ptr<ChangesWindow> window_;
  ChangesView* view_ = nullptr;
};

void ChangesWindowTest::init() {
  window_ = std::make_unique<ChangesWindow>();
  window_->set_picture(world_picture(), kPixelsPerBlock, legend());
  view_ = window_->view();
  window_->show();
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void ChangesWindowTest::opensFittedAndWhollyOnTheScreen() {
  const QRect screen = window_->screen()->availableGeometry();
  QVERIFY2(window_->width() <= screen.width() * 0.9 && window_->height() <= screen.height() * 0.9,
           qPrintable(QString("%1x%2 on %3x%4")
                          .arg(window_->width())
                          .arg(window_->height())
                          .arg(screen.width())
                          .arg(screen.height())));
  QVERIFY(screen.contains(window_->frameGeometry()));
  verify_fitted(view_);
}

void ChangesWindowTest::followsTheWindowsSizeUntilTheUserZooms() {
  const QSize first = window_->size();
  const QSize view_before = view_->size();
  window_->resize(first + QSize(60, 20));
  QTRY_COMPARE(view_->size(), view_before + QSize(60, 20));
  verify_fitted(view_);

  // Zoomed in, the picture keeps its zoom when the window changes size...
  view_->zoom_at(QPointF(view_->width(), view_->height()) / 2, 3);
  QVERIFY(!view_->fitted());
  const double zoom = view_->zoom();
  window_->resize(first);
  QTRY_VERIFY(view_->width() < first.width());
  QCOMPARE(view_->zoom(), zoom);

  // ...but never shows less than the fit.
  view_->zoom_at(QPointF(0, 0), 1 / 2.9);
  QVERIFY(!view_->fitted());
  window_->resize(first + QSize(300, 200));
  QTRY_VERIFY(view_->fitted());
  verify_fitted(view_);
}

void ChangesWindowTest::zoomStaysBetweenTheFitAndSixteenPixelsPerCell() {
  const QPointF middle = QPointF(view_->width(), view_->height()) / 2;
  wheel(view_, middle, -5);
  verify_fitted(view_);

  wheel(view_, middle, 100);
  QVERIFY(!view_->fitted());
  // Screen pixels per cell: the zoom (per picture pixel) over the cells a picture pixel holds.
  const double cells_per_pixel = static_cast<double>(kCellsPerBlock) / kPixelsPerBlock;
  QCOMPARE(view_->zoom() / cells_per_pixel, 16.0);
  wheel(view_, middle, 3);
  QCOMPARE(view_->zoom() / cells_per_pixel, 16.0);

  // Back out past the fit: fitted again, and following the window.
  wheel(view_, middle, -100);
  verify_fitted(view_);
}

void ChangesWindowTest::fitByKeyDoubleClickAndMenu() {
  const QPointF at(view_->width() / 3.0, view_->height() / 3.0);
  view_->zoom_at(at, 5);
  QTest::keyClick(window_.get(), Qt::Key_0);
  verify_fitted(view_);

  view_->zoom_at(at, 5);
  QTest::mouseDClick(view_, Qt::LeftButton, {}, at.toPoint());
  verify_fitted(view_);

  view_->zoom_at(at, 5);
  QSignalSpy saves(window_.get(), &ChangesWindow::save_picture_requested);
  QCOMPARE(test::pick_from_context_menu(view_, "Fit"),
           (QStringList{"Fit", QString::fromUtf8("Save picture…")}));
  verify_fitted(view_);
  QCOMPARE(saves.count(), 0);
  test::pick_from_context_menu(view_, QString::fromUtf8("Save picture…"));
  QCOMPARE(saves.count(), 1);
}

void ChangesWindowTest::legendNamesEveryColourAndTheMissingMultiChanges() {
  const QString text = window_->findChild<QLabel*>("Legend")->text();
  for (const char* part : {"map patch: 12", "statics patch: 40", "both: 3",
                           "Multi changes are not shown: multi blocks have no place on the map"}) {
    QVERIFY2(text.contains(part), part);
  }
  const std::vector<KeyRow> rows = key_rows(legend());
  QCOMPARE(rows.size(), std::size_t{3});
  QCOMPARE(rows[0].colour, kMapOnly);
  QCOMPARE(rows[1].colour, kStaticsOnly);
  QCOMPARE(rows[2].colour, kBoth);
}

}  // namespace tavrinel::ui

QTEST_MAIN(tavrinel::ui::ChangesWindowTest)
#include "changes_window_test.moc"
