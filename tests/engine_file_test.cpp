// Engine files as fleets deliver them (Linux): cut short, damaged, not a
// file at all. None crashes or hangs a run or --version, none is handed to
// the loader, and no engine further down the search takes its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/case_name.h"
#include "tests/e2e_expect.h"
#include "tests/e2e_harness.h"

namespace {

using e2e::EngineBuild;
using e2e::Scenario;

// Makes the file `path` (Quennix.dll beside the program) from the working
// stand-in engine's bytes.
using Maker = std::function<void(const std::string& path, const std::string& engine)>;

Maker CutAt(size_t size) {
  return [size](const std::string& path, const std::string& engine) {
    e2e::WriteFile(path, engine.substr(0, size));
  };
}

// The engine with the bytes at `offset` replaced.
Maker Patched(size_t offset, const std::string& bytes) {
  return [offset, bytes](const std::string& path, const std::string& engine) {
    std::string damaged = engine;
    damaged.replace(offset, bytes.size(), bytes);
    e2e::WriteFile(path, damaged);
  };
}

Maker LinkTo(const std::string& target) {
  return [target](const std::string& path, const std::string&) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  };
}

void Fifo(const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }

// A link to itself, through a second one.
void LinkLoop(const std::string& path, const std::string&) {
  std::string other = path.substr(0, path.rfind('/') + 1) + "other.dll";
  ASSERT_EQ(symlink(other.c_str(), path.c_str()), 0);
  ASSERT_EQ(symlink(path.c_str(), other.c_str()), 0);
}

// A gigabyte of nothing: no library, and more than the run may hold.
void LargeSparse(const std::string& path, const std::string&) {
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(ftruncate(file, off_t{1} << 30), 0);
  close(file);
}

struct EngineFileCase : NamedCase {
  Maker make;
  std::string verdict;  // the end of --version's answer
};

class BrokenEngineFile : public ::testing::TestWithParam<EngineFileCase> {
 protected:
  // A run, or --version, beside the broken file, with a working engine in
  // the library folder further down the search that must never be taken.
  e2e::Result Run(const std::vector<std::string>& arguments) {
    Scenario setup;
    setup.engine = EngineBuild::None;
    setup.libraryEngine = EngineBuild::Full;
    setup.environment = {"LD_LIBRARY_PATH={lib}"};
    setup.files["setup.xml"] = e2e::Configuration(" ");
    // At most 512 MiB of address space: a file read whole would not fit.
    // (A sanitizer's shadow memory needs far more.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    setup.shell = "ulimit -v 524288; exec \"$0\" \"$@\"";
#endif
    std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, arguments);
    GetParam().make(run->programDirectory + "Quennix.dll",
                    e2e::ReadFile(e2e::EngineBuildFile(EngineBuild::Full)));
    return e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  }
};

TEST_P(BrokenEngineFile, IsTheEngineThatCouldNotBeLoaded) {
  e2e::Result result = Run({"setup.xml"});
  e2e::ExpectEngineLoaded(result, false);
  EXPECT_EQ(result.trace, "") << "an engine was loaded";
}

