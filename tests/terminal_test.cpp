// The exit pause at a real terminal: a pseudo-terminal of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/e2e_harness.h"

namespace {

using e2e::Holding;
using e2e::Succeeding;
using e2e::TerminalProgram;

// The settings an operator would notice: modes and control characters.
void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
}

// The prompt as the terminal shows it: output processing turns "\n" into "\r\n".
const char PROMPT_SHOWN[] = "\r\nPress any key to exit...";

// The status of a program ended by a fault signal (SIGSEGV, SIGBUS or
// SIGFPE): the sanitizers handle these themselves, report the fault and exit
// with a status of their own.
int StatusAfterFault(int signalNumber) {
#if defined(__SANITIZE_ADDRESS__)
  (void)signalNumber;
  return 1;
#elif defined(__SANITIZE_THREAD__)
  (void)signalNumber;
  return 66;
#else
  return 128 + signalNumber;
#endif
}

bool InRunMode(const termios& now) { return (now.c_lflag & ECHO) == 0 && (now.c_iflag & IXON) == 0; }
bool InKeyMode(const termios& now) { return (now.c_lflag & (ICANON | ISIG)) == 0; }

struct KeyCase : NamedCase {
  bool stdinFromDevNull;
  std::string key;
};

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, WaitsForOneKeyAndLeavesTheTerminalAsItWas) {
  const KeyCase& key = GetParam();
  TerminalProgram program(Succeeding(150), {"setup.xml", "2"}, key.stdinFromDevNull);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000)) << program.output;
  size_t shown = program.output.size();

  // Waiting raw, but with output processing as found, so that whatever
  // another program writes meanwhile does not staircase.
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  EXPECT_EQ(program.Settings().c_oflag, program.SettingsBefore().c_oflag);

  // Long after the prompt, still waiting.
  program.WaitForExit(700);
  ASSERT_TRUE(program.Running());

  program.Type(key.key);
  EXPECT_EQ(program.WaitForExit(5000), 150);
  // The key is not echoed; the prompt's line is ended, so the shell's
  // prompt starts on a line of its own.
  EXPECT_EQ(program.output.substr(shown), "\r\n");
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  EXPECT_EQ(program.UnreadInput(), "") << "every byte of the key has been read";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress,
                         ::testing::Values(KeyCase{"Letter", false, "x"}, KeyCase{"Enter", false, "\r"},
                                           // Signal keys are read as keys while the terminal is raw.
                                           KeyCase{"CtrlC", false, "\x03"},
                                           KeyCase{"ArrowKey", false, "\x1b[A"},
                                           KeyCase{"FunctionKey", false, "\x1b[15~"},
                                           // Redirected input does not end the wait: the terminal does.
                                           KeyCase{"StdinFromDevNull", true, "q"}),
                         [](const ::testing::TestParamInfo<KeyCase>& tested) {
                           return std::string(tested.param.name);
                         });

class KeyPressSignal : public ::testing::TestWithParam<int> {};

TEST_P(KeyPressSignal, RestoresTheTerminalFirst) {
  int signalNumber = GetParam();
  TerminalProgram program(Succeeding(0), {"setup.xml", "2"}, false);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.Signal(signalNumber);
  int status = program.WaitForExit(5000);
  bool fault = signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE;
  EXPECT_EQ(status, fault ? StatusAfterFault(signalNumber) : 128 + signalNumber) << strsignal(signalNumber);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Every signal whose default action ends the process, the real-time ones
// included; the fault signals as another process sends them with kill.
INSTANTIATE_TEST_SUITE_P(Terminating, KeyPressSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ, SIGSTKFLT,
                                           SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
                                           SIGRTMIN, SIGRTMIN + 5, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& tested) {
                           const char* name = sigabbrev_np(tested.param);
                           return name != nullptr ? std::string(name)
                                                  : "RT" + std::to_string(tested.param - SIGRTMIN);
                         });

