// The main line: banner, argument check, worker, final report, exit status.
#include <gtest/gtest.h>

#include "tests/fake_platform.h"
#include "tests/golden.h"

namespace {

using golden::HEADER;

using ConsoleDriver = fake::Fixture;

// Both an argv holding only the program's name and an empty argv take the no-path route: the
// request is printed, then a 1500 ms pause and exit -1.
TEST_F(ConsoleDriver, WithoutPathAsksForOneAndExitsMinusOne) {
  for (auto arguments : {std::vector<std::string>{"quillon-config"}, std::vector<std::string>{}}) {
    fake::Run run = fake::RunProgram(arguments);
    EXPECT_EQ(run.transcript, golden::NO_PATH + "{sleep 1500}{exit -1}");
    EXPECT_EQ(run.status, -1);
  }
}

// One attempt succeeding with code 0 gives a transcript with the thread, the load, the
// configuration, one '*', the join, and then a single report line before the pause and exit.
TEST_F(ConsoleDriver, SuccessfulRunReportsOnceAndExitsWithTheCode) {
  fake::engine.attempts = {{true, 0, {{730, 730}}}};
  fake::Run run = fake::RunProgram({"quillon-config", "setup.xml"});
  EXPECT_EQ(run.transcript, HEADER +
                                "{thread}{load Quennix.dll}{config}*{joined}"
                                "\nMessage 0. Return Code = 0\n{sleep 1500}{exit 0}");
}

TEST_F(ConsoleDriver, ExitStatusIsTheEnginesCode) {
  // The codes include zero, values above 255, a negative and INT32_MIN; each must come back as the
  // status unchanged, not cut to a byte.
  for (int32_t code : {0, 1, 99, 200, 316, -5, 256, INT32_MIN}) {
    fake::engine.attempts = {{true, code, {}}};
    fake::Run run = fake::RunProgram({"quillon-config", "setup.xml"});
    EXPECT_EQ(run.status, code);
    EXPECT_NE(run.transcript.find(" Return Code = " + std::to_string(code) + "\n{sleep 1500}{exit"),
              std::string::npos)
        << run.transcript;
  }
}

// The console belongs to the run from the warning box to the exit, and is
// given back on every path that took it; the prompt waits for a key typed
// after it appeared.
TEST_F(ConsoleDriver, ConsoleIsHeldFromTheWarningBoxToTheExit) {
  // A run without a path never takes the console, so no console event is recorded.
  fake::Run noPath = fake::RunProgram({"quillon-config"});
  EXPECT_TRUE(fake::consoleEvents.empty());

  fake::engine.attempts = {{true, 150, {}}};
  // With exit mode 2 the prompt appears: the console is held just after the banner, discarded
  // where the prompt begins, and released just before the ten characters of "{exit 150}".
  fake::Run run = fake::RunProgram({"quillon-config", "setup.xml", "2"});
  size_t prompt = run.transcript.rfind(golden::PROMPT);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(fake::consoleEvents,
            (std::vector<std::string>{"hold at " + std::to_string(golden::BANNER.size()),
                                      "discard at " + std::to_string(prompt),
                                      "release at " + std::to_string(run.transcript.size() - 10)}));
  EXPECT_EQ(run.transcript.substr(run.transcript.size() - 10), "{exit 150}");

  // When the thread cannot start there is no prompt and so no discard, only hold and release, the
  // release just before the nine characters of "{exit -1}".
  fake::threadStartFails = true;
  fake::Run failed = fake::RunProgram({"quillon-config", "setup.xml"});
  EXPECT_EQ(fake::consoleEvents,
            (std::vector<std::string>{"hold at " + std::to_string(golden::BANNER.size()),
                                      "release at " + std::to_string(failed.transcript.size() - 9)}));
}

TEST_F(ConsoleDriver, ThreadThatCannotStartEndsWithMinusOne) {
  fake::threadStartFails = true;
  fake::Run run = fake::RunProgram({"quillon-config", "setup.xml"});
  EXPECT_EQ(run.transcript,
            HEADER + "{thread failed}Error: could not create the config thread.{sleep 1500}{exit -1}");
}

// Words after the third argument change nothing: transcript and status match the plain run's.
TEST_F(ConsoleDriver, ArgumentsAfterTheExitModeHaveNoEffect) {
  fake::Run plain = fake::RunProgram({"quillon-config", "setup.xml", "0"});
  fake::Run extra = fake::RunProgram({"quillon-config", "setup.xml", "0", "2", "--verbose"});
  EXPECT_EQ(extra.transcript, plain.transcript);
  EXPECT_EQ(extra.status, plain.status);
}

// An empty path counts as given: it reaches the worker as an empty string, and the run ends with
// status 0.
TEST_F(ConsoleDriver, EmptyPathIsPassedOnLikeAnyOther) {
  fake::Run run = fake::RunProgram({"quillon-config", ""});
  ASSERT_EQ(fake::receivedPaths.size(), 1u);
  EXPECT_EQ(fake::receivedPaths[0], u"");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
