// The built Windows program under Wine against the stand-in engine: what
// exists on Windows only (PATH in Windows' forms, MAX_PATH, the engine's
// imports, handles and error modes, the 32-bit status, the x86 calling
// conventions).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/case_name.h"
#include "tests/e2e_expect.h"
#include "tests/e2e_harness.h"
#include "tests/golden.h"

namespace {

using e2e::EngineBuild;
using e2e::ExpectEngineLoaded;
using e2e::RunProgram;
using e2e::Scenario;
using e2e::WithConfiguration;

// 32-bit Windows: an engine whose ConfigFromXmlFile shows another calling
// convention than its GetReturnCodeMessage did at binding. Its first
// attempt returns with the program's stack intact; the operator is told,
// the attempt's result stands, and the engine is not called again, though
// the attempt failed and would be retried.
TEST(EndToEnd, EngineThatMixesCallingConventionsIsNotCalledAgain) {
  if (!e2e::TwoCallingConventions()) {
    GTEST_SKIP() << "one calling convention";
  }
  Scenario setup;
  setup.engine = EngineBuild::Mixed;
  e2e::Result result = RunProgram(setup, {e2e::ExamplesDirectory() + "/retry-then-succeed.xml"});
  EXPECT_EQ(result.out,
            golden::HEADER + golden::Bar(73) +
                "\nThe Quennix.dll library mixes calling conventions: no further attempt is made." +
                golden::Report("The scanner/imager did not answer in time.", 200));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.trace.find("ConfigFromXmlFile"), result.trace.rfind("ConfigFromXmlFile")) << result.trace;
}

// PATH entries as Windows writes them: a quoted folder is searched; one
// without its drive (which would depend on the current drive) and a
// relative one are not.
struct WindowsPathCase : NamedCase {
  std::string entry;
  bool found;
};

class WindowsPathEntry : public ::testing::TestWithParam<WindowsPathCase> {};

TEST_P(WindowsPathEntry, IsSearchedOnlyWhenAbsolute) {
  Scenario setup = WithConfiguration(" ");
  setup.engine = EngineBuild::None;
  setup.libraryEngine = EngineBuild::Full;
  setup.environment.push_back("WINEPATH=" + GetParam().entry);
  ExpectEngineLoaded(RunProgram(setup, {"setup.xml"}), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Entries, WindowsPathEntry,
                         ::testing::Values(WindowsPathCase{"Quoted", "\"{lib}\"", true},
                                           WindowsPathCase{"WithoutDrive", "{lib-without-drive}", false},
                                           WindowsPathCase{"Relative", "..\\lib", false}),
                         CaseName());

// An engine in the very last PATH entry, with no ";" after it, as a batch
// file's `set PATH=%PATH%;folder` leaves it, is found.
TEST(EndToEnd, EngineInTheLastPathEntryIsFound) {
  Scenario setup = WithConfiguration(" ");
  setup.engine = EngineBuild::None;
  setup.libraryEngine = EngineBuild::Full;
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {});
  e2e::WriteFile(run->directory + "/last.bat", "@set PATH=%PATH%;" + e2e::WindowsPath(run->top + "/lib") +
                                                   "\r\n@\"" + e2e::WindowsPath(run->command[1]) +
                                                   "\" setup.xml\r\n");
  SetCommand(run.get(), {run->command[0], "cmd", "/c", "last.bat"});
  ExpectEngineLoaded(e2e::RunPrepared(run.get(), e2e::Output::Pipe), true);
}

// The engine's own imports (here a small qdep.dll) come from the engine's
// folder, the program's or the system's (the documented rule), never from
// the current directory; with the import in none of them the engine does
// not load. The engine beside the program, or found in a PATH folder.
struct DependencyCase : NamedCase {
  bool engineInAPathFolder;
  e2e::Dependency where;
  bool loads;
};

class EngineDependency : public ::testing::TestWithParam<DependencyCase> {};

