// The operator's terminal on Linux.
//
// The terminal is the controlling one (/dev/tty), so redirected input never
// ends the key wait. It is held in one of three settings:
//   asFound  what it was when the program took it;
//   forRun   no echo (typed keys and scans stay out of the star bar) and no
//            XON/XOFF flow control (Ctrl+S cannot pause the output); signal
//            keys and line editing stay as they were;
//   forKey   raw: one key ends the read, without echo, Enter or signal keys.
// The run's settings are used only when the program writes to the terminal
// and runs in its foreground process group; the key wait takes the terminal
// whatever standard output is.
//
// Only what this program changed is put back: two runs on one terminal that
// overlap (a script that configures two scanners at once) each find the
// other's settings, and neither may "restore" those over what the first one
// already put back. A control character goes back only where it is still as
// this program set it.
// Input typed at the terminal during the run and never read (a scan, a
// Ctrl+S) is discarded when the terminal is given back: it was typed at the
// run, not at the shell.
//
// While the terminal is held, every signal whose default action ends the
// process first puts the found settings back, then takes its usual effect;
// so does exit() called by the engine itself.
// Ctrl+Z (SIGTSTP) puts them back before the program stops, and SIGCONT sets
// what the program needs again, since the shell has meanwhile set its own. A
// signal the program was started with ignored stays ignored. The settings
// only change with these signals blocked, so no handler sees a change half
// made.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

enum Setting { AS_FOUND, FOR_RUN, FOR_KEY, SETTING_COUNT };

// Bytes of one key that sends several (an arrow key, a function key) arrive
// together; whatever follows the first byte within this time is drained.
constexpr int KEY_TAIL_MS = 50;

// Read by the signal handlers: set before the handlers are installed and
// changed only while the signals are blocked.
int terminalFd = -1;
termios settings[SETTING_COUNT];
volatile sig_atomic_t held = 0;
volatile sig_atomic_t wanted = AS_FOUND;

// The signals handled while the terminal is held, with what was there before.
bool handled[NSIG];
struct sigaction previous[NSIG];

// Every signal whose default action ends the process. SIGPIPE is left out:
// standard output ignores it for the whole run.
bool EndsTheProcess(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS:
      return true;
    default:
      return signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX;
  }
}

bool InForeground() { return tcgetpgrp(terminalFd) == getpgrp(); }

// One word of flags moved from the setting `from` to the setting `to`: the
// bits either differs in from the found one take `to`'s value; the others
// stay as they are now. (Going back to the found setting, a bit that someone
// else changed since this program set it already has its found value: a
// flag has only two.)
tcflag_t Moved(tcflag_t now, tcflag_t from, tcflag_t to, tcflag_t found) {
  tcflag_t ours = (from ^ found) | (to ^ found);
  return (now & ~ours) | (to & ours);
}

// Moves the terminal from one setting to another, as described above.
// Async-signal-safe: tcgetattr, tcsetattr, tcgetpgrp and getpgrp all are.
void Move(int from, int to) {
  termios now;
  if (!InForeground() || tcgetattr(terminalFd, &now) != 0) {
    return;
  }
  const termios& found = settings[AS_FOUND];
  now.c_iflag = Moved(now.c_iflag, settings[from].c_iflag, settings[to].c_iflag, found.c_iflag);
  now.c_oflag = Moved(now.c_oflag, settings[from].c_oflag, settings[to].c_oflag, found.c_oflag);
  now.c_cflag = Moved(now.c_cflag, settings[from].c_cflag, settings[to].c_cflag, found.c_cflag);
  now.c_lflag = Moved(now.c_lflag, settings[from].c_lflag, settings[to].c_lflag, found.c_lflag);
  // A control character has many values: going back to the found setting,
  // one that someone else changed since stays as they set it.
  bool restoring = to == AS_FOUND;
  for (size_t i = 0; i < NCCS; ++i) {
    bool ours = settings[from].c_cc[i] != found.c_cc[i] || settings[to].c_cc[i] != found.c_cc[i];
    if (ours && (!restoring || now.c_cc[i] == settings[from].c_cc[i])) {
      now.c_cc[i] = settings[to].c_cc[i];
    }
  }
  tcsetattr(terminalFd, TCSANOW, &now);
}

// Puts back what the program changed, and discards what was typed at the
// terminal meanwhile and never read.
void GiveBack() {
  if (InForeground()) {
    tcflush(terminalFd, TCIFLUSH);
  }
  Move(wanted, AS_FOUND);
}

void OnEndingSignal(int signalNumber, siginfo_t* info, void*) {
  int savedErrno = errno;
  if (held != 0) {
    held = 0;
    GiveBack();
  }
  // The disposition found at the start takes its usual effect: a signal sent
  // to the process is raised again and delivered as soon as this handler
  // returns; a fault (a bad memory access, say) recurs by itself when the
  // faulting instruction runs again, and reaches whoever handled it before.
  sigaction(signalNumber, &previous[signalNumber], nullptr);
  bool fault = (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE ||
                signalNumber == SIGILL || signalNumber == SIGTRAP || signalNumber == SIGSYS) &&
               info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL;
  if (!fault) {
    (void)raise(signalNumber);
  }
  errno = savedErrno;
}

void OnStop(int) {
  int savedErrno = errno;
  if (held != 0) {
    Move(wanted, AS_FOUND);
  }
  // Stop as usual, right here; SIGCONT sets the terminal up again.
  struct sigaction ours;
  sigaction(SIGTSTP, &previous[SIGTSTP], &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  (void)raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // Continued (or never stopped: a job in an orphaned process group is not
  // stopped). SIGCONT sets the terminal up too; the same setting twice is
  // harmless, and this one does not depend on when SIGCONT is handled.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (held != 0) {
    Move(AS_FOUND, wanted);
  }
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  if (held != 0) {
    Move(AS_FOUND, wanted);
  }
  errno = savedErrno;
}

