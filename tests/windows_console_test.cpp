// The Windows build's exit pause at a real console: Wine on a tmux pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/case_name.h"
#include "tests/e2e_harness.h"
#include "tests/golden.h"

namespace {

// A word for a shell line, as it stands.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Bits of a console input mode.
constexpr long ENABLE_LINE = 0x2;
constexpr long ENABLE_ECHO = 0x4;

std::string Capture(const std::string& tmux) {
  std::string output;
  if (std::FILE* pane = popen((tmux + " capture-pane -p -t quillon").c_str(), "r")) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pane)) > 0) {
      output.append(chunk, got);
    }
    pclose(pane);
  }
  return output;
}

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// For a shell line: the run's own clean environment ("env -i ..."), and its
// command line, each word quoted.
std::string CleanEnvironment(const e2e::Prepared& run) {
  std::string environment = "env -i";
  for (const std::string& variable : run.environment) {
    environment += " " + Quoted(variable);
  }
  return environment;
}

std::string CommandLine(const e2e::Prepared& run) {
  std::string program;
  for (const std::string& word : run.command) {
    program += " " + Quoted(word);
  }
  return program;
}

// A console input mode as the stand-in engine or console-session.exe
// writes it ("...=0x1f7"), or -1.
long ModeIn(const std::string& text) {
  size_t at = text.find("=0x");
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + 3, nullptr, 16);
}

// What console-session.exe saw of a run, by its report's names ("before",
// "status", "k", ...), and what the engine's trace says the mode was while
// it held ("during", when it held).
using SessionReport = std::map<std::string, std::string>;

// The stand-in's detach at the process's end waits while a thread is
// inside the engine, as an engine's clean-up might.
const char DETACH_WAITS[] = "detach-waits=\"yes\"";

// What was written on a pane, without the empty lines below it.
std::string WrittenOn(const std::string& screen) {
  size_t end = screen.find_last_not_of(" \n");
  return end == std::string::npos ? std::string() : screen.substr(0, end + 1) + "\n";
}

// One start of console-session.exe on a pane of its own. The pane's shell
// writes "ended" with Wine's status and the milliseconds it ran once Wine
// is done (the report is whole then), then keeps the pane a while, so that
// its last screen can be read.
struct PaneRun {
  bool ended = false;
  int status = -1;
  double seconds = 0;
  std::string screen;  // the pane as last seen
};

PaneRun OnPane(const e2e::Prepared& run, const std::string& tmux) {
  PaneRun pane;
  std::string ended = run.directory + "/ended";
  std::remove(ended.c_str());
  // The programs' own clean environment, not the tmux server's.
  std::string script = "cd " + Quoted(run.directory) + " && start=$(date +%s%N) && " + CleanEnvironment(run) +
                       CommandLine(run) +
                       "; echo \"$? $(( ($(date +%s%N) - start) / 1000000 ))\" >ended; sleep 60";
  if (std::system((tmux + " new-session -d -s quillon -x 100 -y 50 " + Quoted(script)).c_str()) != 0) {
    ADD_FAILURE() << "no tmux";
    return pane;
  }
  std::string& screen = pane.screen;
  std::string endLine;
  WaitUntil(
      [&] {
        // Read before the pane, so that the pane last seen shows all Wine
        // wrote. A line without its end is still being written.
        endLine = e2e::ReadFile(ended);
        pane.ended = !endLine.empty() && endLine.back() == '\n';
        // The pane as last seen while there was one.
        std::string now = Capture(tmux);
        if (!now.empty()) {
          screen = now;
        }
        std::string trace = e2e::ReadFile(run.directory + "/trace.txt");
        size_t hold = trace.find("hold console-input-mode");
        if (hold != std::string::npos) {
          e2e::WriteFile(run.directory + "/held", "");
          if (trace.find("hold console-input-mode", hold + 1) != std::string::npos) {
            e2e::WriteFile(run.directory + "/held2", "");
          }
        }
        size_t prompt = screen.find("Press any key to exit...");
        if (prompt != std::string::npos) {
          e2e::WriteFile(run.directory + "/prompted", "");
          if (screen.find("Press any key to exit...", prompt + 1) != std::string::npos) {
            e2e::WriteFile(run.directory + "/prompted2", "");
          }
        }
        if (screen.find("Return Code =") != std::string::npos) {
          e2e::WriteFile(run.directory + "/reported", "");
        }
        return pane.ended;
      },
      120000);
  if (pane.ended) {
    long milliseconds = 0;
    std::sscanf(endLine.c_str(), "%d %ld", &pane.status, &milliseconds);
    pane.seconds = static_cast<double>(milliseconds) / 1000;
  }
  EXPECT_EQ(std::system((tmux + " kill-server").c_str()), 0);
  return pane;
}

