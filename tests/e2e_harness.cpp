/*
 * Builds and runs end-to-end scenarios against the built program. PrepareRun makes a fresh
 * temporary tree, copies the program and the chosen engine builds into it, writes the scenario's
 * files, and assembles an explicit argv and environment. RunPrepared then spawns the program with
 * its output on a pipe read in the way the Output kind asks, reaps it, and collects status, times,
 * standard error and the engine's trace before the tree is removed. Under Wine, a run that looks
 * like Wine failing to start is repeated once. TerminalProgram instead runs the prepared command
 * on a pseudo-terminal through a job shell, for tests that type keys, stop or background the
 * program, and read the terminal's settings.
 */
#include "tests/e2e_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/job_shell.h"

namespace e2e {

namespace {

#ifndef QUILLON_RUNNER
// An empty runner means the Linux build; TargetIsWindows tests exactly this.
#define QUILLON_RUNNER ""
#endif
#ifndef QUILLON_WINE_ENVIRONMENT
#define QUILLON_WINE_ENVIRONMENT ""
#endif
#ifndef QUILLON_WINE_DISPLAY_PREFIX
#define QUILLON_WINE_DISPLAY_PREFIX ""
#endif
#ifndef QUILLON_WINE_DISPLAY_FILE
#define QUILLON_WINE_DISPLAY_FILE ""
#endif

// The programs under test, named when the test program was built. A
// Windows build is started through Wine's loader, the runner.
const char* const RUNNER = QUILLON_RUNNER;

// Splits a list of the build's, "A=1|B=2", into its entries.
std::vector<std::string> ListOf(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) {
      end = list.size();
    }
    // Empty entries, from "||" or from a leading or trailing '|', are dropped: "A=1||B=2" gives
    // two entries.
    if (end > start) {
      entries.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return entries;
}

// With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void CopyFile(const std::string& from, const std::string& to) {
  WriteFile(to, ReadFile(from));
  // The copy is made executable whatever the source's mode was, so the copied program can be
  // started.
  chmod(to.c_str(), 0755);
}

#ifndef QUILLON_ENGINE_OTHER_ARCHITECTURE
// Builds that were not made leave these null; EngineBuildFile turns null into an empty path, and
// PlaceEngine places nothing for it.
#define QUILLON_ENGINE_OTHER_ARCHITECTURE nullptr
#endif
#ifndef QUILLON_ENGINE_UNRESOLVED
#define QUILLON_ENGINE_UNRESOLVED nullptr
#endif
#ifndef QUILLON_ENGINE_MIXED
#define QUILLON_ENGINE_MIXED nullptr
#define QUILLON_ENGINE_ODD_MESSAGE nullptr
#endif
#ifndef QUILLON_ENGINE_WITH_DEPENDENCY
#define QUILLON_ENGINE_WITH_DEPENDENCY nullptr
#define QUILLON_DEPENDENCY nullptr
#endif

// Copies a build of the stand-in engine into the directory as Quennix.dll.
void PlaceEngine(EngineBuild build, const std::string& directory) {
  // A folder named like the engine, holding a file so that the folder exists.
  if (build == EngineBuild::Folder) {
    WriteFile(directory + "/Quennix.dll/readme.txt", "a folder, not a library\n");
    return;
  }
  // On Linux the other-architecture case, like Damaged, becomes a small file that begins with "MZ"
  // but is no library.
  if (build == EngineBuild::Damaged || (build == EngineBuild::OtherArchitecture && !TargetIsWindows())) {
    WriteFile(directory + "/Quennix.dll", "MZ this is not a library\n");
    return;
  }
  std::string source = EngineBuildFile(build);
  // An empty source, for EngineBuild::None or a build that was not made, places nothing.
  if (!source.empty()) {
    CopyFile(source, directory + "/Quennix.dll");
  }
}

std::string MakeDirectory() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR is used when set and not empty, else /tmp; mkdtemp replaces the six X's in the
  // writable, null-ended copy.
  std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/quillon-e2e-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return buffer.data();
}

