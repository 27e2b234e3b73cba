// The operator's terminal on Linux: the controlling one (/dev/tty), so
// redirected input never ends the key wait, held in one of three settings,
// AS_FOUND, FOR_RUN (no echo, no XON/XOFF) and FOR_KEY (raw), and given back
// by the rule in console/give_back.h.
//
// The signal hooks give the found settings back before the process ends or
// stops, and set the wanted ones again once it is continued, since the shell
// has meanwhile set its own. The settings change only with the chained
// signals blocked, so no hook sees a change half made.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console/console.h"
#include "console/give_back.h"
#include "console/who_can_answer.h"
#include "output/writer.h"
#include "platform/output_device.h"
#include "platform/signals.h"

namespace {

enum Setting { AS_FOUND, FOR_RUN, FOR_KEY, SETTING_COUNT };

// Bytes of one key that sends several (an arrow key, a function key) arrive
// together; whatever follows the first byte within this time is drained.
constexpr int KEY_TAIL_MS = 50;

// Read by the signal hooks: set before the terminal counts as held, and
// changed only while the signals are blocked.
int terminalFd = -1;
termios settings[SETTING_COUNT];
volatile sig_atomic_t held = 0;
volatile sig_atomic_t wanted = AS_FOUND;
// The controlling terminal of a run that writes to it from the background,
// kept for the moment the run is brought to the foreground; -1 otherwise.
int pendingFd = -1;

bool InForeground() { return tcgetpgrp(terminalFd) == getpgrp(); }

// Moves the terminal from one setting to another, as described above.
// Async-signal-safe: tcgetattr, tcsetattr, tcgetpgrp and getpgrp all are.
void Move(int from, int to) {
  termios now;
  if (!InForeground() || tcgetattr(terminalFd, &now) != 0) {
    return;
  }
  const termios& found = settings[AS_FOUND];
  const termios& source = settings[from];
  const termios& target = settings[to];
  now.c_iflag = MovedBits(now.c_iflag, source.c_iflag, target.c_iflag, found.c_iflag);
  now.c_oflag = MovedBits(now.c_oflag, source.c_oflag, target.c_oflag, found.c_oflag);
  now.c_cflag = MovedBits(now.c_cflag, source.c_cflag, target.c_cflag, found.c_cflag);
  now.c_lflag = MovedBits(now.c_lflag, source.c_lflag, target.c_lflag, found.c_lflag);
  // A control character has many values: going back (to the found setting,
  // or from the key wait's), one that someone else changed since stays as
  // they set it.
  bool givingBack = to == AS_FOUND || from == FOR_KEY;
  for (size_t i = 0; i < NCCS; ++i) {
    bool ours = source.c_cc[i] != found.c_cc[i] || target.c_cc[i] != found.c_cc[i];
    if (ours && (!givingBack || now.c_cc[i] == source.c_cc[i])) {
      now.c_cc[i] = target.c_cc[i];
    }
  }
  tcsetattr(terminalFd, TCSANOW, &now);
}

// Gives the terminal back, once, whoever gets here first: what the program
// changed is put back, and what was typed meanwhile and never read is
// discarded.
void GiveBack() {
  if (held == 0) {
    return;
  }
  held = 0;
  if (InForeground()) {
    tcflush(terminalFd, TCIFLUSH);
  }
  Move(wanted, AS_FOUND);
}

void BeforeStop() {
  if (held != 0) {
    Move(wanted, AS_FOUND);
  }
}

void AfterContinue() {
  if (held != 0) {
    Move(AS_FOUND, wanted);
  }
}

// Run with the chained signals blocked.
void ChangeSetting(int setting) {
  Move(wanted, setting);
  wanted = setting;
}

void GiveBackBlocked(int) { GiveBack(); }

void Want(Setting setting) { WithChainedSignalsBlocked(ChangeSetting, setting); }

// exit() called by someone else (the engine, say): the terminal given back
// once the output so far is out. The program's own end never runs this: it
// ends without exit handlers once it has given the terminal back itself.
void OnExit() { ReleaseConsole(); }

// The paths that end or stop the process, watched from the first time the
// console is taken to the end.
void WatchEndings() {
  static bool watching = false;
  if (!watching) {
    watching = true;
    ChainSignalHandlers(SignalHooks{GiveBack, BeforeStop, AfterContinue});
    (void)std::atexit(OnExit);
  }
}

// True when standard output is the controlling terminal: tcgetsid answers
// only for the controlling terminal of the caller's session.
bool WritesToControllingTerminal() { return OutputIsTerminal() && tcgetsid(STDOUT_FILENO) == getsid(0); }

// The controlling terminal, opened, with its settings now; -1 when there is
// none.
int OpenTerminal(termios* found) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && (isatty(fd) == 0 || tcgetattr(fd, found) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Holds the terminal just opened: the found setting, the run's, and the key
// wait's, which keeps the found output processing.
void Hold(int fd, const termios& found, const termios& forRun) {
  settings[AS_FOUND] = found;
  settings[FOR_RUN] = forRun;
  settings[FOR_KEY] = found;
  cfmakeraw(&settings[FOR_KEY]);
  settings[FOR_KEY].c_oflag = found.c_oflag;
  settings[FOR_KEY].c_cc[VMIN] = 1;
  settings[FOR_KEY].c_cc[VTIME] = 0;
  terminalFd = fd;
  wanted = AS_FOUND;
  held = 1;
}

// For the key wait: the run's hold when there is one, else the terminal
// whenever there is one.
bool HoldForKey() {
  WatchEndings();
  if (held != 0) {
    return true;
  }
  termios found;
  int fd = OpenTerminal(&found);
  if (fd < 0) {
    return false;
  }
  Hold(fd, found, found);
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

// The bits and characters the key wait's raw setting decides, in each word.
constexpr tcflag_t KEY_IFLAGS = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
constexpr tcflag_t KEY_LFLAGS = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t KEY_CFLAGS = CSIZE | PARENB;

// How often the key wait looks whether another program changed the
// terminal under it.
constexpr int KEY_MODE_CHECK_MS = 100;

// Another program on this terminal (a second run whose key wait ended, say)
// set its own settings under this wait: the key setting again, and what
// that program set is what this one gives back. Run with the chained
// signals blocked.
void ReclaimKeySetting(int) {
  termios now;
  if (!InForeground() || tcgetattr(terminalFd, &now) != 0) {
    return;
  }
  termios& found = settings[AS_FOUND];
  termios& forRun = settings[FOR_RUN];
  const termios& key = settings[FOR_KEY];
  bool drifted = ((now.c_iflag ^ key.c_iflag) & KEY_IFLAGS) != 0 ||
                 ((now.c_lflag ^ key.c_lflag) & KEY_LFLAGS) != 0 ||
                 ((now.c_cflag ^ key.c_cflag) & KEY_CFLAGS) != 0 || now.c_cc[VMIN] != key.c_cc[VMIN] ||
                 now.c_cc[VTIME] != key.c_cc[VTIME];
  if (!drifted) {
    return;
  }
  now.c_iflag = Reclaimed(now.c_iflag, KEY_IFLAGS, &found.c_iflag, &forRun.c_iflag, key.c_iflag);
  now.c_lflag = Reclaimed(now.c_lflag, KEY_LFLAGS, &found.c_lflag, &forRun.c_lflag, key.c_lflag);
  now.c_cflag = Reclaimed(now.c_cflag, KEY_CFLAGS, &found.c_cflag, &forRun.c_cflag, key.c_cflag);
  for (int index : {VMIN, VTIME}) {
    if (now.c_cc[index] != key.c_cc[index]) {
      found.c_cc[index] = now.c_cc[index];
      forRun.c_cc[index] = now.c_cc[index];
      now.c_cc[index] = key.c_cc[index];
    }
  }
  tcsetattr(terminalFd, TCSANOW, &now);
}

// Reads one key while the program is in the foreground, keeping the key
// setting while it waits. Run with the terminal's stops blocked: once the
// program is sent to the background the read fails, and the wait ends,
// instead of stopping it.
void ReadKey(int) {
  while (InForeground()) {
    pollfd waiting = {terminalFd, POLLIN, 0};
    int ready = poll(&waiting, 1, KEY_MODE_CHECK_MS);
    if (ready == 0) {
      WithChainedSignalsBlocked(ReclaimKeySetting, 0);
      continue;
    }
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // Without waiting: another program reading the same terminal (a second
    // run's key wait) may have taken the key that woke this one.
    char key;
    ssize_t got = read(terminalFd, &key, 1);
    if (got > 0) {
      DrainKeyTail();
      return;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    }
  }
}

// The key read without blocking, on this program's own opening of the
// terminal.
void ReadKeyWithoutBlocking(int) {
  int flags = fcntl(terminalFd, F_GETFL);
  if (flags < 0 || fcntl(terminalFd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return;
  }
  ReadKey(0);
  fcntl(terminalFd, F_SETFL, flags);
}

void ShowOnTerminal(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    ssize_t written = write(terminalFd, text, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    text += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace

namespace {

// Holds the terminal for the run with the settings it has now. Run with the
// chained signals blocked.
void TakeForRun(int fd) {
  termios found;
  if (tcgetattr(fd, &found) != 0) {
    return;
  }
  termios forRun = found;
  forRun.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  forRun.c_iflag &= ~static_cast<tcflag_t>(IXON);
  Hold(fd, found, forRun);
  ChangeSetting(FOR_RUN);
}

}  // namespace

void HoldConsoleForRun() {
  WatchEndings();
  termios found;
  int fd = OpenTerminal(&found);
  if (fd < 0) {
    return;
  }
  if (!WritesToControllingTerminal()) {
    close(fd);
    return;
  }
  if (tcgetpgrp(fd) != getpgrp()) {
    pendingFd = fd;
    return;
  }
  WithChainedSignalsBlocked(TakeForRun, fd);
}

void FollowForeground() {
  // pendingFd belongs to the main thread alone; it is -1 unless the run
  // began in the background, so nothing else is looked at while the worker
  // runs (an engine's exit() gives the console back from there).
  if (pendingFd >= 0 && held == 0 && tcgetpgrp(pendingFd) == getpgrp()) {
    int fd = pendingFd;
    pendingFd = -1;
    WithChainedSignalsBlocked(TakeForRun, fd);
  }
}

void DiscardTypedAhead() {
  if (held != 0) {
    if (InForeground()) {
      tcflush(terminalFd, TCIFLUSH);
    }
    return;
  }
  termios found;
  int fd = OpenTerminal(&found);
  if (fd >= 0) {
    if (tcgetpgrp(fd) == getpgrp()) {
      tcflush(fd, TCIFLUSH);
    }
    close(fd);
  }
}

void AwaitKeyPress(const char* prompt) {
  // The prompt is on the screen before the wait begins.
  AwaitOutput();
  bool hasTerminal = HoldForKey();
  if (!SomeoneCanAnswerTerminal(hasTerminal, hasTerminal && InForeground())) {
    return;
  }
  // Standard output went elsewhere (a file, a pipe): the key is read here,
  // so the operator must see here what it waits for.
  bool promptHere = !WritesToControllingTerminal();
  if (promptHere) {
    ShowOnTerminal(prompt);
  }
  Want(FOR_KEY);
  WithoutTerminalStops(ReadKeyWithoutBlocking, 0);
  Want(FOR_RUN);
  // The prompt's line, ended here; on standard output the program's end
  // ends it (EndLineOnTerminal).
  if (promptHere) {
    ShowOnTerminal("\n");
  }
}

void ReleaseConsole() {
  AwaitOutput();
  if (held == 0) {
    return;
  }
  WithChainedSignalsBlocked(GiveBackBlocked, 0);
  close(terminalFd);
  terminalFd = -1;
}
