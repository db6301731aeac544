// The console under the command-line program, one implementation per system (console_posix.cpp,
// console_win.cpp): set-up at start, the terminal check for the progress bar, and the
// arguments in UTF-8.
//   int main(int argc, char** argv) { cli::set_up_console(); ... }
#pragma once

#include <string>
#include <vector>

namespace tavrinel::cli {

// Makes a failed write a reported failure instead of an end of the process (a closed pipe, a
// file size limit), and a console show UTF-8. Ctrl+C ends the process at once, as a kill does:
// the files of a run are each whole, old or new; temporary files are removed by the next run.
void set_up_console();

// Whether standard error is a terminal (on Windows a console), so a progress bar can be drawn.
bool stderr_is_console();

// Whether the program is the only process of its console: on Windows, started from Explorer
// by a double click, so that its window closes as soon as it ends. Never elsewhere.
bool console_is_own();

// Waits until Enter is pressed (or standard input ends).
void wait_for_enter();

// The program's arguments in UTF-8 (on Windows taken from the wide command line, whatever the
// code page); argv's own texts elsewhere.
std::vector<std::string> arguments_utf8(int argc, char** argv);

}  // namespace tavrinel::cli
