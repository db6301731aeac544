// How many processors the process may run on, so that work is shared out between threads only
// where they can go on at once, and a way to keep two such threads off one processor.
//   const int home = current_processor();
//   std::thread side([home] { move_off_processor(home); ... });
#pragma once

#include <cstddef>

namespace tavrinel::common {

// The processors of the process's affinity, at least 1; asked of the system at each call (the
// calls live in processors_posix.cpp and processors_win.cpp).
std::size_t usable_processors();

// The processor that the calling thread runs on now; -1 where the system does not say.
int current_processor();

// When the calling thread runs on processor `busy` and may run on others, moves it to one of
// them and then lets it go anywhere it could before. A new thread may start on the processor of
// the thread that made it, and some systems (Linux on virtual machines that pack their threads
// onto few processors) leave both there, taking turns, while another processor idles. Nothing
// happens for busy -1, or where the system spreads new threads by itself (Windows).
void move_off_processor(int busy);

}  // namespace tavrinel::common