TEST(KeyPressModes, ModeOneWithoutAnErrorOnlyWaits) {
  TerminalProgram quiet(Succeeding(99), {"setup.xml", "1"}, false);
  EXPECT_EQ(quiet.WaitForExit(20000), 99);
  EXPECT_EQ(quiet.output.find("Press any key"), std::string::npos);
}

TEST(KeyPressModes, ModeOneAfterAnErrorWaitsForAKey) {
  TerminalProgram error(Succeeding(100), {"setup.xml", "1"}, false);
  ASSERT_TRUE(error.WaitForOutput(PROMPT_SHOWN, 20000));
  error.Type("k");
  EXPECT_EQ(error.WaitForExit(5000), 100);
}

}  // namespace

// --- The console during the run ---------------------------------------------

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Waits until the stand-in engine's trace holds `what`, `times` times (the
// runs of one test share the trace).
bool WaitUntilTraced(TerminalProgram& program, const std::string& what, size_t times = 1) {
  for (int waited = 0; waited < 20000; waited += 50) {
    if (Count(e2e::ReadFile(program.Directory() + "/trace.txt"), what) >= times) {
      return true;
    }
    usleep(50 * 1000);
  }
  return false;
}

const std::string RULE_SHOWN = std::string(73, '-') + "\r\n";
const std::string BAR_SHOWN = RULE_SHOWN + std::string(73, '*') + "\r\nConfiguration completed successfully.";

// Waits until the engine holds with 10 stars shown: each star has reached
// the terminal the moment it was drawn, not at the end of the run.
void WaitForTheHold(TerminalProgram& program) {
  ASSERT_TRUE(program.WaitForOutput(RULE_SHOWN + std::string(10, '*'), 20000)) << program.output;
  ASSERT_TRUE(program.WaitForSettings(InRunMode, 5000)) << "the run's settings";
}

TEST(RunConsole, TypedKeysStayOutOfTheBarAndDoNotEndThePrompt) {
  TerminalProgram program(Holding(), {"setup.xml", "2"}, false);
  WaitForTheHold(program);
  // A scan: a code and Enter.
  program.Type("4006381333931\r");
  program.Release();
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000)) << program.output;
  EXPECT_NE(program.output.find(BAR_SHOWN), std::string::npos) << "73 unbroken stars:\n" << program.output;
  EXPECT_EQ(program.output.find("4006381333931"), std::string::npos);

  // The prompt waits for a key typed after it appeared.
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.WaitForExit(500);
  ASSERT_TRUE(program.Running()) << "the typed-ahead scan ended the wait";
  program.Type("k");
  EXPECT_EQ(program.WaitForExit(5000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Keys typed during the run were typed at the run: a scan never shows and
// never reaches the shell that gets the terminal back (as a command to run),
// an Enter adds no line to the bar on a terminal set to echo newlines even
// without echo (stty echonl), and Ctrl+S does not hold the output back.
struct TypedCase : NamedCase {
  const char* typed;
  tcflag_t localFlags;
  const char* shown;  // what the output must not hold; empty for keys that show nothing
};

class TypedMidRun : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedMidRun, NeitherShowsNorBreaksTheBarNorReachesTheShell) {
  e2e::Scenario setup = Holding();
  setup.terminal.localFlags = GetParam().localFlags;
  TerminalProgram program(setup, {"setup.xml"}, false);
  WaitForTheHold(program);
  program.Type(GetParam().typed);
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0) << "the output was held back";
  EXPECT_NE(program.output.find(BAR_SHOWN), std::string::npos) << "73 unbroken stars:\n" << program.output;
  if (*GetParam().shown != 0) {
    EXPECT_EQ(program.output.find(GetParam().shown), std::string::npos) << "typed keys are not shown";
  }
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  EXPECT_EQ(program.UnreadInput(), "");
}

INSTANTIATE_TEST_SUITE_P(RunConsole, TypedMidRun,
                         ::testing::Values(TypedCase{"Scan", "4006381333931\r", 0, "4006381333931"},
                                           TypedCase{"EnterWithEchonl", "\r", ECHONL, ""},
                                           TypedCase{"CtrlS", "\x13", 0, ""}),
                         CaseName());

