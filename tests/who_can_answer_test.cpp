// Who can answer a key wait, for every kind of console the rule knows,
// including those Wine cannot show (session 0, a hidden window station,
// PowerShell ISE's console, the 1809 handle that is no window, ConPTY).
#include "console/who_can_answer.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

namespace {

ConsoleFacts Window(ConsoleWindowKind kind, bool visible) {
  ConsoleFacts facts;
  facts.hasWindow = true;
  facts.kind = kind;
  facts.windowVisible = visible;
  return facts;
}

struct ConsoleCase : NamedCase {
  ConsoleFacts facts;
  bool answers;
};

class WhoCanAnswer : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(WhoCanAnswer, AtTheConsole) {
  EXPECT_EQ(SomeoneCanAnswerConsole(GetParam().facts), GetParam().answers);
}

ConsoleFacts With(ConsoleFacts facts, void (*change)(ConsoleFacts*)) {
  change(&facts);
  return facts;
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, WhoCanAnswer,
    ::testing::Values(
        // CREATE_NO_WINDOW, DETACHED_PROCESS, and 1809's handle that is no window.
        ConsoleCase{"NoWindow", ConsoleFacts(), false},
        // Shown or minimized (start /min: the operator restores it from the
        // taskbar); a minimized window counts as visible.
        ConsoleCase{"ShownClassicWindow", Window(ConsoleWindowKind::CLASSIC, true), true},
        // Started hidden by a launcher or fleet agent; PowerShell ISE's console.
        ConsoleCase{"HiddenClassicWindow", Window(ConsoleWindowKind::CLASSIC, false), false},
        // Windows Terminal, VS Code: a hidden stand-in window by design.
        ConsoleCase{"PseudoConsole", Window(ConsoleWindowKind::PSEUDO, false), true},
        ConsoleCase{"Session0",
                    With(Window(ConsoleWindowKind::CLASSIC, true), [](ConsoleFacts* f) { f->session = 0; }),
                    false},
        ConsoleCase{
            "HiddenWindowStation",
            With(Window(ConsoleWindowKind::PSEUDO, true), [](ConsoleFacts* f) { f->stationVisible = false; }),
            false},
        // Under Wine, the console of a Unix terminal, inherited from a shell.
        ConsoleCase{"HiddenOtherInherited", Window(ConsoleWindowKind::OTHER, false), true},
        ConsoleCase{"HiddenOtherOfOurOwnStartedHidden",
                    With(Window(ConsoleWindowKind::OTHER, false),
                         [](ConsoleFacts* f) {
                           f->startedHidden = true;
                           f->consoleIsOurOwn = true;
                         }),
                    false},
        ConsoleCase{
            "HiddenOtherInheritedStartedHidden",
            With(Window(ConsoleWindowKind::OTHER, false), [](ConsoleFacts* f) { f->startedHidden = true; }),
            true}),
    CaseName());

TEST(WhoCanAnswer, AtATerminalOnlyItsForegroundGroup) {
  EXPECT_TRUE(SomeoneCanAnswerTerminal(true, true));
  EXPECT_FALSE(SomeoneCanAnswerTerminal(true, false)) << "a background job";
  EXPECT_FALSE(SomeoneCanAnswerTerminal(false, false)) << "no terminal: a scheduled job";
}

}  // namespace