// Runs the program under console-session.exe, which shares its console with
// it and types the steps' keys there, on a tmux pane. For the steps' waits,
// the file "held" appears once the engine holds ("held2" once a second run's
// does too), "reported" once the verdict is on the screen, and "prompted"
// once the prompt is; the report's
// "prompted" says whether it ever was, and "screen" is the pane as last seen.
// Wine's own failure to start console-session.exe (see WineFailedToStart;
// Wine writes on the pane) starts it once more.
SessionReport RunAtConsole(const e2e::Scenario& setup, const std::vector<std::string>& arguments,
                           const std::string& steps) {
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, arguments);
  std::vector<std::string> command = {run->command[0], e2e::WindowsHelper("console-session.exe"),
                                      "report.txt", steps, e2e::WindowsPath(run->command[1])};
  command.insert(command.end(), arguments.begin(), arguments.end());
  e2e::SetCommand(run.get(), command);
  std::string tmux = "tmux -f /dev/null -L quillon-session-" + std::to_string(getpid());
  std::string reportFile = run->directory + "/report.txt";
  PaneRun pane = OnPane(*run, tmux);
  // The helper's report is its output.
  if (pane.ended && e2e::WineFailedToStart(e2e::ReadFile(reportFile), pane.status,
                                           e2e::ReadFile(run->directory + "/trace.txt"),
                                           WrittenOn(pane.screen), pane.seconds)) {
    std::fprintf(stderr, "[Wine could not start console-session.exe; started once more]\n%s\n",
                 pane.screen.c_str());
    pane = OnPane(*run, tmux);
  }
  SessionReport report;
  const std::string& screen = pane.screen;
  std::string text = e2e::ReadFile(reportFile);
  EXPECT_TRUE(pane.ended && !text.empty())
      << (pane.ended ? "Wine ended with status " + std::to_string(pane.status) + " after " +
                           std::to_string(pane.seconds) + " s without a report\n"
                     : "Wine had not ended after two minutes\n")
      << screen;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::string trace = e2e::ReadFile(run->directory + "/trace.txt");
  size_t hold = trace.find("hold console-input-mode=");
  if (hold != std::string::npos) {
    report["during"] = trace.substr(hold + 24, trace.find('\n', hold) - hold - 24);
  }
  report["unloaded"] = trace.find("detach") != std::string::npos ? "yes" : "no";
  report["prompted"] = access((run->directory + "/prompted").c_str(), F_OK) == 0 ? "yes" : "no";
  report["screen"] = screen;
  e2e::CleanUpRun(*run);
  return report;
}

long Mode(const SessionReport& report, const std::string& name) {
  auto found = report.find(name);
  return found == report.end() ? -1 : ModeIn("=" + found->second);
}

// At a console: line input and echo are off during the run, and the prompt
// waits for a key; a key typed during the run is thrown away rather than
// taken as that key; afterwards the console input is in the mode found,
// with nothing typed left over for the shell. The program shares its console
// with console-session.exe, which reads the mode back after it ended.
class HoldAndGiveBack : public ::testing::TestWithParam<const char*> {};

