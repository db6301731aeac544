// Input that reached a widget while the program was busy. A patch run holds the user-interface
// thread, so clicks made meanwhile wait in the queue and would arrive once the run has ended;
// dropping them keeps one run per click.
//   run();  ui::drop_queued_input(Button1);
#pragma once

class QWidget;

namespace tavrinel::ui {

// Delivers every event waiting in the queue, except mouse and key input for target, which is
// dropped. Input for other widgets (text typed into a field meanwhile) arrives as usual.
void drop_queued_input(QWidget* target);

}  // namespace tavrinel::ui