TEST(RunConsole, TerminatingSignalDuringTheRunRestoresTheTerminal) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    TerminalProgram program(Holding(), {"setup.xml"}, false);
    WaitForTheHold(program);
    program.Signal(signalNumber);
    EXPECT_EQ(program.WaitForExit(5000), 128 + signalNumber) << strsignal(signalNumber);
    ExpectSameSettings(program.SettingsBefore(), program.Settings());
  }
}

// The engine faults (a real fault, not a signal sent): the terminal is
// given back before the fault takes its course, also when the engine
// overflowed its stack and left none for a handler, on the worker thread
// (mid-bar) or on the main thread (asked for the final message).
struct FaultCase : NamedCase {
  const char* attribute;
};

class EngineFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EngineFault, RestoresTheTerminal) {
  e2e::Scenario setup;
  setup.files["setup.xml"] = e2e::Simulation(GetParam().attribute);
  TerminalProgram program(setup, {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), StatusAfterFault(SIGSEGV));
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

INSTANTIATE_TEST_SUITE_P(RunConsole, EngineFault,
                         ::testing::Values(FaultCase{"Crash", "crash-after=\"5\""},
                                           FaultCase{"StackOverflow", "overflow-after=\"5\""},
                                           FaultCase{"StackOverflowInTheMessage",
                                                     "overflow-in-message=\"yes\""}),
                         CaseName());

TEST(RunConsole, CtrlCTypedDuringTheRunEndsIt) {
  TerminalProgram program(Holding(), {"setup.xml"}, false);
  WaitForTheHold(program);
  program.Type("\x03");
  EXPECT_EQ(program.WaitForExit(5000), 128 + SIGINT);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// --- Job control and ignored signals ----------------------------------------

// Stopped at the prompt and continued: by Ctrl+Z (SIGTSTP), which puts the
// settings back before the program stops, or by SIGSTOP, SIGTTIN or SIGTTOU,
// which stop it as they are, so the terminal stays as the program set it
// while stopped. The shell takes the terminal back in its own line mode and
// continues the job in the foreground; the program sets the key wait's
// settings again.
// (SIGTTIN and SIGTTOU, the terminal's own stops for a background job that
// touches it, end the key wait instead: NobodyToAnswer.)
TEST(JobControl, StopAndContinueAtThePrompt) {
  for (int stop : {SIGTSTP, SIGSTOP}) {
    TerminalProgram program(Succeeding(7), {"setup.xml", "2"}, false);
    ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
    ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));

    program.Signal(stop);
    ASSERT_TRUE(program.WaitForStop(5000)) << strsignal(stop);
    if (stop == SIGTSTP) {
      ExpectSameSettings(program.SettingsBefore(), program.Settings());
    }
    program.SetSettings(program.SettingsBefore());
    program.Signal(SIGCONT);
    ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000)) << "the key wait's settings again";

    size_t shown = program.output.size();
    program.Type("k");
    EXPECT_EQ(program.WaitForExit(5000), 7);
    EXPECT_EQ(program.output.substr(shown), "\r\n") << "the key is not echoed; the line is ended";
    ExpectSameSettings(program.SettingsBefore(), program.Settings());
  }
}

// A handled signal (here SIGCONT, again and again) during a fixed pause
// does not cut it short. Each case: the text that ends just before the
// pauses, and how long they last from there to the program's end at least.
struct PauseCase : NamedCase {
  e2e::Scenario setup;
  std::vector<std::string> arguments;
  std::string before;
  double seconds;
};

class SignalDuringPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(SignalDuringPause, LeavesThePauseWhole) {
  const PauseCase& pause = GetParam();
  TerminalProgram program(pause.setup, pause.arguments, false);
  ASSERT_TRUE(program.WaitForOutput(pause.before, 20000));
  auto shown = std::chrono::steady_clock::now();
  int status = -1;
  for (int i = 0; i < 100 && status < 0; ++i) {
    program.Signal(SIGCONT);
    status = program.WaitForExit(100);
  }
  if (status < 0) {
    status = program.WaitForExit(20000);
  }
  EXPECT_GE(status, 0);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count(), pause.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, SignalDuringPause,
    ::testing::Values(
        // The read pause alone, after the verdict.
        PauseCase{"Read", Succeeding(0), {"setup.xml"}, "Return Code = 0", 1.5},
        // Exit mode 3: the read pause, then 5 s more.
        PauseCase{"ExitModeThree", Succeeding(0), {"setup.xml", "3"}, "Return Code = 0", 6.5},
        // The retry pause, then a second attempt and the read pause.
        PauseCase{"Retry",
                  [] {
                    e2e::Scenario setup;
                    setup.files["setup.xml"] = e2e::Configuration(
                        "<attempt result=\"failure\" code=\"5\"/><attempt result=\"success\" code=\"0\"/>");
                    return setup;
                  }(),
                  {"setup.xml"},
                  "Re-try attempt #1.",
                  3.0}),
    CaseName());

