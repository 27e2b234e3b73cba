// Signals and console events: every process-wide decision about them is
// made here, and nowhere else.
//
// The program's own handlers are chained in front of whatever the process
// was started with: each runs a hook of the program's, then lets the
// disposition it found take its usual effect. A signal the process was
// started with ignored (nohup, for one) stays ignored and gets no hook.
#pragma once

#include <cstdint>

// A reader that went away (a closed pipe) must fail a write, not end the
// configuration. On Windows a write to a closed pipe fails by itself.
void IgnoreBrokenPipe();

// The calling thread takes no signal from now on, so every handler runs on
// the program's own threads and no write of this thread is cut short by
// one. Nothing to do on Windows, where console events arrive on a thread of
// their own.
void BlockSignalsOnThisThread();

// What the chained handlers run, from inside a handler: each must be
// async-signal-safe, and may find another hook already running on another
// thread (a console event on Windows).
struct SignalHooks {
  // Before the process ends: on POSIX a signal whose default action ends
  // it, an exception nobody handles on Windows, and there Ctrl+C,
  // Ctrl+Break and closing the console's window, which end the process at
  // once with STATUS_CONTROL_C_EXIT, as Windows programs end on Ctrl+C, but
  // with no thread stopped mid-call and no library's detach run (the usual
  // handling calls ExitProcess, whose clean-up of an engine that waits for
  // its own thread would hang the process).
  void (*beforeEnd)();
  // Before the process stops for job control (Ctrl+Z; POSIX only).
  void (*beforeStop)();
  // After the process was continued (fg, bg; POSIX only).
  void (*afterContinue)();
};

// Gives the calling thread a stack of its own for the handlers, so that a
// fault that leaves no stack behind (an engine overflowing its own) still
// gives the console back before the process ends (unless it has one
// already, as a sanitizer's runtime gives). Every thread that may run the
// engine calls it. On Windows the thread keeps a guaranteed part of its
// own stack for the exception filter instead.
void ProvideSignalStack();

// Chains the hooks in front of the dispositions found. Done once: the
// handlers stay for the life of the process on every platform, and the
// hooks decide for themselves whether there is anything to do.
void ChainSignalHandlers(const SignalHooks& hooks);

// Runs change(value) with every chained signal blocked on the calling
// thread, so that no hook sees a change half made. On Windows, where hooks
// run on a thread of their own, the change is run as it is: the hooks and
// the change there agree through interlocked operations.
void WithChainedSignalsBlocked(void (*change)(int), int value);

// Runs action(value) with the terminal's job-control stops (SIGTTIN and
// SIGTTOU) blocked on the calling thread: a read of the terminal from a
// background process group then fails with EIO instead of stopping the
// process, which under a job runner (timeout, parallel, xargs -P) nobody
// would ever continue. One of them that arrives during the action is
// dropped. Windows has no such stops: the action just runs.
void WithoutTerminalStops(void (*action)(int), int value);

// The run is over and `status` is its outcome: from now on a console event
// (Ctrl+C, Ctrl+Break, closing the window) still gives the console back and
// ends the process at once, but with this status rather than
// STATUS_CONTROL_C_EXIT, so that a caller reads the configuration's result,
// not a failure. On POSIX a signal ends the process as that signal, as
// callers there read it: nothing changes.
void EndConsoleEventsWith(int32_t status);
