// Activation among the program's own windows. A form is activated when it becomes the active
// window and the program's previously active form was another one, or none yet (at start).
// Coming back from another program to the form that was active before is no activation, and
// neither is the return from a window that is not a form (a message box, for instance).
//   auto* activation = new FormActivation(this);
//   connect(activation, &FormActivation::activated, this, &TForm1::FormActivate);
#pragma once

#include <QObject>
#include <QPointer>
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
  // The last form that was active; shared by every form of the program.
  static QPointer<QWidget>& last_active_form();

  QWidget* form_;
};

}  // namespace tavrinel::ui