// The program leading its terminal's session itself, with no shell: its
// process group is orphaned, and the system discards the stop Ctrl+Z asks
// for. The run goes on, with its settings back at once: keys typed after
// Ctrl+Z still do not echo.
TEST(JobControl, CtrlZWithNoShellKeepsTheRunsSettings) {
  e2e::Scenario setup = Holding();
  setup.terminal.sessionLeader = true;
  TerminalProgram program(setup, {"setup.xml"}, false);
  WaitForTheHold(program);
  program.Type("\x1a");
  // The settings as found for a moment, while Ctrl+Z is handled; found for
  // good when the run's are not set again. Seen twice, 100 ms apart, they
  // are not that moment.
  auto echoing = [&] { return (program.Settings().c_lflag & ECHO) != 0; };
  bool lost = false;
  for (int look = 0; look < 20 && !lost; ++look) {
    usleep(100 * 1000);
    lost = echoing() && (usleep(100 * 1000), echoing());
  }
  EXPECT_FALSE(lost) << "the run's settings were not set again";
  EXPECT_FALSE(program.WaitForStop(0));
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

TEST(JobControl, StopAndContinueDuringTheRun) {
  TerminalProgram program(Holding(), {"setup.xml"}, false);
  WaitForTheHold(program);
  program.Signal(SIGTSTP);
  ASSERT_TRUE(program.WaitForStop(5000));
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  program.Signal(SIGCONT);
  ASSERT_TRUE(program.WaitForSettings(InRunMode, 5000));
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Ctrl+Z, then `bg`: the run goes on in the background to its end without
// stopping again (its stars may still be written to the terminal) and
// never touches the settings the shell has set meanwhile.
TEST(JobControl, StoppedThenContinuedInTheBackground) {
  TerminalProgram program(Holding(), {"setup.xml"}, false);
  WaitForTheHold(program);
  program.Signal(SIGTSTP);
  ASSERT_TRUE(program.WaitForStop(5000));
  program.SetSettings(program.SettingsBefore());
  program.Background();
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0) << "stopped again in the background";
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// A run in the background with its output in a file: the terminal is the
// shell's. The run never changes its settings, and what is typed meanwhile
// is the foreground's, left for it.
TEST(JobControl, BackgroundRunLeavesTheForegroundsTerminalAlone) {
  e2e::Scenario setup = Holding();
  setup.shell = "exec \"$0\" \"$@\" > log";
  setup.terminal.inBackground = true;
  TerminalProgram program(setup, {"setup.xml"}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold"));
  program.Type("ls\r");
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  EXPECT_EQ(program.UnreadInput(), "ls\n");
}

// A key wait nobody can answer: a program outside its terminal's foreground
// process group when its key wait begins prints its prompt and ends at once
// with the engine's code, never stopped by the terminal.
struct NobodyCase : NamedCase {
  const char* shell;       // how the program is started; empty: as it is
  bool startInBackground;  // started as a background job (&)
  bool stoppedThenBg;      // Ctrl+Z, then bg, during the run
};

class NobodyToAnswer : public ::testing::TestWithParam<NobodyCase> {};

TEST_P(NobodyToAnswer, EndsAtThePromptWithTheEnginesCode) {
  const NobodyCase& nobody = GetParam();
  e2e::Scenario setup = Holding();
  setup.shell = nobody.shell;
  setup.terminal.inBackground = nobody.startInBackground;
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold"));
  if (nobody.stoppedThenBg) {
    program.Signal(SIGTSTP);
    ASSERT_TRUE(program.WaitForStop(5000));
    program.SetSettings(program.SettingsBefore());
    program.Background();
  }
  program.Release();
  // Under timeout a stopped program would end after 20 s with status 124.
  EXPECT_EQ(program.WaitForExit(15000), 0) << program.output;
  EXPECT_NE(program.output.find("Press any key to exit..."), std::string::npos) << program.output;
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

INSTANTIATE_TEST_SUITE_P(
    JobControl, NobodyToAnswer,
    ::testing::Values(NobodyCase{"StartedInTheBackground", "", true, false},
                      // timeout, started by a shell as its child, runs its command in a
                      // process group of its own. (The exit keeps the shell from becoming
                      // timeout, which would then lead the foreground's group itself.)
                      NobodyCase{"UnderTimeout", "timeout 20 \"$0\" \"$@\"; exit $?", false, false},
                      NobodyCase{"StoppedThenContinuedInTheBackground", "", false, true}),
    CaseName());

// The terminal's own stops (SIGTTIN, SIGTTOU) sent while the key wait reads
// are dropped: delivered after the key, they would stop the program for
// good just before its end.
TEST(JobControl, TerminalStopAtThePromptNeverStopsTheEnd) {
  for (int stop : {SIGTTIN, SIGTTOU}) {
    TerminalProgram program(Succeeding(7), {"setup.xml", "2"}, false);
    ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
    ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
    program.Signal(stop);
    program.Type("k");
    EXPECT_EQ(program.WaitForExit(5000), 7) << strsignal(stop);
    ExpectSameSettings(program.SettingsBefore(), program.Settings());
  }
}

// Stopped at the prompt and continued in the background: nobody can answer
// the wait any more, and it ends without stopping again.
TEST(JobControl, StoppedAtThePromptThenContinuedInTheBackground) {
  TerminalProgram program(Succeeding(7), {"setup.xml", "2"}, false);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.Signal(SIGTSTP);
  ASSERT_TRUE(program.WaitForStop(5000));
  program.SetSettings(program.SettingsBefore());
  program.Background();
  EXPECT_EQ(program.WaitForExit(5000), 7);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Started in the background and brought to the foreground before its key
// wait: the wait reads one raw key, with no Enter.
TEST(JobControl, BroughtToTheForegroundBeforeTheKeyWait) {
  e2e::Scenario setup = Holding();
  setup.terminal.inBackground = true;
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold"));
  program.Foreground();
  program.Release();
  ASSERT_TRUE(program.WaitForOutput("Press any key to exit...", 20000)) << program.output;
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.Type("k");
  EXPECT_EQ(program.WaitForExit(5000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

TEST(JobControl, HangUpIgnoredByTheCallerStaysIgnored) {
  TerminalProgram program(Succeeding(9), {"setup.xml", "2"}, false, SIGHUP);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.Signal(SIGHUP);
  program.WaitForExit(300);
  ASSERT_TRUE(program.Running()) << "killed by an ignored hang-up";
  program.Type("k");
  EXPECT_EQ(program.WaitForExit(5000), 9);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// --- The terminal shared, closed or elsewhere -------------------------------

namespace {

bool EchoOn(const termios& now) { return (now.c_lflag & ECHO) != 0; }

// Two runs on one terminal that overlap, the first ending before the
// second: each found the other's settings, and the second must not
// "restore" the first run's settings over the ones the first put back.
TEST(SharedTerminal, OverlappingRunsLeaveItAsFound) {
  e2e::Scenario setup;
  for (const char* run : {"a", "b"}) {
    setup.files[std::string(run) + ".xml"] = e2e::Simulation(e2e::HoldUntil(std::string("release-") + run));
  }
  // The second starts once the first holds; the shell waits for both.
  setup.shell =
      "\"$0\" a.xml & until grep -q hold trace.txt 2>/dev/null; do sleep 0.05; done; \"$0\" b.xml & wait";
  TerminalProgram program(setup, {}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold\n", 2)) << e2e::ReadFile(program.Directory() + "/trace.txt");
  e2e::WriteFile(program.Directory() + "/release-a", "");
  // The first has ended and put back what it found.
  ASSERT_TRUE(program.WaitForOutput("Return Code = 0", 20000)) << program.output;
  ASSERT_TRUE(program.WaitForSettings(EchoOn, 20000));
  e2e::WriteFile(program.Directory() + "/release-b", "");
  EXPECT_EQ(program.WaitForExit(20000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// An engine that ends the process itself (exit() in the engine) still
// leaves the terminal as found.
TEST(SharedTerminal, EngineThatCallsExitLeavesItAsFound) {
  e2e::Scenario setup;
  setup.files["setup.xml"] = e2e::Simulation("exit-after=\"10\"");
  TerminalProgram program(setup, {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), 3);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Started with standard output closed: the program's output goes nowhere,
// rather than to the terminal it opens for itself or into the log the
// engine keeps open during the run, which would take descriptor 1 next.
TEST(SharedTerminal, ClosedStandardOutputStaysClosedToTheProgramsOutput) {
  e2e::Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n  <simulate log=\"engine.log\"/>\n</configuration>\n";
  setup.shell = "exec \"$0\" \"$@\" >&-";
  TerminalProgram program(setup, {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), 0);
  EXPECT_EQ(program.output.find("Tarrowmede"), std::string::npos) << program.output;
  EXPECT_EQ(e2e::ReadFile(program.Directory() + "/engine.log"), "progress begins\nprogress ends\n");
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// Output to a file, the key read at the terminal: the prompt shows on the
// terminal too, and the file keeps its bytes.
TEST(SharedTerminal, PromptShowsOnTheTerminalWhenOutputGoesElsewhere) {
  e2e::Scenario setup = Succeeding(0);
  setup.shell = "exec \"$0\" \"$@\" > log";
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000)) << program.output;
  EXPECT_EQ(program.output.find("Tarrowmede"), std::string::npos) << "only the prompt";
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  program.Type("k");
  EXPECT_EQ(program.WaitForExit(5000), 0);
  std::string log = e2e::ReadFile(program.Directory() + "/log");
  std::string prompt = "Return Code = 0\n\nPress any key to exit...";
  ASSERT_GE(log.size(), prompt.size());
  EXPECT_EQ(log.substr(log.size() - prompt.size()), prompt);
}

// Output stopped at the terminal (Ctrl+S) from the start: even on the path
// that ends without a run (no XML path), the program ends only once its
// text is out, after Ctrl+Q.
TEST(SharedTerminal, EndsOnlyOnceItsTextIsOut) {
  e2e::Scenario setup;
  setup.terminal.outputStopped = true;
  TerminalProgram program(setup, {}, false);
  EXPECT_EQ(program.WaitForExit(2500), -1) << "ended with its text held back";
  program.Type("\x11");
  EXPECT_EQ(program.WaitForExit(10000), 255);
  EXPECT_NE(program.output.find("Please enter the XML file name and path."), std::string::npos)
      << program.output;
}

// Output to a file from the foreground of a terminal: the run leaves the
// terminal as found (keys typed meanwhile echo as usual), and what was typed
// during the run is thrown away before the prompt, so it cannot end the wait
// the operator has not seen yet.
TEST(SharedTerminal, OutputElsewhereLeavesTheTerminalAloneAndTypedAheadUnread) {
  e2e::Scenario setup = Holding();
  setup.shell = "exec \"$0\" \"$@\" > log";
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold"));
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  program.Type("k");
  program.Release();
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000)) << program.output;
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  EXPECT_EQ(program.WaitForExit(1000), -1) << "the key typed during the run ended the wait";
  program.Type("j");
  EXPECT_EQ(program.WaitForExit(5000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
}

// The engine's message as the letters it stands for, in the terminal's
// locale (the bytes in a pipe are EngineMessage's, in the end-to-end tests).
struct LettersCase : NamedCase {
  std::vector<std::string> environment;
  const char* text;   // the message, as the XML writes it
  const char* shown;  // what the terminal shows before " Return Code = 302"
};

class Letters : public ::testing::TestWithParam<LettersCase> {};

TEST_P(Letters, ShowInTheLocalesEncoding) {
  const LettersCase& letters = GetParam();
  e2e::Scenario setup;
  setup.files["setup.xml"] =
      e2e::Configuration("<attempt result=\"failure\" code=\"302\"/><message code=\"302\" text=\"" +
                         std::string(letters.text) + "\"/>");
  setup.environment = letters.environment;
  TerminalProgram program(setup, {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), e2e::ExpectedStatus(302));
  EXPECT_NE(program.output.find(std::string(letters.shown) + " Return Code = 302"), std::string::npos)
      << program.output;
}

// Control characters as `stty min 2 time 3` left them before the run come
// back, and one that another program changes during the key wait (VTIME)
// stays as it set it: the key wait gives back only what it changed.
TEST(SharedTerminal, ControlCharactersComeBackAndOthersChangesStay) {
  e2e::Scenario setup = Succeeding(7);
  setup.terminal.controls = {{VMIN, 2}, {VTIME, 3}};
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(program.WaitForOutput(PROMPT_SHOWN, 20000));
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  termios changed = program.Settings();
  changed.c_cc[VTIME] = 5;
  program.SetSettings(changed);
  program.Type("k");
  EXPECT_EQ(program.WaitForExit(5000), 7);
  termios after = program.Settings();
  EXPECT_EQ(after.c_cc[VMIN], 2);
  EXPECT_EQ(after.c_cc[VTIME], 5);
}

// Standard output to a file, standard input still the terminal: the file
// gets the bytes scripts read (E4 for U+00E4), whatever the locale, since
// standard output is what decides, not the terminal the run has.
TEST(SharedTerminal, FileGetsBytesWhileInputIsTheTerminal) {
  e2e::Scenario setup;
  setup.files["setup.xml"] = e2e::Configuration(
      "<attempt result=\"failure\" code=\"302\"/><message code=\"302\" text=\"Ger&#xE4;t\"/>");
  setup.environment = {"LANG=C.UTF-8"};
  setup.shell = "exec \"$0\" \"$@\" > log";
  TerminalProgram program(setup, {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), e2e::ExpectedStatus(302));
  std::string log = e2e::ReadFile(program.Directory() + "/log");
  EXPECT_NE(log.find("Ger\xE4t Return Code = 302"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    SharedTerminal, Letters,
    ::testing::Values(
        // A lone surrogate, high or low, which no text can hold, shows as U+FFFD.
        LettersCase{
            "Utf8",
            {"LANG=C.UTF-8"},
            "Ger&#xE4;t &#x626B;&#x63CF;&#x5668; &#x1F50C; &#xD800;!&#xDC00;",
            "Ger\xC3\xA4t \xE6\x89\xAB\xE6\x8F\x8F\xE5\x99\xA8 \xF0\x9F\x94\x8C \xEF\xBF\xBD!\xEF\xBF\xBD"},
        // No locale: ASCII, and a letter it lacks as '?'.
        LettersCase{"Ascii", {}, "Ger&#xE4;t &#x626B;", "Ger?t ?"},
        // The last code point there is, from its surrogate pair DBFF DFFF.
        LettersCase{"LastCodePoint", {"LANG=C.UTF-8"}, "&#x10FFFF;", "\xF4\x8F\xBF\xBF"}),
    CaseName());

}  // namespace

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Reads the terminal until `part` has appeared `times` times; false after
// `timeoutMs`.
bool WaitForCount(TerminalProgram& program, const std::string& part, size_t times, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (Count(program.output, part) >= times) {
      return true;
    }
    program.WaitForOutput(std::string(1, '\0'), 50);
  }
  return Count(program.output, part) >= times;
}

// Two key waits at once on one terminal, both in its foreground process
// group (a script's & jobs, xargs -P typed at a prompt): the one whose key
// ends it first gives the terminal back, and the other takes its key mode
// again, so one key ends one wait, the next key the next, and the terminal
// ends as it was before both, with a line typed afterwards left whole.
TEST(KeyWait, TwoAtOnceTakeOneKeyEach) {
  e2e::Scenario setup = Succeeding(7);
  setup.shell = "\"$0\" \"$@\" & \"$0\" \"$@\"; wait";
  TerminalProgram program(setup, {"setup.xml", "2"}, false);
  ASSERT_TRUE(WaitForCount(program, PROMPT_SHOWN, 2, 20000)) << program.output;
  ASSERT_TRUE(program.WaitForSettings(InKeyMode, 5000));
  // The second prompt starts on a line of its own, after the first; each
  // run ends the line once its key is read.
  program.Type("k");
  ASSERT_TRUE(WaitForCount(program, "exit...\r\n", 2, 5000)) << program.output;
  EXPECT_TRUE(program.WaitForSettings(InKeyMode, 5000)) << "the wait left reads in line mode";
  ASSERT_TRUE(program.Running());
  program.Type("l");
  EXPECT_EQ(program.WaitForExit(5000), 0) << program.output;
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  EXPECT_EQ(program.UnreadInput(), "");
  program.Type("echo hello\r");
  EXPECT_EQ(program.UnreadInput(), "echo hello\n");
}

// A run started in the background and brought to the foreground mid-bar
// holds the terminal from then on, as if it had started there: no echo, no
// XON/XOFF, and what was typed meanwhile discarded at its end.
TEST(JobControl, RunBroughtForwardTakesTheTerminal) {
  e2e::Scenario setup = Holding();
  setup.terminal.inBackground = true;
  TerminalProgram program(setup, {"setup.xml"}, false);
  ASSERT_TRUE(WaitUntilTraced(program, "hold"));
  EXPECT_FALSE(InRunMode(program.Settings())) << "the background run took the shell's terminal";
  program.Foreground();
  ASSERT_TRUE(program.WaitForSettings(InRunMode, 5000))
      << "the run brought forward left the terminal to echo";
  program.Type("typed");
  program.Release();
  EXPECT_EQ(program.WaitForExit(20000), 0);
  ExpectSameSettings(program.SettingsBefore(), program.Settings());
  EXPECT_EQ(program.UnreadInput(), "");
}

// Without a path the request is the last line: ended on the terminal, so
// the shell's prompt starts on a line of its own.
TEST(Terminal, LastLineIsEnded) {
  TerminalProgram program(e2e::Scenario(), {}, false);
  EXPECT_EQ(program.WaitForExit(20000), 255);
  const std::string end = "\r\nPlease enter the XML file name and path.\r\n";
  ASSERT_GE(program.output.size(), end.size()) << program.output;
  EXPECT_EQ(program.output.substr(program.output.size() - end.size()), end);
}

}  // namespace

namespace {

// A configuration whose setting name holds terminal commands: the engine
// names it in its message.
e2e::Scenario SettingNamed(const std::string& name) {
  e2e::Scenario setup;
  setup.files["setup.xml"] = "<configuration device=\"Quillon 3\">\n  <setting name=\"" + name +
                             "\" value=\"1\"/>\n</configuration>\n";
  return setup;
}

// Text from a file reaches a person as text: an XML file cannot clear the
// screen, move the cursor or fake a success.
TEST(Terminal, TextFromAFileNeverSteersTheTerminal) {
  TerminalProgram program(SettingNamed("x\x1b[2J\x1b[H\bok"), {"setup.xml"}, false);
  EXPECT_EQ(program.WaitForExit(20000), 203);
  EXPECT_EQ(program.output.find("\x1b["), std::string::npos) << "a terminal command reached the terminal";
  EXPECT_NE(program.output.find("Unknown setting \"x^[[2J^[[H^Hok\". Return Code = 203"), std::string::npos)
      << program.output;
}

}  // namespace