TEST_P(HoldAndGiveBack, RunHoldsTheConsoleAndGivesItBack) {
  SessionReport report =
      RunAtConsole(e2e::Holding(DETACH_WAITS), {"setup.xml", "2"},
                   std::string(GetParam()) + "wait:held,=k,touch:release,wait:prompted,shift,k");
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  // Line input and echo off for the run, everything else (QuickEdit and the
  // extended flag above all) as found.
  EXPECT_EQ(Mode(report, "during"), before & ~(ENABLE_LINE | ENABLE_ECHO)) << std::hex << before;
  EXPECT_EQ(report["shift"], "running") << "the key typed during the run ended the wait";
  EXPECT_EQ(report["k"], "ended");
  EXPECT_EQ(report["status"], "0x0");
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
  EXPECT_EQ(report["unread"], "0");
}

// The console's own mode, and one another program left without the
// extended flag (0x7: processed input, line input and echo), so that
// QuickEdit and insert mode are not reported.
INSTANTIATE_TEST_SUITE_P(WindowsConsole, HoldAndGiveBack, ::testing::Values("", "mode:0x7,"),
                         [](const ::testing::TestParamInfo<const char*>& tested) {
                           return std::string(tested.param[0] == 0 ? "AsTheConsoleHasIt"
                                                                   : "WithoutExtendedFlags");
                         });

// Two runs at once on one console (a script configuring two scanners), the
// first ending first: each gives back only what it changed and is still as
// it set it, so the second does not put back the first one's run mode as
// "found", and the console ends as it was before both.
TEST(WindowsConsole, OverlappingRunsLeaveTheConsoleAsFound) {
  e2e::Scenario setup = e2e::Holding(DETACH_WAITS);
  setup.files["second.xml"] = e2e::Simulation(e2e::HoldUntil("release2"));
  SessionReport report = RunAtConsole(
      setup, {"setup.xml", "0"}, "wait:held,second:second.xml,wait:held2,touch:release,end,touch:release2");
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  EXPECT_EQ(report["status"], "0x0");
  EXPECT_EQ(report["status2"], "0x0");
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
}

// Two runs on one console, the second with a key wait: whether its key
// comes after the first run ended (which puts its own mode back while the
// key wait holds the console raw) or before, the console ends as it was
// before both.
class OverlappingKeyWait : public ::testing::TestWithParam<const char*> {};

TEST_P(OverlappingKeyWait, LeavesTheConsoleAsFound) {
  e2e::Scenario setup = e2e::Holding(DETACH_WAITS);
  setup.files["second.xml"] = e2e::Configuration("<attempt code=\"7\"/>");
  SessionReport report = RunAtConsole(
      setup, {"setup.xml", "0"}, std::string("wait:held,second:second.xml:2,wait:prompted,") + GetParam());
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  EXPECT_EQ(report["status"], "0x0");
  EXPECT_EQ(report["status2"], "0x7");
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
}

INSTANTIATE_TEST_SUITE_P(WindowsConsole, OverlappingKeyWait,
                         ::testing::Values("touch:release,end,k", "k,touch:release,end"),
                         [](const ::testing::TestParamInfo<const char*>& tested) {
                           return std::string(tested.param[0] == 'k' ? "KeyFirst" : "FirstRunEndsFirst");
                         });

// Standard output to a file at a console (`quillon-config setup.xml 2 >
// log.txt`): the run leaves the console's mode alone, and the key wait
// still shows its prompt on the console, where the key is read.
TEST(WindowsConsole, OutputElsewhereLeavesTheModeAloneAndPromptsOnTheConsole) {
  SessionReport report = RunAtConsole(e2e::Holding(DETACH_WAITS), {"setup.xml", "2"},
                                      "out:log.txt,wait:held,touch:release,wait:prompted,shift,k");
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  EXPECT_EQ(Mode(report, "during"), before) << std::hex << before;
  EXPECT_EQ(report["prompted"], "yes") << "no prompt on the console";
  EXPECT_EQ(report["shift"], "running");
  EXPECT_EQ(report["k"], "ended");
  EXPECT_EQ(report["status"], "0x0");
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
}

