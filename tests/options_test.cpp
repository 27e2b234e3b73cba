// --help and --version, asked as the only argument: answered with no banner
// and no run. Any other use of those words keeps its meaning.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/e2e_expect.h"
#include "tests/e2e_harness.h"

namespace {

using e2e::EngineBuild;
using e2e::Scenario;

const std::string USAGE_START = "Usage: quillon-config XML-PATH [EXIT-MODE]\n";

// What this program is built for, as --version names it: the 32-bit build
// is the Windows one with two calling conventions.
std::string ProgramBuiltFor() {
  if (!e2e::TargetIsWindows()) {
    return "Linux x86-64";
  }
  return e2e::TwoCallingConventions() ? "Windows x86" : "Windows x86-64";
}

// The other Windows build's engine.
std::string OtherBuiltFor() { return e2e::TwoCallingConventions() ? "Windows x86-64" : "Windows x86"; }

std::string Sha256Sum(const std::string& file) {
  std::string command = "sha256sum '" + file + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  char digest[65] = {};
  if (pipe == nullptr || std::fread(digest, 1, 64, pipe) != 64) {
    ADD_FAILURE() << "sha256sum " << file;
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  return digest;
}

std::string SizeOf(const std::string& file) { return std::to_string(e2e::ReadFile(file).size()); }

const std::string FIRST_LINE = "quillon-config 2.0.0.0 (";
// The stand-in's version record (Windows only).
const std::string FILE_VERSION = "  File version: 3.1.4.15\n";

// The part of --version about an engine file beside the program.
std::string EngineLines(const e2e::Result& result, EngineBuild build, const std::string& builtFor) {
  std::string file = e2e::EngineBuildFile(build);
  return "Quennix.dll is looked for in this order:\n  " + result.programDirectory +
         "Quennix.dll: found\nEngine: " + result.programDirectory + "Quennix.dll\n  Built for: " + builtFor +
         "\n" + (e2e::TargetIsWindows() ? FILE_VERSION : "") + "  Size: " + SizeOf(file) +
         " bytes\n  SHA-256: " + Sha256Sum(file) + "\n";
}

// Where the stand-in's imports come from, on Windows: the system folder the
// build reads.
std::string ImportLines() {
  if (!e2e::TargetIsWindows()) {
    return std::string();
  }
  std::string folder =
      std::string("C:\\windows\\") + (e2e::TwoCallingConventions() ? "syswow64" : "system32");
  std::string lines;
  for (const char* name : {"ADVAPI32.dll", "KERNEL32.dll", "msvcrt.dll", "SHLWAPI.dll"}) {
    lines += std::string("  Imports ") + name + ": " + folder + "\\" + name + "\n";
  }
  return lines;
}

e2e::Result RunVersion(EngineBuild beside) {
  Scenario setup;
  setup.engine = beside;
  return RunProgram(setup, {"--version"});
}

TEST(Version, NamesTheEngineBesideTheProgramAndCallsNone) {
  e2e::Result result = RunVersion(EngineBuild::Full);
  EXPECT_EQ(result.out, FIRST_LINE + ProgramBuiltFor() + ")\n" +
                            EngineLines(result, EngineBuild::Full, ProgramBuiltFor()) + ImportLines() +
                            "  ConfigFromXmlFile: present\n"
                            "  GetReturnCodeMessage: present\n"
                            "A run would use this engine.\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.trace, "") << "the engine was called";
}

TEST(Version, WithoutTheMessageEntryPointNoRunWouldBindIt) {
  e2e::Result result = RunVersion(EngineBuild::NoMessage);
  EXPECT_EQ(result.out, FIRST_LINE + ProgramBuiltFor() + ")\n" +
                            EngineLines(result, EngineBuild::NoMessage, ProgramBuiltFor()) + ImportLines() +
                            "  ConfigFromXmlFile: present\n"
                            "  GetReturnCodeMessage: missing\n"
                            "A run would not load it: an entry point is missing.\n");
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.trace, "");
}

TEST(Version, NamesAnEngineOfTheOtherArchitectureAsSuch) {
  if (!e2e::TargetIsWindows()) {
    GTEST_SKIP() << "one Linux build";
  }
  e2e::Result result = RunVersion(EngineBuild::OtherArchitecture);
  EXPECT_EQ(result.out, FIRST_LINE + ProgramBuiltFor() + ")\n" +
                            EngineLines(result, EngineBuild::OtherArchitecture, OtherBuiltFor()) +
                            "A run would not load it: it is built for " + OtherBuiltFor() +
                            ", and this program for " + ProgramBuiltFor() + ".\n");
  EXPECT_EQ(result.status, 255);
}

TEST(Version, CallsADamagedFileNoLibrary) {
  e2e::Result result = RunVersion(EngineBuild::Damaged);
  EXPECT_EQ(result.out, FIRST_LINE + ProgramBuiltFor() + ")\n" +
                            "Quennix.dll is looked for in this order:\n  " + result.programDirectory +
                            "Quennix.dll: found\nEngine: " + result.programDirectory +
                            "Quennix.dll\n  Built for: unknown, no library\n  Size: 25 bytes\n"
                            "  SHA-256: 6a6cf7aa0c1a568e1ab029ec39a1311646abcf47004d773eb76a72e5edce92eb\n"
                            "A run would not load it: it is no library.\n");
  EXPECT_EQ(result.status, 255);
}

// Every place looked at, in order, each with what is there; a relative
// search-path entry is named as never searched.
TEST(Version, WithoutAnEngineListsEachPlaceSearched) {
  Scenario setup;
  setup.engine = EngineBuild::Folder;
  setup.libraryEngine = EngineBuild::None;
  setup.environment.push_back(std::string(e2e::TargetIsWindows() ? "WINEPATH=" : "LD_LIBRARY_PATH=") +
                              "relative-folder" + (e2e::TargetIsWindows() ? ";" : ":") + "{lib}");
  e2e::Result result = RunProgram(setup, {"--version"});
  std::string separator = e2e::TargetIsWindows() ? "\\" : "/";
  std::string expectedStart = FIRST_LINE + ProgramBuiltFor() + ")\n" +
                              "Quennix.dll is looked for in this order:\n  " + result.programDirectory +
                              "Quennix.dll: a folder, passed over\n";
  EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart) << result.out;
  EXPECT_NE(result.out.find("\n  relative-folder: not a full path, never searched\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(separator + "lib" + separator + "Quennix.dll: missing\n"), std::string::npos)
      << result.out;
  std::string end = "Quennix.dll: missing\nNo file of that name: a run would find no engine.\n";
  ASSERT_GE(result.out.size(), end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end) << result.out;
  EXPECT_EQ(result.status, 255);
}

// --help, and on Windows /?, as the only argument.
struct HelpCase : NamedCase {
  const char* argument;
  bool windowsOnly;
};

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, ShowsTheUsageAndExitsZero) {
  if (GetParam().windowsOnly && !e2e::TargetIsWindows()) {
    GTEST_SKIP() << "a path on Linux";
  }
  e2e::Result result = RunProgram(Scenario(), {GetParam().argument});
  EXPECT_EQ(result.out.substr(0, USAGE_START.size()), USAGE_START) << result.out;
  EXPECT_NE(result.out.find("\n  0xC000013A  Windows: Ctrl+C"), std::string::npos);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.trace, "");
}

INSTANTIATE_TEST_SUITE_P(Requests, Help,
                         ::testing::Values(HelpCase{"DoubleDashHelp", "--help", false},
                                           HelpCase{"DashH", "-h", false},
                                           HelpCase{"SlashQuestionMark", "/?", true},
                                           HelpCase{"DashQuestionMark", "-?", true}),
                         CaseName());

// The words keep their meaning as paths: a file named --help reached as
// ./--help, or --version beside an exit mode, is a configuration.
struct PathCase : NamedCase {
  std::vector<std::string> arguments;
  const char* file;
};

class StillAPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(StillAPath, IsConfigured) {
  Scenario setup;
  setup.files[GetParam().file] = e2e::Configuration(" ");
  e2e::Result result = RunProgram(setup, GetParam().arguments);
  e2e::ExpectEngineLoaded(result, true);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StillAPath,
    ::testing::Values(PathCase{"DotSlashHelp", {"./--help"}, "--help"}, PathCase{"DotSlashH", {"./-h"}, "-h"},
                      PathCase{"VersionWithAnExitMode", {"--version", "0"}, "--version"}),
    CaseName());

// The fence around Wine's own start-up failures: only a run that never
// reached the program counts, never one the program began.
struct StartCase : NamedCase {
  std::string out;
  int status;
  std::string trace;
  std::string err;
  double seconds;
  bool wineFailed;
};

class WineStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(WineStart, IsToldApartFromTheProgramsOwnFailure) {
  const StartCase& start = GetParam();
  EXPECT_EQ(e2e::WineFailedToStart(start.out, start.status, start.trace, start.err, start.seconds),
            start.wineFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Harness, WineStart,
    ::testing::Values(StartCase{"WineLoaderError", "", 1, "",
                                "wine: could not load kernel32.dll, status c0000135\n", 0.2, true},
                      StartCase{"WineDebugChannelError", "", 1, "", "0024:err:module:load_dll failed\n", 3.0,
                                true},
                      // Seen under Wine: status 1 within 50 ms, no output, no word at all.
                      StartCase{"SilentEndAtOnce", "", 1, "", "", 0.05, true},
                      StartCase{"SilentEndAfterAWhile", "", 1, "", "", 2.0, false},
                      StartCase{"ProgramWroteABanner", "****", 1, "", "wine: something\n", 0.05, false},
                      StartCase{"EngineWasCalled", "", 1, "attach\n", "wine: something\n", 0.05, false},
                      StartCase{"OtherStatus", "", 255, "", "wine: x\n", 0.05, false}),
    CaseName());

// Key -> text of a manual section's list ("**KEY**" on a line, then
// ": text"): the first line of each text, without a line break's blanks.
std::map<std::string, std::string> ManualList(const std::string& manual, const std::string& section) {
  std::map<std::string, std::string> list;
  size_t at = manual.find("# " + section + "\n");
  size_t end = manual.find("\n# ", at + 1);
  std::string body = manual.substr(at, end - at);
  for (size_t tag = body.find("\n**"); tag != std::string::npos; tag = body.find("\n**", tag + 1)) {
    size_t keyEnd = body.find("**\n: ", tag + 3);
    if (keyEnd == std::string::npos || body.find('\n', tag + 1) != keyEnd + 2) {
      continue;
    }
    size_t textEnd = body.find('\n', keyEnd + 5);
    std::string text = body.substr(keyEnd + 5, textEnd - keyEnd - 5);
    text.erase(text.find_last_not_of(' ') + 1);
    list[body.substr(tag + 3, keyEnd - tag - 3)] = text;
  }
  return list;
}

// Key -> text of --help's list that follows the line `heading`: "  KEY  text"
// lines, a line of blanks alone continuing the one above.
std::map<std::string, std::string> HelpList(const std::string& help, const std::string& heading) {
  std::map<std::string, std::string> list;
  size_t at = help.find(heading + "\n");
  std::string last;
  for (size_t line = help.find('\n', at) + 1; line < help.size() && help.compare(line, 2, "  ") == 0;) {
    size_t end = help.find('\n', line);
    std::string text = help.substr(line, end - line);
    size_t start = text.find_first_not_of(' ');
    size_t gap = text.find("  ", start);
    if (start > 2 && !last.empty()) {
      list[last] += " " + text.substr(start);
    } else {
      last = text.substr(start, gap - start);
      list[last] = text.substr(text.find_first_not_of(' ', gap));
    }
    line = end + 1;
  }
  return list;
}

// Key -> text of the README's table that follows the line `heading`:
// "| KEY | text |" rows up to the first line that is not one.
std::map<std::string, std::string> ReadmeTable(const std::string& readme, const std::string& heading) {
  std::map<std::string, std::string> table;
  size_t at = readme.find(heading + "\n|---|---|\n");
  if (at == std::string::npos) {
    return table;
  }
  for (size_t line = readme.find("|---|---|\n", at) + 10; readme.compare(line, 2, "| ") == 0;) {
    size_t end = readme.find('\n', line);
    size_t middle = readme.find(" | ", line + 2);
    table[readme.substr(line + 2, middle - line - 2)] = readme.substr(middle + 3, end - 2 - middle - 3);
    line = end + 1;
  }
  return table;
}

// "none, 0" in a short form is the manual's "0".
std::map<std::string, std::string> WithNoneAsZero(std::map<std::string, std::string> modes) {
  if (modes.count("none, 0") == 1) {
    modes["0"] = modes["none, 0"];
    modes.erase("none, 0");
  }
  return modes;
}

// --help and the README's usage are the short forms of the manual: their
// exit modes and statuses say word for word what the manual's lists say.
TEST(Help, ExitModesAndStatusesAgreeWithTheManual) {
  std::string manual = e2e::ReadFile(std::string(QUILLON_SOURCE_DIR) + "/doc/quillon-config.1.md");
  std::string readme = e2e::ReadFile(std::string(QUILLON_SOURCE_DIR) + "/README.md");
  std::string help = RunProgram(Scenario(), {"--help"}).out;
  std::map<std::string, std::string> modes = ManualList(manual, "EXIT MODES");
  std::map<std::string, std::string> statuses = ManualList(manual, "EXIT STATUS");
  ASSERT_EQ(modes.size(), 4u);
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(WithNoneAsZero(HelpList(help, "EXIT-MODE: what follows the 1.5 s pause after the final report")),
            modes)
      << help;
  EXPECT_EQ(HelpList(help, "Exit status:"), statuses);
  EXPECT_EQ(WithNoneAsZero(ReadmeTable(readme, "| exit mode | after the 1.5 s pause |")), modes);
  EXPECT_EQ(ReadmeTable(readme, "| exit status | meaning |"), statuses);
}

}  // namespace
