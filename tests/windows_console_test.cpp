// The Windows build's exit pause at a real console: Wine on a tmux pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/case_name.h"
#include "tests/e2e_harness.h"
#include "tests/golden.h"

namespace {

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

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

// The console's input mode as console-mode.exe prints it, or -1.
long ModeIn(const std::string& text) {
  size_t at = text.find("console-input-mode=0x");
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + 21, nullptr, 16);
}

// At a console (Wine on a tmux pane): the input mode before the run, during
// it (the stand-in engine reads it while it holds) and after the exit pause.
// Line input and echo are off during the run, the found mode is back afterwards, and
// the prompt waits for a key.
//
// What Wine cannot show: each program Wine starts on a terminal gets a
// console of its own, so the mode found after the run would be the same even
// if the program had not restored it (on Windows the console outlives the
// program, and the check counts); and Wine's console reads the terminal only
// when a program asks for a key, so a key typed during the run cannot be
// discarded before the prompt (a Windows console queues keys as they are
// typed, and FlushConsoleInputBuffer discards them).
TEST(WindowsConsole, RunHoldsTheConsoleAndGivesItBack) {
  e2e::Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n"
      "  <simulate pace-ms=\"0\" hold-after=\"10\" hold-until=\"release\"/>\n"
      "</configuration>\n";
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"setup.xml", "2"});

  // The programs' own clean environment, not the tmux server's.
  std::string environment = CleanEnvironment(*run);
  std::string program = CommandLine(*run);
  std::string exe = QUILLON_EXE;
  std::string probe = environment + " " + Quoted(run->command[0]) + " " +
                      Quoted(exe.substr(0, exe.rfind('/')) + "/console-mode.exe");
  std::string directory = Quoted(run->directory);
  std::string statusFile = run->directory + "/status.txt";
  std::string script = "cd " + directory + " && " + probe + " > before.txt; " + environment + program +
                       "; echo $? > status.txt; " + probe + " > after.txt; sleep 60";
  // A tmux server of the test's own.
  std::string tmux = "tmux -f /dev/null -L quillon-" + std::to_string(getpid());
  ASSERT_EQ(std::system((tmux + " new-session -d -s quillon -x 100 -y 50 " + Quoted(script)).c_str()), 0);

  std::string trace = run->directory + "/trace.txt";
  bool held = WaitUntil([&] { return e2e::ReadFile(trace).find("hold") != std::string::npos; }, 60000);
  EXPECT_TRUE(held) << Capture(tmux);
  if (held) {
    e2e::WriteFile(run->directory + "/release", "");
  }
  bool prompted =
      WaitUntil([&] { return Capture(tmux).find("Press any key to exit...") != std::string::npos; }, 60000);
  EXPECT_TRUE(prompted) << Capture(tmux);
  if (prompted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(e2e::ReadFile(statusFile), "") << "still waiting for the key";
    ASSERT_EQ(std::system((tmux + " send-keys -t quillon k").c_str()), 0);
    EXPECT_TRUE(WaitUntil([&] { return !e2e::ReadFile(run->directory + "/after.txt").empty(); }, 30000));
    EXPECT_EQ(e2e::ReadFile(statusFile), "0\n");
  }

  long before = ModeIn(e2e::ReadFile(run->directory + "/before.txt"));
  long during = ModeIn(e2e::ReadFile(trace));
  long after = ModeIn(e2e::ReadFile(run->directory + "/after.txt"));
  ASSERT_GE(before, 0) << "no console under the test";
  // Line input and echo off for the run, everything else (QuickEdit and the
  // extended flag above all) as found.
  EXPECT_EQ(during, before & ~(ENABLE_LINE | ENABLE_ECHO)) << std::hex << before << " during " << during;
  EXPECT_EQ(after, before) << std::hex << before << " then " << after;
  EXPECT_EQ(std::system((tmux + " kill-server").c_str()), 0);
  e2e::CleanUpRun(*run);
}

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
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"setup.xml"});
  std::string environment = CleanEnvironment(*run);
  std::string program = CommandLine(*run);
  std::string script =
      "cd " + Quoted(run->directory) + " && " + environment + program + "; echo $? > status.txt; sleep 60";
  std::string tmux = "tmux -f /dev/null -L quillon-letters-" + std::to_string(getpid());
  ASSERT_EQ(std::system((tmux + " new-session -d -s quillon -x 100 -y 50 " + Quoted(script)).c_str()), 0);
  bool ended = WaitUntil([&] { return !e2e::ReadFile(run->directory + "/status.txt").empty(); }, 60000);
  std::string screen = Capture(tmux);
  EXPECT_EQ(std::system((tmux + " kill-server").c_str()), 0);
  EXPECT_TRUE(ended) << screen;
  EXPECT_NE(screen.find("Ger\xC3\xA4t \xE6\x89\xAB\xE6\x8F\x8F\xE5\x99\xA8 Return Code = 302"),
            std::string::npos)
      << screen;
  e2e::CleanUpRun(*run);
}

// The program started by launch-hidden.exe on a console nobody can see
// (CREATE_NO_WINDOW), the launcher waiting at most a minute for it. What it
// printed, then the launcher's line with the program's status.
e2e::Result RunHidden(const e2e::Scenario& setup, const std::vector<std::string>& arguments) {
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, arguments);
  std::string exe = QUILLON_EXE;
  std::string program = "Z:" + run->command[1];
  std::replace(program.begin(), program.end(), '/', '\\');
  std::vector<std::string> command = {run->command[0], exe.substr(0, exe.rfind('/')) + "/launch-hidden.exe",
                                      "60000", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  e2e::SetCommand(run.get(), command);
  return e2e::RunPrepared(run.get(), e2e::Output::Pipe);
}

std::string LaunchedStatus(const std::string& output) {
  size_t at = output.rfind("launch-hidden: status ");
  return at == std::string::npos ? "none" : output.substr(at + 22, output.find('\n', at) - at - 22);
}

struct HiddenCase {
  const char* name;
  friend void PrintTo(const HiddenCase& tested, std::ostream* out) { *out << tested.name; }
  std::string exitMode;
  int code;
};

class HiddenConsole : public ::testing::TestWithParam<HiddenCase> {};

// A key wait on a console nobody can see would never end: the prompt is
// printed and the program ends at once, as without any console.
TEST_P(HiddenConsole, KeyWaitEndsAtOnce) {
  e2e::Result result = RunHidden(e2e::Succeeding(GetParam().code), {"setup.xml", GetParam().exitMode});
  EXPECT_EQ(result.err, "") << "the program still waited for a key";
  std::string end = " Return Code = " + std::to_string(GetParam().code) + "\n" + golden::PROMPT;
  EXPECT_NE(result.out.find(end + "\nlaunch-hidden: status "), std::string::npos) << result.out;
  char status[16];
  std::snprintf(status, sizeof status, "0x%x", GetParam().code);
  EXPECT_EQ(LaunchedStatus(result.out), status);
}

INSTANTIATE_TEST_SUITE_P(Modes, HiddenConsole,
                         ::testing::Values(HiddenCase{"ModeTwo", "2", 0}, HiddenCase{"EmptyMode", "", 0},
                                           HiddenCase{"ModeOneAfterError", "1", 200}),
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