// Two key waits at once on one console (a script's two runs): the one whose
// key comes first gives its mode back, and the other takes the key mode
// again, so the next key, Ctrl+C included, ends it as a key, and the
// console ends as it was.
TEST(WindowsConsole, TwoKeyWaitsAtOnceTakeOneKeyEach) {
  e2e::Scenario setup = e2e::Holding();
  setup.files["second.xml"] = e2e::Configuration("<attempt code=\"7\"/>");
  SessionReport report =
      RunAtConsole(setup, {"setup.xml", "2"},
                   "wait:held,second:second.xml:2,wait:prompted,touch:release,wait:prompted2,k,ctrlc");
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  // Ctrl+C at the second wait is a key like any other: it was read raw,
  // not taken by the console as an interrupt.
  EXPECT_EQ(report["status"], "0x0");
  EXPECT_EQ(report["status2"], "0x7");
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
}

// The keys at the "Press any key" prompt: a key of its own ends the wait; a
// modifier alone, a key's release, the focus moving away and back, or a
// click do not. Ctrl+C there is a key like any other.
struct KeyCase : NamedCase {
  std::vector<std::string> ignored;  // typed first, one at a time
  std::string ending;
};

class KeyAtPrompt : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyAtPrompt, EndsTheWaitOnlyAsAKeyOfItsOwn) {
  const KeyCase& keys = GetParam();
  std::string steps = "wait:prompted";
  for (const std::string& key : keys.ignored) {
    steps += "," + key;
  }
  steps += "," + keys.ending;
  SessionReport report = RunAtConsole(e2e::Succeeding(7), {"setup.xml", "2"}, steps);
  for (const std::string& key : keys.ignored) {
    EXPECT_EQ(report[key], "running") << key << " ended the wait";
  }
  EXPECT_EQ(report[keys.ending], "ended");
  EXPECT_EQ(report["status"], "0x7");
  EXPECT_EQ(Mode(report, "after"), Mode(report, "before"));
}

// Each case types Shift first and waits until it is read: only then is the
// key wait surely reading the keys as keys (a Ctrl+C typed before then is
// the console's Ctrl+C).
INSTANTIATE_TEST_SUITE_P(Keys, KeyAtPrompt,
                         ::testing::Values(KeyCase{"Letter",
                                                   {"shift", "ctrl", "alt", "altgr", "lwin", "capslock",
                                                    "numlock", "scroll", "alttab", "release", "mouse"},
                                                   "k"},
                                           KeyCase{"Enter", {"shift"}, "enter"},
                                           KeyCase{"Arrow", {"shift"}, "up"}, KeyCase{"F5", {"shift"}, "f5"},
                                           KeyCase{"CtrlC", {"shift"}, "ctrlc"}),
                         CaseName());