TEST_P(BrokenEngineFile, IsNamedByVersionWithTheReason) {
  e2e::Result result = Run({"--version"});
  const std::string& verdict = GetParam().verdict;
  ASSERT_GE(result.out.size(), verdict.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - verdict.size()), verdict) << result.out;
  EXPECT_NE(result.out.find("Quennix.dll: found\nEngine: " + result.programDirectory + "Quennix.dll\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.trace, "") << "the engine's code ran";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenEngineFile,
    ::testing::Values(
        EngineFileCase{"CutAt1000", CutAt(1000), ", and the file has 1000.\n"},
        EngineFileCase{"CutAt10000", CutAt(10000), ", and the file has 10000.\n"},
        EngineFileCase{"CutAt100000", CutAt(100000), ", and the file has 100000.\n"},
        EngineFileCase{"CutInItsHeader", CutAt(40),
                       "A run would not load it: it is cut short: its header needs 64 bytes.\n"},
        // e_phoff far past the end.
        EngineFileCase{
            "ProgramHeadersPastTheEnd", Patched(32, std::string("\xff\xff\xff\x7f", 4)),
            "A run would not load it: it is cut short: its program header table ends past the end of "
            "the file.\n"},
        // e_type: an executable, not a shared object.
        EngineFileCase{"NoSharedObject", Patched(16, std::string("\x02", 1)),
                       "A run would not load it: it is no shared library (ELF type 2).\n"},
        EngineFileCase{"Pipe", Fifo, "A run would not load it: it is a pipe.\n"},
        EngineFileCase{"LinkToADevice", LinkTo("/dev/zero"), "A run would not load it: it is a device.\n"},
        EngineFileCase{"DanglingLink", LinkTo("/nowhere/Quennix.dll"),
                       "A run would not load it: it is a link that leads nowhere.\n"},
        EngineFileCase{
            "LinkLoop", LinkLoop,
            "A run would not load it: it is a loop of links, or a chain of links too long to follow.\n"},
        EngineFileCase{"LargeSparseFile", LargeSparse, "A run would not load it: it is no library.\n"}),
    CaseName());

// What an engine prints through the C library reaches a pipe and a file,
// after the program's own text, as it does on Windows when the process ends.
struct PrintCase : NamedCase {
  std::string shell;  // how the program's output is taken
};

class EnginePrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(EnginePrint, ReachesTheOutputAtTheEnd) {
  Scenario setup;
  setup.files["setup.xml"] = e2e::Simulation("print=\"engine diagnostics\"");
  setup.shell = GetParam().shell;
  e2e::Result result = e2e::RunProgram(setup, {"setup.xml"});
  const std::string end = "Return Code = 0\nengine diagnostics\n";
  ASSERT_GE(result.out.size(), end.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end) << result.out;
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, EnginePrint,
                         ::testing::Values(PrintCase{"Pipe", ""},
                                           PrintCase{"File",
                                                     "\"$0\" \"$@\" > out.txt; status=$?; cat out.txt; "
                                                     "exit $status"}),
                         CaseName());

// The worker's stack does not follow the shell's limit: a legal, 64-deep
// configuration runs under `ulimit -s 16`.
TEST(EngineStack, IsTheSameWhateverTheShellsLimit) {
  std::string nested;
  for (int level = 0; level < 62; ++level) {
    nested = "<group>" + nested + "</group>";
  }
  Scenario setup;
  setup.files["setup.xml"] = "<configuration device=\"Quillon 3\">" + nested + "</configuration>\n";
  setup.shell = "ulimit -s 16; exec \"$0\" \"$@\"";
  e2e::Result result = e2e::RunProgram(setup, {"setup.xml"});
  e2e::ExpectEngineLoaded(result, true);
}

// An engine, or its folder, that someone else may replace gets a warning
// from --version; a run is unchanged.
TEST(EngineOwnership, OthersWhoMayChangeItAreNamed) {
  Scenario setup;
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"--version"});
  std::string engine = run->programDirectory + "Quennix.dll";
  ASSERT_EQ(chmod(engine.c_str(), 0666), 0);
  ASSERT_EQ(chmod(run->directory.c_str(), 0775), 0);
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  EXPECT_NE(result.out.find("\nWarning: the engine may be changed by everyone: " + engine + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nWarning: the engine's folder may be changed by group "), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nA run would use this engine.\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.status, 0);
}

TEST(EngineOwnership, NoWarningWhenOnlyItsOwnerMayChangeIt) {
  e2e::Result result = e2e::RunProgram(Scenario(), {"--version"});
  EXPECT_EQ(result.out.find("Warning:"), std::string::npos) << result.out;
}

// A file or a pipe gets the engine's message byte for byte, control
// characters included: scripts read exactly what the engine said.
TEST(EngineMessage, ReachesAPipeByteForByte) {
  Scenario setup;
  setup.files["setup.xml"] =
      "<configuration device=\"Quillon 3\">\n  <setting name=\"x\x1b[2J\bok\" "
      "value=\"1\"/>\n</configuration>\n";
  e2e::Result result = e2e::RunProgram(setup, {"setup.xml", "0"});
  EXPECT_NE(result.out.find("Unknown setting \"x\x1b[2J\bok\". Return Code = 203\n"), std::string::npos)
      << result.out;
}

// A folder of the search that cannot be searched stops the search: whether
// it holds the engine cannot be known, and no engine further down may take
// its place. Root searches every folder, so the program runs as nobody.
TEST(EngineSearch, StopsAtAFolderItCannotSearch) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "running the program as another user needs root";
  }
  Scenario setup;
  setup.engine = EngineBuild::None;
  setup.libraryEngine = EngineBuild::Full;
  setup.environment = {"LD_LIBRARY_PATH={lib}"};
  setup.shell = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"";
  std::unique_ptr<e2e::Prepared> run = e2e::PrepareRun(setup, {"--version"});
  std::string top = run->directory.substr(0, run->directory.rfind('/'));
  for (const std::string& open : {top, top + "/bin", run->directory}) {
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod((top + "/lib").c_str(), 0700), 0);
  e2e::Result result = e2e::RunPrepared(run.get(), e2e::Output::Pipe);
  std::string stop = top + "/lib/Quennix.dll: the folder cannot be searched, so the search stops here\n";
  EXPECT_NE(result.out.find(stop), std::string::npos) << result.out;
  const std::string end = stop + "A run would not load it: whether an engine is there cannot be known.\n";
  ASSERT_GE(result.out.size(), end.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end) << "the search went on";
  EXPECT_EQ(result.status, 255);
}

}  // namespace