// The handled signals, blocked while the settings change and while any
// handler runs. SIGCONT stays out of a handler's mask, so that a stop inside
// the SIGTSTP handler can be continued.
void HandledSignals(sigset_t* set, bool withContinue) {
  sigemptyset(set);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (handled[signalNumber] && (withContinue || signalNumber != SIGCONT)) {
      sigaddset(set, signalNumber);
    }
  }
}

// Keeps the signal's disposition to put back, and marks it to be handled.
void Claim(int signalNumber) {
  if (sigaction(signalNumber, nullptr, &previous[signalNumber]) != 0) {
    return;
  }
  // A signal the caller ignored (nohup, for one) stays ignored.
  if (previous[signalNumber].sa_handler == SIG_IGN) {
    return;
  }
  handled[signalNumber] = true;
}

void InstallHandlers() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    handled[signalNumber] = false;
    if (EndsTheProcess(signalNumber)) {
      Claim(signalNumber);
    }
  }
  Claim(SIGTSTP);
  Claim(SIGCONT);

  struct sigaction action = {};
  HandledSignals(&action.sa_mask, false);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (!handled[signalNumber]) {
      continue;
    }
    if (signalNumber == SIGTSTP || signalNumber == SIGCONT) {
      action.sa_flags = 0;
      action.sa_handler = signalNumber == SIGTSTP ? OnStop : OnContinue;
    } else {
      action.sa_flags = SA_SIGINFO;
      action.sa_sigaction = OnEndingSignal;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

void RestoreHandlers() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (handled[signalNumber]) {
      sigaction(signalNumber, &previous[signalNumber], nullptr);
      handled[signalNumber] = false;
    }
  }
}

// Changes the wanted setting with the handled signals blocked.
void Want(Setting setting) {
  sigset_t blocked;
  sigset_t old;
  HandledSignals(&blocked, true);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  Move(wanted, setting);
  wanted = setting;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// exit() called by someone else (the engine, say) while the terminal is
// held: the terminal given back, once the output so far is out. The
// program's own end never runs this: it ends with _exit once it has given
// the terminal back itself.
void OnExit() { ReleaseConsole(); }

// True when standard output is the controlling terminal: tcgetsid answers
// only for the controlling terminal of the caller's session.
bool WritesToControllingTerminal() {
  return isatty(STDOUT_FILENO) != 0 && tcgetsid(STDOUT_FILENO) == getsid(0);
}

// Takes the controlling terminal: for the run, only when the program writes
// to it from the foreground; for the key wait, whenever there is one.
bool Hold(bool forRun) {
  if (held != 0) {
    return true;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  termios found;
  if (isatty(fd) == 0 || tcgetattr(fd, &found) != 0 ||
      (forRun && (!WritesToControllingTerminal() || tcgetpgrp(fd) != getpgrp()))) {
    close(fd);
    return false;
  }
  settings[AS_FOUND] = found;
  settings[FOR_RUN] = found;
  if (forRun) {
    settings[FOR_RUN].c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    settings[FOR_RUN].c_iflag &= ~static_cast<tcflag_t>(IXON);
  }
  settings[FOR_KEY] = found;
  cfmakeraw(&settings[FOR_KEY]);
  settings[FOR_KEY].c_oflag = found.c_oflag;
  settings[FOR_KEY].c_cc[VMIN] = 1;
  settings[FOR_KEY].c_cc[VTIME] = 0;

  terminalFd = fd;
  wanted = AS_FOUND;
  held = 1;
  InstallHandlers();
  static bool exitHandled = false;
  if (!exitHandled) {
    exitHandled = std::atexit(OnExit) == 0;
  }
  return true;
}

void DrainKeyTail() {
  char tail[64];
  pollfd waiting = {terminalFd, POLLIN, 0};
  while (poll(&waiting, 1, KEY_TAIL_MS) > 0 && (waiting.revents & POLLIN) != 0) {
    if (read(terminalFd, tail, sizeof tail) <= 0) {
      return;
    }
  }
}

}  // namespace

void TakeConsole() {
  if (Hold(true)) {
    Want(FOR_RUN);
  }
}

void DiscardTypedAhead() {
  if (held != 0) {
    tcflush(terminalFd, TCIFLUSH);
    return;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    if (isatty(fd) != 0 && tcgetpgrp(fd) == getpgrp()) {
      tcflush(fd, TCIFLUSH);
    }
    close(fd);
  }
}

void AwaitKeyPress(const char* prompt) {
  // The prompt is on the screen before the wait begins.
  AwaitOutput();
  if (!Hold(false)) {
    return;
  }
  // Standard output went elsewhere (a file, a pipe): the key is read here,
  // so the operator must see here what it waits for.
  if (!WritesToControllingTerminal()) {
    for (size_t left = std::strlen(prompt); left > 0;) {
      ssize_t written = write(terminalFd, prompt, left);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        break;
      }
      prompt += written;
      left -= static_cast<size_t>(written);
    }
  }
  Want(FOR_KEY);
  char key;
  ssize_t got;
  do {
    got = read(terminalFd, &key, 1);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    DrainKeyTail();
  }
  Want(FOR_RUN);
}

void ReleaseConsole() {
  // The run's settings stay until its last text is out.
  AwaitOutput();
  if (held == 0) {
    return;
  }
  sigset_t blocked;
  sigset_t old;
  HandledSignals(&blocked, true);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  GiveBack();
  held = 0;
  wanted = AS_FOUND;
  RestoreHandlers();
  close(terminalFd);
  terminalFd = -1;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
