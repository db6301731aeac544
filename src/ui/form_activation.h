// A form of the program becoming the active window: the window system's activation of a
// top-level window, reported once each time. Which activations count (a form other than the
// one before) is the desktop controller's rule.
//   auto* activation = new FormActivation(this);
//   connect(activation, &FormActivation::activated, this, [&] { desk.form_activated(...); });
#pragma once

#include <QObject>
#include <QWidget>

namespace tavrinel::ui {

class FormActivation : public QObject {
  Q_OBJECT

 public:
  // Watches form (a top-level window); the watcher is a child of the form.
  explicit FormActivation(QWidget* form);

 signals:
  void activated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
};

}  // namespace tavrinel::ui
