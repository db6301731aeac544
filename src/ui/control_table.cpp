#include "ui/control_table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <map>
#include <vector>

#include "ui/cgauge.h"
#include "ui/line_edit.h"

namespace tavrinel::ui {
namespace {

QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* make(const desk::ControlRow& c, QWidget* parent) {
  using K = desk::ControlKind;
  switch (c.kind) {
    case K::Notebook: {
      auto* notebook = new QTabWidget(parent);
      // The tab bar is the notebook's one stop in the tab order (the notebook passes its own
      // policy on to the bar, so the bar's is set after it). A click on a tab takes the focus,
      // so the field that had it is written before the page changes.
      notebook->setFocusPolicy(Qt::NoFocus);
      notebook->tabBar()->setFocusPolicy(Qt::StrongFocus);
      return notebook;
    }
    case K::Page: {
      auto* page = new QWidget;
      static_cast<QTabWidget*>(parent)->addTab(page, qt(c.text));
      return page;
    }
    case K::GroupBox: {
      auto* box = new QGroupBox(parent);
      box->setTitle(qt(c.text));
      return box;
    }
    case K::Label:
      return new QLabel(qt(c.text), parent);
    case K::Edit: {
      auto* edit = new LineEdit(parent);
      edit->setText(qt(c.text));
      return edit;
    }
    case K::Button: {
      auto* button = new QPushButton(parent);
      button->setText(qt(c.text));
      return button;
    }
    case K::CheckBox: {
      auto* box = new QCheckBox(parent);
      box->setText(qt(c.text));
      return box;
    }
    case K::Gauge:
      return new CGauge(parent);
  }
  return nullptr;
}

class EnterPresses : public QObject {
 public:
  explicit EnterPresses(QAbstractButton* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button_->isEnabled()) {
        button_->click();
        return true;
      }
    }
    return false;
  }

 private:
  QAbstractButton* button_;
};

}  // namespace

void press_on_enter(QWidget* button) {
  if (auto* b = qobject_cast<QAbstractButton*>(button)) new EnterPresses(b);
}

QWidget* control(const QWidget* window, std::string_view name) {
  return window->findChild<QWidget*>(qt(name));
}

void make_controls(QWidget* window, std::span<const desk::ControlRow> controls) {
  std::map<std::string_view, QWidget*> made;
  for (const desk::ControlRow& c : controls) {
    QWidget* parent = c.parent.empty() ? window : made.at(c.parent);
    QWidget* widget = make(c, parent);
    made[c.name] = widget;
    if (c.kind == desk::ControlKind::Page) {
      widget->setObjectName(qt(c.name) + "Page");
      continue;
    }
    widget->setObjectName(qt(c.name));
    if (c.kind == desk::ControlKind::Label) {
      // Sized to its text in the font in use.
      widget->move(c.x, c.y);
      widget->adjustSize();
    } else {
      widget->setGeometry(c.x, c.y, c.width, c.height);
    }
  }
}

void set_tab_chain(QWidget* window, std::span<const std::string_view> names) {
  std::vector<QWidget*> chain;
  for (std::string_view name : names) {
    QWidget* widget = control(window, name);
    if (auto* notebook = qobject_cast<QTabWidget*>(widget)) widget = notebook->tabBar();
    chain.push_back(widget);
  }
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  if (!chain.empty()) chain.front()->setFocus();
}

}  // namespace tavrinel::ui
