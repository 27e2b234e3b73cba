// The console the operator works at (on Linux the controlling terminal):
// held for the run and for the key wait, and given back as it was found.
//
// This is the one owner of the console's state for the whole process: the
// settings it had, the ones the run needs and the ones the key wait needs.
// The found settings are put back on every path: a normal end, a signal or
// a console event that ends the process, an engine that calls exit(), and
// on Linux job control (Ctrl+Z gives them back, fg sets the run's again).
// The handlers for those paths are chained (platform/signals.h) the first
// time the program takes the console, and stay for the life of the process
// on both platforms; while nothing is held they change nothing. The exit()
// path is registered there too, once.
#pragma once

// Takes the console for the run, when the program writes to it (and, on
// Linux, runs in its foreground process group); otherwise holds nothing.
// During the run keys typed at the console are not shown (a scanner in
// keyboard mode types whatever it reads), and flow control (Ctrl+S) cannot
// hold the output back. Ctrl+C still ends the program.
void HoldConsoleForRun();

// Called now and then while the run goes on. On Linux a run started in the
// background (with &) that is brought to its terminal's foreground (fg)
// takes the terminal from then on, as if it had started there; elsewhere it
// does nothing.
void FollowForeground();

// Throws away input typed at the console and not yet read, so that the key
// wait that follows waits for a key pressed after its prompt appeared.
void DiscardTypedAhead();

// Blocks until one key is pressed on the console (the terminal itself, not
// standard input), without echo and without waiting for Enter. Returns at
// once when there is no console to read from, or none a person can see.
// Everything handed to standard output (the prompt above all) is written
// before the wait begins; when standard output is not that console (a
// file, a pipe), the prompt is shown on the console as well.
void AwaitKeyPress(const char* prompt);

// Gives the console back, once everything handed to standard output is
// written (the run's settings stay until its last text is out): what the
// run or the key wait changed is put back as found, where it is still as
// this program set it (another run on the same console may have changed it
// since), and input typed at the console meanwhile and never read is
// discarded. Call before the process ends.
void ReleaseConsole();