// Every way a run at a console ends gives the console input back as found,
// with what was typed during the run thrown away.
struct EndCase : NamedCase {
  e2e::EngineBuild engine;
  std::string attributes;  // the stand-in's, besides the hold
  std::vector<std::string> arguments;
  std::string steps;
  std::string status;
  const char* unloaded;  // whether the engine saw the process's end
};

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, GivesTheConsoleBackAsFound) {
  const EndCase& end = GetParam();
  e2e::Scenario setup = e2e::Holding(end.attributes);
  setup.engine = end.engine;
  SessionReport report = RunAtConsole(setup, end.arguments, end.steps);
  long before = Mode(report, "before");
  ASSERT_GE(before, 0) << "no console under the test";
  EXPECT_EQ(report["status"], end.status);
  EXPECT_EQ(report["unloaded"], end.unloaded);
  EXPECT_EQ(Mode(report, "after"), before) << std::hex << before;
  EXPECT_EQ(report["unread"], "0");
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEnd,
                         ::testing::Values(
                             // The console's Ctrl+C while the engine holds: the process ends at
                             // once, with Windows' status for it, and without unloading the
                             // engine, whose detach would wait for the thread the end stopped.
                             EndCase{"CtrlCDuringTheRun",
                                     e2e::EngineBuild::Full,
                                     DETACH_WAITS,
                                     {"setup.xml", "2"},
                                     "wait:held,=k,ctrlc",
                                     "0xc000013a",
                                     "no"},
                             // The usual end lets the engine see it (and finish its own work).
                             EndCase{"NoKeyWait",
                                     e2e::EngineBuild::Full,
                                     DETACH_WAITS,
                                     {"setup.xml", "0"},
                                     "wait:held,=k,touch:release",
                                     "0x0",
                                     "yes"},
                             EndCase{"EngineNotLoaded",
                                     e2e::EngineBuild::None,
                                     DETACH_WAITS,
                                     {"setup.xml", "2"},
                                     "wait:prompted,enter",
                                     "0xffffffff",
                                     "no"},
                             // The engine crashes in the middle of the bar: nobody handles the
                             // access violation, and the process ends with it.
                             EndCase{"EngineCrashes",
                                     e2e::EngineBuild::Full,
                                     "crash-after=\"5\"",
                                     {"setup.xml", "2"},
                                     "",
                                     "0xc0000005",
                                     "no"},
                             // The console's Ctrl+C once the run is over (during the 5 s of exit
                             // mode 3): the process still ends at once, but with the run's own
                             // status, not a failure (and, ended at once, the engine is not
                             // unloaded: the usual end after 5 s would unload it).
                             EndCase{"CtrlCAfterTheRun",
                                     e2e::EngineBuild::Full,
                                     DETACH_WAITS,
                                     {"setup.xml", "3"},
                                     "wait:held,touch:release,wait:reported,ctrlc",
                                     "0x0",
                                     "no"},
                             // The engine ends the process itself (exit(3)) in the middle of the bar.
                             EndCase{"EngineCallsExit",
                                     e2e::EngineBuild::Full,
                                     "exit-after=\"5\"",
                                     {"setup.xml", "2"},
                                     "",
                                     "0x3",
                                     "no"}),
                         CaseName());

// The engine's message at a console (Wine on a tmux pane, whose terminal is
// UTF-8): the letters it stands for, through the console's wide output,
// where the bytes of the pipe tests would show as other letters or '?'.
TEST(WindowsConsole, EnginesWordsShowAsLetters) {
  e2e::Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n"
      "  <simulate pace-ms=\"0\">\n"
      "    <attempt result=\"failure\" code=\"302\"/>\n"
      "    <message code=\"302\" text=\"Ger&#xE4;t &#x626B;&#x63CF;&#x5668;\"/>\n"
      "  </simulate>\n"
      "</configuration>\n";
  SessionReport report = RunAtConsole(setup, {"setup.xml"}, "");
  EXPECT_EQ(report["status"], "0x12e");
  EXPECT_NE(report["screen"].find("Ger\xC3\xA4t \xE6\x89\xAB\xE6\x8F\x8F\xE5\x99\xA8 Return Code = 302"),
            std::string::npos)
      << report["screen"];
}

// The program started by launch-console.exe as `how` says (a console
// without a window, or a new one shown hidden, minimized or normal, on a
// virtual display), the launcher waiting at most a minute for it. What it
// printed, then the launcher's lines: "waited" when it typed a key at the
// prompt, and the program's status.
e2e::Result RunLaunched(const std::string& how, e2e::Scenario setup,
                        const std::vector<std::string>& arguments) {
  setup.onDisplay = how != "nowindow";
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, arguments);
  std::vector<std::string> command = {run->command[0], e2e::WindowsHelper("launch-console.exe"), how, "60000",
                                      e2e::WindowsPath(run->command[1])};
  command.insert(command.end(), arguments.begin(), arguments.end());
  e2e::SetCommand(run.get(), command);
  return e2e::RunPrepared(run.get(), e2e::Output::Pipe);
}