// Reads to the end, at most `chunkSize` bytes a read; `onRead`, when
// given, sees all read so far after each read.
std::string ReadAll(int fd, const std::function<void(const std::string&)>& onRead = nullptr,
                    size_t chunkSize = 4096) {
  std::string all;
  std::vector<char> chunk(chunkSize);
  ssize_t got;
  // A read of 0 is end of file; EINTR is retried, and any other error ends reading with what was
  // collected so far.
  while ((got = read(fd, chunk.data(), chunk.size())) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    all.append(chunk.data(), static_cast<size_t>(got));
    if (onRead) {
      onRead(all);
    }
  }
  return all;
}

// Replaces every `placeholder` in `text`.
void ReplaceAll(std::string* text, const std::string& placeholder, const std::string& value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // expanded again: replacing "{lib}" with "/x/{lib}" inserts it only once.
  for (size_t at = text->find(placeholder); at != std::string::npos;
       at = text->find(placeholder, at + value.size())) {
    text->replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string ExamplesDirectory() { return QUILLON_SOURCE_DIR "/examples"; }

void WriteFile(const std::string& path, const std::string& contents) {
  // Creates each parent directory in turn, starting after a leading slash; mkdir's errors, such as
  // an existing directory, are ignored, and only the write itself is checked.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

Scenario Succeeding(int code) {
  Scenario setup;
  // A working configuration whose single attempt succeeds with `code`.
  setup.files["setup.xml"] =
      Configuration("<attempt result=\"success\" code=\"" + std::to_string(code) + "\"/>");
  return setup;
}

std::string Simulation(const std::string& attributes) {
  // A configuration holding only a simulate element at pace 0, its attributes given whole.
  return "<configuration device=\"Quillon 3\">\n"
         "  <simulate pace-ms=\"0\" " +
         attributes +
         "/>\n"
         "</configuration>\n";
}

std::string HoldUntil(const std::string& until) { return "hold-after=\"10\" hold-until=\"" + until + "\""; }

Scenario Holding(const std::string& attributes) {
  Scenario setup;
  // The hold names "release", the file that Release and ReadReleasing create in the run's
  // directory.
  setup.files["setup.xml"] = Simulation(HoldUntil("release") + (attributes.empty() ? "" : " " + attributes));
  return setup;
}

std::string Configuration(const std::string& simulate) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<configuration device=\"Quillon 3\">\n"
      "  <setting name=\"illumination\" value=\"auto\"/>\n"
      "  <setting name=\"beeper-volume\" value=\"low\"/>\n";
  if (!simulate.empty()) {
    xml += "  <simulate pace-ms=\"0\">\n" + simulate + "\n  </simulate>\n";
  }
  return xml + "</configuration>\n";
}

namespace {

// The pointers point into the strings of `words`, so `words` must outlive them and not change;
// SetCommand and AddToEnvironment rebuild them after each change. The closing null ends the list,
// as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) {
    pointers.push_back(&word[0]);
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::unique_ptr<Prepared> PrepareRun(const Scenario& setup, const std::vector<std::string>& arguments) {
  std::unique_ptr<Prepared> run(new Prepared);
  std::string exe = QUILLON_EXE;
  std::string runner = RUNNER;
  if (TargetIsWindows() && (access(runner.c_str(), X_OK) != 0 || exe.size() < 4 ||
                            exe.substr(exe.size() - 4) != ".exe" || access(exe.c_str(), R_OK) != 0)) {
    // Guards against a build of the tests that would quietly run the Linux
    // program against the Windows expectations, or nothing at all.
    throw std::runtime_error("the Windows tests need Wine's loader (" + runner + ") and a built .exe (" +
                             exe + ")");
  }
  run->top = MakeDirectory();
  run->directory = run->top;
  std::string programDirectory = run->top;
  // Any planted engine, library engine, install depth or dependency puts the program in bin and
  // the working directory in work, so the two differ; otherwise both are the top directory.
  bool apart = setup.plantedEngine != EngineBuild::None || setup.libraryEngine != EngineBuild::None ||
               setup.installDepth > 0 || setup.dependency != Dependency::Nowhere;
  if (apart) {
    programDirectory = run->top + "/bin";
    run->directory = run->top + "/work";
  }
  for (int level = 0; level < setup.installDepth; ++level) {
    // Each level adds a directory named by 99 copies of one letter, 'a' and then 'b', which
    // lengthens the program's path: depth 2 adds two names of 99 characters.
    programDirectory += "/" + std::string(99, static_cast<char>('a' + level));
  }
  const std::string libraryDirectory = run->top + "/lib";
  std::string program = programDirectory + "/" + BaseName(exe);
  CopyFile(exe, program);
  PlaceEngine(setup.engine, programDirectory);
  PlaceEngine(setup.plantedEngine, run->directory);
  // The planted engine goes into the working directory and into a sub folder of it.
  PlaceEngine(setup.plantedEngine, run->directory + "/sub");
  PlaceEngine(setup.libraryEngine, libraryDirectory);
  const char* dependency = QUILLON_DEPENDENCY;
  // The dependency is copied only when this build has one: beside the engine, into the library
  // folder, or, for any other choice, into the working directory.
  if (dependency != nullptr && setup.dependency != Dependency::Nowhere) {
    std::string folder = setup.dependency == Dependency::BesideTheEngine      ? programDirectory
                         : setup.dependency == Dependency::InTheLibraryFolder ? libraryDirectory
                                                                              : run->directory;
    CopyFile(dependency, folder + "/qdep.dll");
  }
  // The working directory must exist even when the scenario has no files, since the program starts
  // there and its standard error is written there.
  mkdir(run->directory.c_str(), 0755);
  for (const auto& file : setup.files) {
    WriteFile(run->directory + "/" + file.first, file.second);
  }

  if (!setup.shell.empty()) {
    // With a shell line, the command that follows becomes the arguments to "/bin/sh -c LINE",
    // starting with its $0.
    run->command = {"/bin/sh", "-c", setup.shell};
  }
  if (!runner.empty()) {
    run->command.push_back(runner);
  }
  run->command.push_back(program);
  run->command.insert(run->command.end(), arguments.begin(), arguments.end());
  // A clean, explicit environment: nothing of the developer's own (a
  // LD_LIBRARY_PATH, a locale, a trace file) can make a test pass or fail.
  run->environment = {"PATH=/usr/bin:/bin", "QUENNIX_TRACE=" + run->directory + "/trace.txt"};
  // Each of the build's Wine variables is passed on, except that a run on the display replaces
  // WINEPREFIX.
  for (const std::string& variable : ListOf(QUILLON_WINE_ENVIRONMENT)) {
    // On the virtual display: the Wine prefix whose session was started
    // there, and the display the session's start wrote down.
    if (setup.onDisplay && variable.compare(0, 11, "WINEPREFIX=") == 0) {
      run->environment.push_back(std::string("WINEPREFIX=") + QUILLON_WINE_DISPLAY_PREFIX);
      std::string display = ReadFile(QUILLON_WINE_DISPLAY_FILE);
      run->environment.push_back("DISPLAY=:" + display.substr(0, display.find('\n')));
      continue;
    }
    run->environment.push_back(variable);
  }
  // The library folder as the program sees it.
  std::string library = TargetIsWindows() ? WindowsPath(libraryDirectory) : libraryDirectory;
  // The same folder from the root of the current drive, with no drive.
  std::string libraryWithoutDrive = TargetIsWindows() ? library.substr(2) : library;
  // A scenario's variable can name the library folder as "{lib}" or, without its leading "Z:", as
  // "{lib-without-drive}"; on Linux both give the same path.
  for (std::string variable : setup.environment) {
    ReplaceAll(&variable, "{lib-without-drive}", libraryWithoutDrive);
    ReplaceAll(&variable, "{lib}", library);
    run->environment.push_back(variable);
  }
  // argv and envp are built only now, after the vectors stop growing, since growth could move the
  // strings they point into.
  run->argv = Pointers(run->command);
  run->envp = Pointers(run->environment);
  run->releaseWhen = setup.releaseWhen;
  // Ends with the separator, so a test can append a file name.
  run->programDirectory = TargetIsWindows() ? WindowsPath(programDirectory) + "\\" : programDirectory + "/";
  return run;
}

std::string WindowsPath(const std::string& path) {
  // /tmp/x becomes Z:\tmp\x.
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string WindowsHelper(const std::string& name) {
  std::string exe = QUILLON_EXE;
  // Helpers are looked for beside the built program.
  return exe.substr(0, exe.rfind('/') + 1) + name;
}

void CleanUpRun(const Prepared& run) {
  // Setting QUILLON_KEEP_E2E, to any value, keeps the tree; errors from the removal are ignored.
  if (std::getenv("QUILLON_KEEP_E2E") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(run.top, ignored);
  }
}

bool TargetIsWindows() { return *RUNNER != 0; }

std::string EngineBuildFile(EngineBuild build) {
  if (build == EngineBuild::OtherArchitecture && !TargetIsWindows()) {
    return std::string();
  }
  // Any build not listed here, such as None, maps to null and so to an empty path.
  const char* file = build == EngineBuild::Full                ? QUILLON_ENGINE
                     : build == EngineBuild::NoMessage         ? QUILLON_ENGINE_NO_MESSAGE
                     : build == EngineBuild::NoConfig          ? QUILLON_ENGINE_NO_CONFIG
                     : build == EngineBuild::OtherArchitecture ? QUILLON_ENGINE_OTHER_ARCHITECTURE
                     : build == EngineBuild::WithDependency    ? QUILLON_ENGINE_WITH_DEPENDENCY
                     : build == EngineBuild::Unresolved        ? QUILLON_ENGINE_UNRESOLVED
                     : build == EngineBuild::Mixed             ? QUILLON_ENGINE_MIXED
                     : build == EngineBuild::OddMessage        ? QUILLON_ENGINE_ODD_MESSAGE
                                                               : nullptr;
  return file != nullptr ? file : std::string();
}

bool TwoCallingConventions() {
  const char* const mixed = QUILLON_ENGINE_MIXED;
  return mixed != nullptr;
}

// The trace expected from binding the engine: the attach line, plus a message query for code 0
// when the build with two calling conventions exists.
const std::string BINDING_TRACE =
    std::string("attach\n") + (TwoCallingConventions() ? "GetReturnCodeMessage capacity=256 code=0\n" : "");

int ExpectedStatus(int code) {
  // Only the low byte of a code survives: 316 gives 60, and -5 gives 251. A nonzero code whose low
  // byte is 0, such as 256, is expected to come out as 1 under Windows and as 255 on Linux.
  int low = static_cast<int>(static_cast<unsigned>(code) & 0xFFu);
  if (code != 0 && low == 0) {
    return TargetIsWindows() ? 1 : 255;
  }
  return low;
}

namespace {

void Finish(const Prepared& run, Result* result) {
  // The run's directory is read before CleanUpRun removes it.
  result->err = ReadFile(run.directory + "/stderr.txt");
  // Under Wine, what the loader says when a program cannot start goes to
  // standard error: shown with a failing test's output.
  if (TargetIsWindows() && !result->err.empty()) {
    std::fprintf(stderr, "[the run's standard error]\n%s\n", result->err.c_str());
  }
  result->trace = ReadFile(run.directory + "/trace.txt");
  CleanUpRun(run);
}

int StatusOf(int waitStatus) {
  // An end by a signal maps to 128 plus its number: SIGKILL gives 137.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

}  // namespace

Result RunProgram(const Scenario& setup, const std::vector<std::string>& arguments) {
  std::unique_ptr<Prepared> prepared = PrepareRun(setup, arguments);
  return RunPrepared(prepared.get(), setup.output);
}

void SetCommand(Prepared* run, const std::vector<std::string>& command) {
  run->command = command;
  run->argv = Pointers(run->command);
}

void AddToEnvironment(Prepared* run, const std::string& variable) {
  run->environment.push_back(variable);
  run->envp = Pointers(run->environment);
}

namespace {

// The pipe the program writes to, made ready for the output kind: its
// reader's end, or -1 where the reader is gone before the program starts.
int MakeOutputPipe(Output output, int* writer) {
  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of the program, except the writer that is duplicated onto its
  // standard output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  *writer = pipeFds[1];
  if (output == Output::ClosedPipe) {
    // Closing the reader before the start gives the program a pipe with no reader at all.
    close(pipeFds[0]);
    return -1;
  }
  if (output == Output::NonBlockingSlowReader) {
    // O_NONBLOCK belongs to the open pipe, which the program shares; the
    // smallest pipe fills long before the output ends.
    fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
  }
  return pipeFds[0];
}

// A reader that falls behind: nothing for a second, then a little at a
// time, so that the program finds the pipe full again and again.
std::string ReadSlowly(int reader) {
  usleep(1000 * 1000);
  return ReadAll(
      reader, [](const std::string&) { usleep(2 * 1000); }, 512);
}

// Waits, reading nothing, until the stand-in engine has written "returned"
// (at most 60 s); true when it has.
bool AwaitEngineReturn(const Prepared& run) {
  std::string returned = run.directory + "/returned";
  for (int waited = 0; waited < 60000; waited += 10) {
    if (access(returned.c_str(), F_OK) == 0) {
      return true;
    }
    usleep(10 * 1000);
  }
  return false;
}

// Reads everything, and writes "release" once the output holds the text
// that releases a holding engine.
std::string ReadReleasing(int reader, const Prepared& run) {
  bool released = false;
  return ReadAll(reader, [&](const std::string& shown) {
    if (!released && shown.find(run.releaseWhen) != std::string::npos) {
      WriteFile(run.directory + "/release", "");
      released = true;
    }
  });
}

// Reads the program's output as the output kind says, until its end.
void ReadOutput(Output output, int reader, const Prepared& run, Result* result) {
  switch (output) {
    case Output::NonBlockingSlowReader:
      result->out = ReadSlowly(reader);
      break;
    case Output::UnreadUntilEngineReturns:
      // Nothing is read until the engine writes "returned", so the engine must get there without a
      // reader; returnedUnread says whether it did within the minute.
      result->returnedUnread = AwaitEngineReturn(run);
      result->out = ReadAll(reader);
      break;
    case Output::ReadLate:
      // A short delay before reading, so the program's first writes fill the pipe unread.
      usleep(300 * 1000);
      result->out = ReadAll(reader);
      break;
    case Output::ReadAfterTheEnd:
      // Reading starts only after 2.5 s.
      usleep(2500 * 1000);
      result->out = ReadAll(reader);
      break;
    case Output::ReleaseWhenShown:
      result->out = ReadReleasing(reader, run);
      break;
    default:
      result->out = ReadAll(reader);
      break;
  }
}

// Starts the program: standard input from /dev/null, standard output to
// the pipe (or /dev/full), standard error to a file, in a new session with
// every signal at its default and none blocked.
pid_t Start(const Prepared& run, Output output, int writer) {
  std::string errPath = run.directory + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Writes to /dev/full fail for lack of space.
  if (output == Output::Full) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, writer, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The program starts in the working directory.
  posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());

  // A new session: the program has no controlling terminal, as in a
  // scheduled job, so no exit pause can wait for a key. Every signal at its
  // default and none blocked, whatever the test runner was started with.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  // argv[0] is used as the path with no PATH search, so the runner, the program or /bin/sh must be
  // given in full; posix_spawn returns an error number, and any failure becomes -1.
  int spawned = posix_spawn(&child, run.argv[0], &actions, &attributes, run.argv.data(), run.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? child : -1;
}

}  // namespace

namespace {

// One start of the prepared run, up to its end; its standard error is left
// in the run's directory.
Result RunOnce(Prepared& run, Output output) {
  int writer = -1;
  int reader = MakeOutputPipe(output, &writer);
  auto started = std::chrono::steady_clock::now();
  pid_t child = Start(run, output, writer);
  // The parent's copy of the writer is closed at once; otherwise the reader would never see end of
  // file after the program ends.
  close(writer);
  if (child < 0) {
    if (reader >= 0) {
      close(reader);
    }
    throw std::runtime_error("cannot start " + run.command[0]);
  }

  Result result;
  result.programDirectory = run.programDirectory;
  if (reader >= 0) {
    // Reading comes before waiting, so a program that fills the pipe is not left blocked while its
    // parent waits for it to end.
    ReadOutput(output, reader, run, &result);
    close(reader);
  }
  int status = 0;
  rusage usage{};
  // Retried on EINTR; usage receives the child's user and system CPU time, summed below.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.status = StatusOf(status);
  return result;
}

}  // namespace

bool WineFailedToStart(const std::string& out, int status, const std::string& trace, const std::string& err,
                       double seconds) {
  // Only a run with no output, no trace and status 1 can count as Wine failing to start.
  if (!out.empty() || status != 1 || !trace.empty()) {
    return false;
  }
  bool wineSaidSo = err.compare(0, 5, "wine:") == 0 || err.find("\nwine:") != std::string::npos ||
                    err.find("err:") != std::string::npos;
  // Wine's own "wine:" or "err:" lines, or a silent end in under a second.
  return wineSaidSo || (err.empty() && seconds < 1.0);
}

Result RunPrepared(Prepared* prepared, Output output) {
  Prepared& run = *prepared;
  Result result = RunOnce(run, output);
  if (TargetIsWindows()) {
    std::string err = ReadFile(run.directory + "/stderr.txt");
    if (WineFailedToStart(result.out, result.status, ReadFile(run.directory + "/trace.txt"), err,
                          result.seconds)) {
      std::fprintf(stderr, "[Wine could not start the program; started once more]\n%s\n", err.c_str());
      // Once more only: the second result stands, whatever it is.
      result = RunOnce(run, output);
    }
  }
  Finish(run, &result);
  return result;
}

TerminalProgram::TerminalProgram(const Scenario& setup, const std::vector<std::string>& arguments,
                                 bool stdinFromDevNull, int ignoredSignal)
    : run_(PrepareRun(setup, arguments)) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // The scenario's terminal flags and control characters go into the pseudo-terminal's settings
  // before the program starts; before_ then keeps the settings it starts with.
  if (setup.terminal.localFlags != 0 || !setup.terminal.controls.empty()) {
    termios start;
    tcgetattr(slave_, &start);
    start.c_lflag |= setup.terminal.localFlags;
    for (const auto& control : setup.terminal.controls) {
      start.c_cc[control.first] = static_cast<cc_t>(control.second);
    }
    tcsetattr(slave_, TCSANOW, &start);
  }
  tcgetattr(slave_, &before_);
  // Ctrl+S is typed first, so the program starts on a terminal where it has already been typed.
  if (setup.terminal.outputStopped && write(master_, "\x13", 1) != 1) {
    throw std::runtime_error("cannot type Ctrl+S");
  }
  int pidPipe[2];
  if (pipe2(pidPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The forked child runs the job shell; the program's pid comes back over pidPipe, so program_
  // names the program and child_ the shell.
  child_ = fork();
  if (child_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child_ == 0) {
    RunJobShell(JobShell{slave_, master_, run_->directory.c_str(), run_->argv.data(), run_->envp.data(),
                         stdinFromDevNull, ignoredSignal, setup.terminal.sessionLeader,
                         setup.terminal.inBackground, pidPipe[1]});
  }
  // The parent closes its write end, so the read fails rather than blocks if the shell ends
  // without sending a pid.
  close(pidPipe[1]);
  if (read(pidPipe[0], &program_, sizeof program_) != sizeof program_) {
    throw std::runtime_error("the program did not start");
  }
  close(pidPipe[0]);
}

TerminalProgram::~TerminalProgram() {
  // Running watches child_, the shell: the program is killed first, and the shell only if it has
  // not ended within 5 s.
  if (Running()) {
    kill(program_, SIGKILL);
    kill(program_, SIGCONT);
    WaitForExit(5000);
  }
  if (Running()) {
    kill(child_, SIGKILL);
    WaitForExit(5000);
  }
  close(master_);
  close(slave_);
  CleanUpRun(*run_);
}

bool TerminalProgram::WaitForStop(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string statPath = "/proc/" + std::to_string(program_) + "/stat";
  for (;;) {
    // The state follows the command name in parentheses: "pid (name) T ...".
    std::string stat = ReadFile(statPath);
    size_t close = stat.rfind(')');
    // 'T' is the stopped state.
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T') {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Output is read while waiting, which also paces the loop by up to 10 ms.
    ReadAvailable(10);
  }
}

bool TerminalProgram::WaitForSettings(const std::function<bool(const termios&)>& wanted, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!wanted(Settings())) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    ReadAvailable(10);
  }
  return true;
}

void TerminalProgram::SetSettings(const termios& settings) { tcsetattr(slave_, TCSANOW, &settings); }

// The file a holding engine waits for.
void TerminalProgram::Release() { WriteFile(run_->directory + "/release", ""); }

void TerminalProgram::ReadAvailable(int timeoutMs) {
  pollfd waiting = {master_, POLLIN, 0};
  // At most one read of 4096 bytes per call, and only when poll reports data within the timeout.
  if (poll(&waiting, 1, timeoutMs) > 0 && (waiting.revents & POLLIN) != 0) {
    char chunk[4096];
    ssize_t got = read(master_, chunk, sizeof chunk);
    if (got > 0) {
      output.append(chunk, static_cast<size_t>(got));
    }
  }
}

bool TerminalProgram::WaitForOutput(const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    ReadAvailable(20);
  }
  return true;
}

bool TerminalProgram::Running() {
  // Once a status is stored, the shell has been reaped and is not waited for again.
  if (status_ >= 0) {
    return false;
  }
  int waitStatus = 0;
  // With WNOHANG, a shell still running gives 0, and it stays running.
  if (waitpid(child_, &waitStatus, WNOHANG) == child_) {
    status_ = StatusOf(waitStatus);
    return false;
  }
  return true;
}

void TerminalProgram::Type(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot type on the terminal");
  }
}

// Signals go to the program itself, not to the shell.
void TerminalProgram::Signal(int signalNumber) { kill(program_, signalNumber); }

int TerminalProgram::WaitForExit(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return -1;
    }
    ReadAvailable(20);
  }
  // A last read with no wait picks up output written just before the end.
  ReadAvailable(0);
  return status_;
}

termios TerminalProgram::Settings() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

// Background and Foreground signal the job shell, SIGUSR1 and SIGUSR2 respectively, not the
// program.
void TerminalProgram::Background() { kill(child_, SIGUSR1); }

void TerminalProgram::Foreground() { kill(child_, SIGUSR2); }

std::string TerminalProgram::UnreadInput() {
  // Whatever waits in the input queue becomes readable once line editing is
  // off; read it without blocking.
  termios raw = Settings();
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // These settings stay on the terminal afterwards; with VMIN and VTIME at 0, each read returns at
  // once, with 0 when the queue is empty.
  tcsetattr(slave_, TCSANOW, &raw);
  std::string unread;
  char chunk[256];
  ssize_t got;
  while ((got = read(slave_, chunk, sizeof chunk)) > 0) {
    unread.append(chunk, static_cast<size_t>(got));
  }
  return unread;
}

}  // namespace e2e
