// The program's look: a small, narrow font so that the captions fit the fixed layouts of the
// windows, and group boxes whose caption sits on their frame line.
#pragma once

namespace tavrinel::ui {

// Call once, after the application object exists and before the first window is created.
void apply_program_look();

}  // namespace tavrinel::ui