e2e::Result RunHidden(const e2e::Scenario& setup, const std::vector<std::string>& arguments) {
  return RunLaunched("nowindow", setup, arguments);
}

std::string LaunchedStatus(const std::string& output) {
  size_t at = output.rfind("launch-console: status ");
  return at == std::string::npos ? "none" : output.substr(at + 23, output.find('\n', at) - at - 23);
}

struct LaunchCase : NamedCase {
  std::string how;
  std::string exitMode;
  int code;
  bool waits;  // a person may be at the console: the key wait waits
};

class Launched : public ::testing::TestWithParam<LaunchCase> {};

// A key wait where nobody can press a key would never end: the prompt is
// printed and the program ends at once, as without any console. Where a
// person may be, it waits for the key.
TEST_P(Launched, WaitsForAKeyOnlyWhereSomeoneCanPressIt) {
  const LaunchCase& launch = GetParam();
  e2e::Result result = RunLaunched(launch.how, e2e::Succeeding(launch.code), {"setup.xml", launch.exitMode});
  EXPECT_EQ(result.err, "") << "the program still waited for a key";
  std::string end = " Return Code = " + std::to_string(launch.code) + "\n" + golden::PROMPT;
  std::string launcher = launch.waits ? "\nlaunch-console: waited" : "\nlaunch-console: status ";
  EXPECT_NE(result.out.find(end + launcher), std::string::npos) << result.out;
  char status[16];
  std::snprintf(status, sizeof status, "0x%x", launch.code);
  EXPECT_EQ(LaunchedStatus(result.out), status);
}

INSTANTIATE_TEST_SUITE_P(Consoles, Launched,
                         ::testing::Values(LaunchCase{"NoWindowModeTwo", "nowindow", "2", 0, false},
                                           LaunchCase{"NoWindowEmptyMode", "nowindow", "", 0, false},
                                           LaunchCase{"NoWindowModeOneAfterError", "nowindow", "1", 200,
                                                      false},
                                           LaunchCase{"HiddenModeTwo", "hidden", "2", 0, false},
                                           LaunchCase{"HiddenEmptyMode", "hidden", "", 0, false},
                                           LaunchCase{"HiddenModeOneAfterError", "hidden", "1", 200, false},
                                           LaunchCase{"MinimizedModeTwo", "minimized", "2", 7, true},
                                           LaunchCase{"NormalModeTwo", "normal", "2", 7, true}),
                         CaseName());

// Ctrl+Break while the engine is inside ConfigFromXmlFile: the process ends
// at once with STATUS_CONTROL_C_EXIT and without unloading the engine,
// whose detach would wait for the configuring thread the end has stopped.
TEST(WindowsConsole, CtrlBreakMidRunEndsWithoutUnloadingTheEngine) {
  e2e::Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n"
      "  <simulate pace-ms=\"20\" break-after=\"5\""
      " detach-waits=\"yes\"/>\n"
      "</configuration>\n";
  e2e::Result result = RunHidden(setup, {"setup.xml"});
  if (result.trace.find("break refused") != std::string::npos) {
    GTEST_SKIP() << "this console cannot raise Ctrl+Break (Wine 8 refuses GenerateConsoleCtrlEvent)";
  }
  EXPECT_EQ(result.err, "") << "the process hung";
  EXPECT_NE(result.trace.find("break\n"), std::string::npos) << result.trace;
  EXPECT_EQ(result.trace.find("detach"), std::string::npos) << "the engine was unloaded:\n" << result.trace;
  EXPECT_EQ(LaunchedStatus(result.out), "0xc000013a") << result.out;
  EXPECT_EQ(result.out.find("Return Code"), std::string::npos) << result.out;
}

}  // namespace
