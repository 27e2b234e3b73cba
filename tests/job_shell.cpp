/*
 * Runs the job shell in a forked child: it resets signals, takes a new session with the
 * pseudo-terminal as controlling terminal, then either execs the program itself as session leader
 * or forks it into its own process group. A one-byte pipe holds the forked job until its group is
 * set and, unless it starts in the background, it owns the terminal. The job's pid and terminal
 * sit in volatile globals that the SIGUSR1 and SIGUSR2 handlers read.
 */
#include "tests/job_shell.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// The shell's job and terminal, for its `bg` and `fg`.
volatile pid_t shellProgram = -1;
volatile int shellTerminal = -1;

void ResetSignals() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    signal(signalNumber, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void StartProgram(const JobShell& job) {
  if (job.ignoredSignal != 0) {
    signal(job.ignoredSignal, SIG_IGN);
  }
  int input = job.stdinFromDevNull ? open("/dev/null", O_RDONLY) : job.terminal;
  dup2(input, 0);
  dup2(job.terminal, 1);
  dup2(job.terminal, 2);
  close(job.master);
  if (chdir(job.directory) != 0) {
    _exit(126);
  }
  execve(job.argv[0], job.argv, job.envp);
  _exit(127);
}

}  // namespace

void RunJobShell(const JobShell& job) {
  ResetSignals();
  setsid();
  ioctl(job.terminal, TIOCSCTTY, 0);
  if (job.sessionLeader) {
    pid_t self = getpid();
    if (write(job.reportPid, &self, sizeof self) != sizeof self) {
      _exit(125);
    }
    StartProgram(job);
  }
  int go[2];
  if (pipe(go) != 0) {
    _exit(125);
  }
  pid_t program = fork();
  if (program == 0) {
    // The job waits until the shell has made it the foreground group.
    close(go[1]);
    setpgid(0, 0);
    char ready;
    if (read(go[0], &ready, 1) != 1) {
      _exit(125);
    }
    StartProgram(job);
  }
  // Also set here, so the group exists whichever process runs first.
  setpgid(program, program);
  // Ignored so that this shell, once out of the foreground, can still call tcsetpgrp without being
  // stopped.
  signal(SIGTTOU, SIG_IGN);
  if (!job.startInBackground) {
    tcsetpgrp(job.terminal, program);
  }
  shellProgram = program;
  shellTerminal = job.terminal;
  struct sigaction background = {};
  background.sa_handler = [](int) {
    tcsetpgrp(shellTerminal, getpgrp());
    kill(shellProgram, SIGCONT);
  };
  sigaction(SIGUSR1, &background, nullptr);
  struct sigaction foreground = {};
  foreground.sa_handler = [](int) {
    tcsetpgrp(shellTerminal, shellProgram);
    kill(shellProgram, SIGCONT);
  };
  sigaction(SIGUSR2, &foreground, nullptr);
  close(go[0]);
  if (write(go[1], "g", 1) != 1 || write(job.reportPid, &program, sizeof program) != sizeof program) {
    _exit(125);
  }
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  // A job killed by SIGTERM (15) ends the shell with 128 + 15 = 143.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}
