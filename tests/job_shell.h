// A small job-control shell for the pseudo-terminal tests, run in a forked
// child: it starts the program as a shell with job control would, and gives
// the test a shell's `bg` and `fg`.
#pragma once

#include <sys/types.h>

struct JobShell {
  int terminal;  // the pseudo-terminal's slave: the session's terminal
  int master;    // closed in the program
  const char* directory;
  char* const* argv;  // the program and its arguments
  char* const* envp;
  bool stdinFromDevNull;  // standard input from /dev/null, not the terminal
  int ignoredSignal;      // when not 0, ignored in the program as a caller's SIG_IGN
  // The program leads the session itself, with no shell (as a terminal or
  // `ssh -t` starts a command of its own).
  bool sessionLeader;
  bool startInBackground;  // the job starts in the background, the terminal left with the shell
  int reportPid;           // the program's process id is written here once it exists
};

// Runs in the child of a fork, and never returns: with every signal at its
// default and none blocked, as a login shell starts a job (a test runner
// started from a background job of a non-interactive shell ignores SIGINT
// and SIGQUIT, and its children would inherit that), the shell takes a session
// of its own with the terminal as its controlling terminal, starts the
// program as its job in a process group of its own (in the foreground
// unless told otherwise), and ends with the job's status (128 + the signal
// when a signal ended it). SIGUSR1 sent to the shell is its `bg` (it takes
// the terminal back and continues the job), SIGUSR2 its `fg` (the job gets
// the terminal and is continued).
[[noreturn]] void RunJobShell(const JobShell& job);
