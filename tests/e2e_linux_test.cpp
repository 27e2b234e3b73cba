// The built Linux program against the stand-in engine: what exists on
// Linux only (the dynamic loader's search, valgrind, a preloaded shim).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e_expect.h"
#include "tests/e2e_harness.h"
#include "tests/golden.h"

namespace {

using e2e::Scenario;
using e2e::WithConfiguration;
using golden::Bar;
using golden::HEADER;
using golden::Report;

// The dynamic loader's own default directories, in its order, as the
// loader itself lists them (`ld.so --help`, glibc 2.33 and later); empty
// when it does not say.
std::vector<std::string> SystemLibraryDirectories() {
  std::vector<std::string> directories;
  for (const char* loader :
       {"/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1", "/lib/ld-linux.so.2"}) {
    std::FILE* help =
        access(loader, X_OK) == 0 ? popen((std::string(loader) + " --help").c_str(), "r") : nullptr;
    if (help == nullptr) {
      continue;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, help) != nullptr) {
      std::string text(line);
      size_t mark = text.find(" (system search path)");
      if (mark != std::string::npos) {
        size_t start = text.find_first_not_of(' ');
        directories.push_back(text.substr(start, mark - start));
      }
    }
    pclose(help);
    break;
  }
  return directories;
}

// With no engine anywhere, the search looks in every directory it should,
// in order, down to the last of the loader's defaults (on Debian /usr/lib,
// after the multiarch and /lib ones): beside the program, each absolute
// LD_LIBRARY_PATH entry, then the loader's own list. What it looked for is
// read from the system calls it made, which strace writes to the run's
// standard error. (On a merged /usr, /lib and /usr/lib are one folder, so
// only this order shows that the last is not left out.)
TEST(EndToEnd, SearchLooksEverywhereInOrderDownToTheLoadersLastDirectory) {
  std::vector<std::string> system = SystemLibraryDirectories();
  if (system.empty() || access("/usr/bin/strace", X_OK) != 0) {
    GTEST_SKIP() << "no loader that lists its directories, or no strace";
  }
  Scenario setup = WithConfiguration(" ");
  setup.engine = e2e::EngineBuild::None;
  setup.environment.push_back("LD_LIBRARY_PATH=/opt/first:relative:/opt/second/");
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"setup.xml"});
  std::string program = run->command[0];
  std::vector<std::string> command = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=%%stat"};
  command.insert(command.end(), run->command.begin(), run->command.end());
  e2e::SetCommand(run.get(), command);
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  if (result.out.empty() && result.err.compare(0, 8, "strace: ") == 0) {
    GTEST_SKIP() << "strace cannot trace here: " << result.err;
  }
  e2e::ExpectEngineLoaded(result, false);

  std::vector<std::string> expected = {program.substr(0, program.rfind('/') + 1) + "Quennix.dll",
                                       "/opt/first/Quennix.dll", "/opt/second/Quennix.dll"};
  for (const std::string& directory : system) {
    expected.push_back(directory + "/Quennix.dll");
  }
  std::vector<std::string> looked;
  for (size_t at = result.err.find("Quennix.dll\""); at != std::string::npos;
       at = result.err.find("Quennix.dll\"", at + 1)) {
    size_t start = result.err.rfind('"', at) + 1;
    looked.push_back(result.err.substr(start, at + 11 - start));
  }
  // The first search; the report's own search for the message follows.
  looked.resize(std::min(looked.size(), expected.size()));
  EXPECT_EQ(looked, expected) << result.err;
}

// An engine's message of five units with no terminating zero, under
// valgrind: the report reads no unit the engine did not write (a buffer not cleared before the call would be
// read past the fifth unit, however zero the stack happens to be).
TEST(EndToEnd, UnterminatedShortMessageReadsNothingUnwritten) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "valgrind does not run a sanitizer build";
#endif
  if (access("/usr/bin/valgrind", X_OK) != 0) {
    GTEST_SKIP() << "needs valgrind";
  }
  Scenario setup = WithConfiguration(
      "<attempt result=\"failure\" code=\"302\"/>\n<message code=\"302\" text=\"ABCDE\" terminated=\"no\"/>");
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"setup.xml"});
  std::vector<std::string> command = {"/usr/bin/valgrind", "-q", "--error-exitcode=99"};
  command.insert(command.end(), run->command.begin(), run->command.end());
  SetCommand(run.get(), command);
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  EXPECT_EQ(result.out, HEADER + Bar(73) + Report("ABCDE", 302));
  EXPECT_EQ(result.status, e2e::ExpectedStatus(302)) << result.err;
}

// Without the output's writer thread (it could not start), every text is
// written before the call returns: all of it reaches a pipe, and a pipe
// whose reader has gone still never ends the run.
TEST(EndToEnd, WithoutTheWriterThreadNothingIsLostAndAClosedPipeEndsNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library preloaded ahead of the sanitizer's runtime";
#endif
  for (e2e::Output output : {e2e::Output::Pipe, e2e::Output::ClosedPipe}) {
    Scenario setup = e2e::Succeeding(7);
    setup.output = output;
    setup.environment.push_back(std::string("LD_PRELOAD=") + QUILLON_FAIL_FIRST_THREAD);
    e2e::Result result = e2e::RunProgram(setup, {"setup.xml"});
    EXPECT_EQ(result.status, 7) << "killed by SIGPIPE: 141";
    if (output == e2e::Output::Pipe) {
      EXPECT_EQ(result.out, HEADER + Bar(73) + Report("Unknown return code.", 7));
    }
  }
}

}  // namespace
