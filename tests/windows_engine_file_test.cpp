// --version on Windows: where each DLL the engine imports would come from,
// a cut-short engine's reason in words, and the system folder a 32-bit
// build really reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/case_name.h"
#include "tests/e2e_harness.h"

namespace {

using e2e::EngineBuild;
using e2e::Scenario;

// The engine that imports qdep.dll, beside the program, with qdep.dll where
// the case puts it.
struct ImportCase : NamedCase {
  e2e::Dependency dependency;
  bool found;
};

class EngineImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(EngineImport, IsNamedWithWhereARunFindsIt) {
  Scenario setup;
  setup.engine = EngineBuild::WithDependency;
  setup.dependency = GetParam().dependency;
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"--version"});
  std::string beside = run->programDirectory;
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  if (GetParam().found) {
    EXPECT_NE(result.out.find("\n  Imports qdep.dll: " + beside + "qdep.dll\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nA run would use this engine.\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0);
  } else {
    EXPECT_NE(result.out.find("\n  Imports qdep.dll: found nowhere a run looks\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nA run would not load it: qdep.dll, which it imports, is found nowhere a run "
                              "looks.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.status, 255);
  }
  // The system's own imports are named with the folder that holds them.
  EXPECT_NE(result.out.find("\n  Imports KERNEL32.dll: C:\\windows\\"), std::string::npos) << result.out;
  EXPECT_EQ(result.trace, "") << "the engine's code ran";
}

INSTANTIATE_TEST_SUITE_P(Places, EngineImport,
                         ::testing::Values(ImportCase{"BesideIt", e2e::Dependency::BesideTheEngine, true},
                                           // The working directory is never searched.
                                           ImportCase{"InTheWorkingDirectory",
                                                      e2e::Dependency::InTheWorkingDirectory, false},
                                           ImportCase{"Nowhere", e2e::Dependency::Nowhere, false}),
                         CaseName());

// A copy cut short is named in words, with no placeholder of the system's
// message left unfilled; a run does not hand it to the loader.
TEST(WindowsEngineFile, CutShortIsNamedInWords) {
  Scenario setup;
  setup.engine = EngineBuild::None;
  setup.files["setup.xml"] = e2e::Configuration(" ");
  for (const char* argument : {"--version", "setup.xml"}) {
    std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {argument});
    std::string engine = e2e::ReadFile(e2e::EngineBuildFile(EngineBuild::Full));
    e2e::WriteFile(run->directory + "/Quennix.dll", engine.substr(0, 5000));
    e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
    if (std::string(argument) == "--version") {
      EXPECT_NE(
          result.out.find("\nA run would not load it: it is cut short: a part the loader maps ends at byte "),
          std::string::npos)
          << result.out;
      EXPECT_NE(result.out.find(", and the file has 5000.\n"), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("%1"), std::string::npos) << result.out;
    } else {
      EXPECT_NE(result.out.find("Could not load the Quennix.dll library.\n"), std::string::npos)
          << result.out;
    }
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.trace, "");
  }
}

// The system folder in the search, as the build's own loader sees it: the
// 32-bit build on 64-bit Windows reads SysWOW64.
TEST(WindowsEngineFile, SearchNamesTheSystemFolderThatIsRead) {
  std::string folder = e2e::TwoCallingConventions() ? "syswow64" : "system32";
  Scenario none;
  none.engine = EngineBuild::None;
  e2e::Result searched = e2e::RunProgram(none, {"--version"});
  EXPECT_NE(searched.out.find("\n  C:\\windows\\" + folder + "\\Quennix.dll: missing\n"), std::string::npos)
      << searched.out;
  e2e::Result result = e2e::RunProgram(Scenario(), {"--version"});
  EXPECT_NE(result.out.find("\n  Imports KERNEL32.dll: C:\\windows\\" + folder + "\\KERNEL32.dll\n"),
            std::string::npos)
      << result.out;
}

}  // namespace

namespace {

// An engine that everyone may change gets a warning from --version (Wine
// shows a file's Unix mode as its access list); a run is unchanged.
TEST(WindowsEngineFile, EngineEveryoneMayChangeIsWarnedOf) {
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(Scenario(), {"--version"});
  ASSERT_EQ(chmod((run->directory + "/Quennix.dll").c_str(), 0666), 0);
  std::string engine = run->programDirectory + "Quennix.dll";
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  EXPECT_NE(result.out.find("\nWarning: the engine may be changed by Everyone: " + engine + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nA run would use this engine.\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.status, 0);
}

}  // namespace
