// Signals on POSIX systems: SIGPIPE ignored, the writer thread blocked, and
// the handlers chained in front of every signal whose default action ends
// the process, SIGTSTP and SIGCONT.
//
// An ending signal runs the hook, then the disposition found at the start
// takes its usual effect: a signal sent to the process is raised again and
// delivered as soon as the handler returns; a fault (a bad memory access,
// say) recurs by itself when the faulting instruction runs again, and
// reaches whoever handled it before. Ctrl+Z (SIGTSTP) runs its hook, then
// stops the process right there; once continued, the continue hook runs
// (SIGCONT runs it too, in case the stop came from elsewhere).
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/signals.h"

namespace {

// A handler's own stack: room for the hooks and for whatever a handler
// chains to (a sanitizer's report needs far more than SIGSTKSZ).
constexpr size_t SIGNAL_STACK_BYTES = size_t{256} * 1024;
// The stacks given, kept reachable for the life of the process; the threads
// that run the engine (the main thread and the worker) need two.
constexpr size_t SIGNAL_STACK_COUNT = 4;
void* signalStacks[SIGNAL_STACK_COUNT];
std::atomic<size_t> signalStacksGiven{0};

SignalHooks chainedHooks = {};
bool chained = false;

// The signals handled, with what was there before.
bool handled[NSIG];
struct sigaction previous[NSIG];

// Every signal whose default action ends the process. SIGPIPE is left out:
// it is ignored for the whole run.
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

void OnEndingSignal(int signalNumber, siginfo_t* info, void*) {
  int savedErrno = errno;
  chainedHooks.beforeEnd();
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
  chainedHooks.beforeStop();
  // Stop as usual, right here.
  struct sigaction ours;
  sigaction(SIGTSTP, &previous[SIGTSTP], &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  (void)raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // Continued (or never stopped: a job in an orphaned process group is not
  // stopped). SIGCONT runs the continue hook too; twice is harmless, and
  // this one does not depend on when SIGCONT is handled.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  chainedHooks.afterContinue();
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  chainedHooks.afterContinue();
  errno = savedErrno;
}

// The handled signals. SIGCONT stays out of a handler's own mask, so that
// a stop inside the SIGTSTP handler can be continued.
void HandledSignals(sigset_t* set, bool withContinue) {
  sigemptyset(set);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (handled[signalNumber] && (withContinue || signalNumber != SIGCONT)) {
      sigaddset(set, signalNumber);
    }
  }
}

// Keeps the signal's disposition to chain to, and marks it to be handled
// unless the process was started with it ignored.
void Claim(int signalNumber) {
  if (sigaction(signalNumber, nullptr, &previous[signalNumber]) == 0 &&
      previous[signalNumber].sa_handler != SIG_IGN) {
    handled[signalNumber] = true;
  }
}

}  // namespace

void IgnoreBrokenPipe() { (void)std::signal(SIGPIPE, SIG_IGN); }

void BlockSignalsOnThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void ProvideSignalStack() {
  // A thread that has one already keeps it: whoever gave it (a sanitizer's
  // runtime, which also takes it back when the thread ends) sized it for
  // its own handler, which ours chains to.
  stack_t current = {};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
    return;
  }
  size_t slot = signalStacksGiven.fetch_add(1);
  if (slot >= SIGNAL_STACK_COUNT) {
    return;
  }
  signalStacks[slot] = std::malloc(SIGNAL_STACK_BYTES);
  if (signalStacks[slot] == nullptr) {
    return;
  }
  stack_t stack = {};
  stack.ss_sp = signalStacks[slot];
  stack.ss_size = SIGNAL_STACK_BYTES;
  sigaltstack(&stack, nullptr);
}

void ChainSignalHandlers(const SignalHooks& hooks) {
  if (chained) {
    return;
  }
  chained = true;
  chainedHooks = hooks;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (EndsTheProcess(signalNumber) || signalNumber == SIGTSTP || signalNumber == SIGCONT) {
      Claim(signalNumber);
    }
  }
  struct sigaction action = {};
  HandledSignals(&action.sa_mask, false);
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (!handled[signalNumber]) {
      continue;
    }
    // On the thread's own signal stack where it has one (ProvideSignalStack).
    if (signalNumber == SIGTSTP || signalNumber == SIGCONT) {
      action.sa_flags = SA_ONSTACK;
      action.sa_handler = signalNumber == SIGTSTP ? OnStop : OnContinue;
    } else {
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      action.sa_sigaction = OnEndingSignal;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

void WithChainedSignalsBlocked(void (*change)(int), int value) {
  sigset_t blocked;
  sigset_t old;
  HandledSignals(&blocked, true);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  change(value);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WithoutTerminalStops(void (*action)(int), int value) {
  sigset_t stops;
  sigset_t old;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTIN);
  sigaddset(&stops, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  action(value);
  // One that arrived meanwhile asked for a stop the action has already
  // answered by ending; delivered now, it would stop the process for good.
  timespec now = {0, 0};
  while (sigtimedwait(&stops, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void EndConsoleEventsWith(int32_t) {}
