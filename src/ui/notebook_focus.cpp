/*
 * Watches the notebook's key presses through an event filter and moves the focus to the tab bar
 * before the notebook acts on the page keys.
 */
#include "ui/notebook_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace tavrinel::ui {
namespace {

class PageKeys : public QObject {
 public:
  explicit PageKeys(QTabWidget* notebook) : QObject(notebook), notebook_(notebook) {
    notebook->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Qt reports Tab with Shift as Key_Backtab, so both codes are tested.
      const bool page_key = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                            key->modifiers().testFlag(Qt::ControlModifier);
      QWidget* focus = QApplication::focusWidget();
      // Only a focus inside the current page is moved; on the tab bar or elsewhere in the window
      // it stays.
      if (page_key && focus != nullptr && notebook_->currentWidget() != nullptr &&
          notebook_->currentWidget()->isAncestorOf(focus)) {
        notebook_->tabBar()->setFocus(Qt::TabFocusReason);
      }
    }
    // The notebook itself switches the page.
    return QObject::eventFilter(watched, event);
  }

 private:
  QTabWidget* notebook_;
};

}  // namespace

// The notebook is the filter's parent and deletes it.
void focus_tabs_on_page_keys(QTabWidget* notebook) { new PageKeys(notebook); }

}  // namespace tavrinel::ui