TEST_P(EngineDependency, ComesFromTheEnginesOrTheProgramsFolder) {
  Scenario setup = WithConfiguration(" ");
  if (GetParam().engineInAPathFolder) {
    setup.engine = EngineBuild::None;
    setup.libraryEngine = EngineBuild::WithDependency;
    setup.environment.push_back("WINEPATH={lib}");
  } else {
    setup.engine = EngineBuild::WithDependency;
  }
  setup.dependency = GetParam().where;
  ExpectEngineLoaded(RunProgram(setup, {"setup.xml"}), GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(
    Places, EngineDependency,
    ::testing::Values(
        DependencyCase{"BesideTheEngine", false, e2e::Dependency::BesideTheEngine, true},
        DependencyCase{"InTheWorkingDirectory", false, e2e::Dependency::InTheWorkingDirectory, false},
        DependencyCase{"PathEngineBesideIt", true, e2e::Dependency::InTheLibraryFolder, true},
        DependencyCase{"PathEngineBesideTheProgram", true, e2e::Dependency::BesideTheEngine, true},
        DependencyCase{"PathEngineNowhere", true, e2e::Dependency::Nowhere, false}),
    CaseName());

// What the engine loads by name once it runs (a plug-in, a runtime; here
// qdep.dll again) still comes from beside the program. (Microsoft documents
// that SetDllDirectoryW(L"") takes the current directory out of that search;
// Wine 8 keeps it there, so that half cannot be shown here.)
TEST(EndToEnd, EngineLoadsALibraryByNameFromBesideTheProgram) {
  Scenario setup;
  setup.files["setup.xml"] = e2e::Simulation("load-by-name=\"qdep.dll\"");
  setup.dependency = e2e::Dependency::BesideTheEngine;
  e2e::Result result = RunProgram(setup, {"setup.xml"});
  EXPECT_NE(result.trace.find("load-by-name qdep.dll loaded"), std::string::npos) << result.trace;
}

// A run with no engine beside the program, which the test gives one in a
// folder named on PATH.
std::unique_ptr<e2e::Prepared> PrepareWithoutEngine() {
  Scenario setup = WithConfiguration(" ");
  setup.engine = EngineBuild::None;
  return e2e::PrepareRun(setup, {"setup.xml"});
}

// An engine in a PATH folder whose full path is just under, exactly at and
// just over Windows' classic MAX_PATH of 260 characters: each loads, those
// of 260 and more through their extended form ("\\\\?\\").
class EnginePathLength : public ::testing::TestWithParam<int> {};

TEST_P(EnginePathLength, LoadsFromAPathFolder) {
  std::unique_ptr<e2e::Prepared> run = PrepareWithoutEngine();
  // The folder as the program sees it through drive Z:, padded so that
  // folder, separator and "Quennix.dll" make the length wanted.
  std::string lib = run->top + "/lib/";
  std::string padding(static_cast<size_t>(GetParam()) - e2e::WindowsPath(lib).size() - 1 - 11, 'p');
  e2e::WriteFile(lib + padding + "/Quennix.dll", e2e::ReadFile(QUILLON_ENGINE));
  std::string folder = e2e::WindowsPath(lib + padding);
  ASSERT_EQ(folder.size() + 1 + 11, static_cast<size_t>(GetParam()));
  e2e::AddToEnvironment(run.get(), "WINEPATH=" + folder);
  ExpectEngineLoaded(e2e::RunPrepared(run.get(), e2e::Output::Pipe), true);
}

INSTANTIATE_TEST_SUITE_P(Characters, EnginePathLength, ::testing::Values(259, 260, 261));

// A PATH entry over MAX_PATH written as a shorter one may be: with a "."
// or ".." segment, a doubled separator, or a trailing dot. (A trailing
// space keeps even a short entry from loading, under Wine at least.) Each
// loads, as the same entry loads when it is shorter: the extended form
// ("\\\\?\\") turns the system's normalisation off, so the entry is
// normalised first.
struct LongEntryCase : NamedCase {
  const char* before;  // between the library folder and the long folder
  const char* after;   // after the long folder
};

class LongPathEntry : public ::testing::TestWithParam<LongEntryCase> {};

TEST_P(LongPathEntry, LoadsAsAShorterOneWould) {
  std::unique_ptr<e2e::Prepared> run = PrepareWithoutEngine();
  std::string lib = run->top + "/lib";
  std::string padding(280 - e2e::WindowsPath(lib).size(), 'p');
  e2e::WriteFile(lib + "/" + padding + "/Quennix.dll", e2e::ReadFile(QUILLON_ENGINE));
  e2e::WriteFile(lib + "/sub/keep", "");
  std::string entry = e2e::WindowsPath(lib) + GetParam().before + padding + GetParam().after;
  e2e::AddToEnvironment(run.get(), "WINEPATH=" + entry);
  ExpectEngineLoaded(e2e::RunPrepared(run.get(), e2e::Output::Pipe), true);
}

INSTANTIATE_TEST_SUITE_P(Entries, LongPathEntry,
                         ::testing::Values(LongEntryCase{"Dot", "\\.\\", ""},
                                           LongEntryCase{"DotDot", "\\sub\\..\\", ""},
                                           LongEntryCase{"DoubledSeparator", "\\\\", ""},
                                           LongEntryCase{"TrailingDot", "\\", "."}),
                         CaseName());

// A bar completed in one go (73 pauses) leaves no handle open
// behind it, and no system dialog can wait for a click (critical-error and
// open-file boxes are off for the whole process).
TEST(EndToEnd, WindowsRunLeavesNoHandleAndNoDialog) {
  Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n"
      "  <simulate pace-ms=\"0\" trace-process=\"yes\">\n"
      "    <progress total=\"-1\" values=\"-1\"/>\n"
      "  </simulate>\n"
      "</configuration>\n";
  e2e::Result result = RunProgram(setup, {"setup.xml"});
  EXPECT_EQ(result.out, golden::HEADER + golden::Bar(73) + golden::Report(golden::SUCCESS, 0));
  // The process's state around the bar: the handle count (0 where Wine
  // does not keep it), the slot the next handle takes, the error mode.
  struct State {
    unsigned long handles = 0;
    unsigned long long nextHandle = 0;
    unsigned int mode = 0;
  };
  auto state = [&](const std::string& when) {
    State read;
    size_t at = result.trace.find("process " + when + " ");
    if (at == std::string::npos || std::sscanf(result.trace.c_str() + at + 9 + when.size(),
                                               "handles=%lu next-handle=%llx error-mode=0x%x", &read.handles,
                                               &read.nextHandle, &read.mode) != 3) {
      ADD_FAILURE() << "no state " << when << " in\n" << result.trace;
    }
    return read;
  };
  State before = state("before");
  State after = state("after");
  // A handle left open by each of the 73 pauses would take 73 slots (of 4);
  // a handle opened once by the system during the bar takes one.
  EXPECT_LE(after.handles, before.handles + 4) << result.trace;
  EXPECT_LE(after.nextHandle, before.nextHandle + 4 * 4) << result.trace;
  unsigned int mode = before.mode;
  EXPECT_EQ(mode & 0x8001u, 0x8001u) << "SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX";
}

// Windows keeps the whole 32-bit status, but Wine hands a Linux parent only
// its low 8 bits: a batch file reads it inside Wine.
class FullExitCode : public ::testing::TestWithParam<int> {};

TEST_P(FullExitCode, ReachesAWindowsParentWhole) {
  int code = GetParam();
  Scenario setup = e2e::Succeeding(code);
  setup.files["status.bat"] = "@quillon-config.exe setup.xml 0 > NUL\r\n@echo status=%ERRORLEVEL%\r\n";
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {});
  SetCommand(run.get(), {run->command[0], "cmd", "/c", "status.bat"});
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  EXPECT_NE(result.out.find("status=" + std::to_string(code) + "\r\n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Codes, FullExitCode, ::testing::Values(70000, -70000, 316, -1, 256));

}  // namespace
