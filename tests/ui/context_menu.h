// Drives a widget's context menu as a person would: opens it by the keyboard's menu key, notes
// its entries and picks one of them with Enter.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace tavrinel::test {

// Returns the captions of the menu's entries (separators left out); picks the entry captioned
// pick, or closes the menu when there is none. Empty when no menu opened.
inline QStringList pick_from_context_menu(QWidget* widget, const QString& pick) {
  QStringList entries;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    poll.stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      entries << action->text();
      if (action->text() == pick) chosen = action;
    }
    if (chosen == nullptr) {
      menu->close();
      return;
    }
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start();
  const QPoint at = widget->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  return entries;
}

}  // namespace tavrinel::test
