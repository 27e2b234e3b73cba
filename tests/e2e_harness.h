// Runs the built program in a directory of its own, beside a chosen build of
// the stand-in engine, and captures what it prints and how it ends.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

enum class EngineBuild {
  Full,
  NoMessage,
  NoConfig,
  None,
  Damaged,            // a file of that name that is no library
  OtherArchitecture,  // Windows: the other build's engine; Linux: as Damaged
  WithDependency,     // Windows: an engine that imports qdep.dll
  Unresolved,         // Linux: an engine that needs a symbol nobody provides
  Folder,             // a folder of that name
  // 32-bit Windows: ConfigFromXmlFile in stdcall, GetReturnCodeMessage and
  // the progress function in cdecl.
  Mixed,
  // 32-bit Windows: a GetReturnCodeMessage that takes back the bytes of four
  // arguments, which fits neither convention.
  OddMessage,
};

// Where qdep.dll, which EngineBuild::WithDependency imports, is put.
// BesideTheEngine means beside the program, where the engine usually is.
enum class Dependency { Nowhere, BesideTheEngine, InTheWorkingDirectory, InTheLibraryFolder };

enum class Output {
  Pipe,                   // read as it comes
  ClosedPipe,             // a pipe whose reader closed before the program started
  Full,                   // /dev/full: every write fails
  NonBlockingSlowReader,  // a small non-blocking pipe, unread for 1 s, then read slowly
  // A pipe nobody reads until the stand-in engine has written the file
  // "returned" (its simulate element's returned="returned"), at most 60 s.
  UnreadUntilEngineReturns,
  // A pipe nobody reads for its first 300 ms, then read as it comes: long
  // enough for a fast engine to fill it and all the text that may wait.
  ReadLate,
  // A pipe nobody reads for its first 2.5 s: past the read pause after the
  // verdict, when a run without an exit mode ends.
  ReadAfterTheEnd,
  // A pipe read as it comes; once the output holds `releaseWhen`, the file
  // "release" is written for a stand-in engine that holds until it.
  ReleaseWhenShown,
};

struct Scenario {
  EngineBuild engine = EngineBuild::Full;    // beside the program
  std::map<std::string, std::string> files;  // in the working directory: relative path -> contents
  Output output = Output::Pipe;
  // Engines away from the program, which then sits in a directory of its
  // own apart from the working directory: one planted in the working
  // directory and in its folder "sub", and one in a library folder that the
  // environment can name as "{lib}".
  EngineBuild plantedEngine = EngineBuild::None;
  EngineBuild libraryEngine = EngineBuild::None;
  // The program and the engine beside it installed this many folders deep,
  // each of 99 characters.
  int installDepth = 0;
  Dependency dependency = Dependency::Nowhere;
  // Variables added to the program's otherwise clean environment.
  std::vector<std::string> environment;
  // With Output::ReleaseWhenShown: the output that releases the engine.
  std::string releaseWhen;
  // When set (Linux), the program is started by `/bin/sh -c shell`, with
  // the program as "$0" and the arguments as "$@".
  std::string shell;
  // How the pseudo-terminal of a TerminalProgram starts (Linux).
  struct TerminalStart {
    // Local-mode flags (ECHONL, say) added to its settings before the
    // program starts.
    tcflag_t localFlags = 0;
    // Control characters (index into c_cc, value) set before the program
    // starts, as `stty min 2 time 3` does.
    std::vector<std::pair<int, int>> controls;
    // Started as a background job, the terminal left with the shell.
    bool inBackground = false;
    // Output stopped with Ctrl+S before the program starts (Ctrl+Q typed
    // lets it go on).
    bool outputStopped = false;
    // The program itself leads the terminal's session, with no shell (as a
    // terminal or `ssh -t` starts a command of its own); its process group
    // is then orphaned, and the system discards stops.
    bool sessionLeader = false;
  };
  TerminalStart terminal;
  // Windows: run by Wine on a virtual X display, where a new console gets
  // a real window (hidden, minimized or normal as the program was started).
  bool onDisplay = false;
};

struct Result {
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
  int status = -1;    // exit status as the parent sees it
  std::string trace;  // the stand-in engine's record of its calls
  // The program's directory as the program sees it (through Z: under Wine),
  // with its separator: where the engine beside it is looked for.
  std::string programDirectory;
  double seconds = 0;  // from the program's start to its end
  // The processor time the program used, its own and the system's for it
  // (Linux programs only).
  double cpuSeconds = 0;
  // With Output::UnreadUntilEngineReturns: the engine returned while
  // nobody read the pipe.
  bool returnedUnread = false;
};

// Runs the program with these arguments after the program name.
Result RunProgram(const Scenario& setup, const std::vector<std::string>& arguments);

// A directory laid out for one run: the program, the engine build, the
// files, and the command line and environment to start it with.
struct Prepared {
  std::string top;               // removed after the run
  std::string directory;         // the working directory
  std::string programDirectory;  // as the program sees it, with its separator
  std::vector<std::string> command;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string releaseWhen;
};

std::unique_ptr<Prepared> PrepareRun(const Scenario& setup, const std::vector<std::string>& arguments);

// Replaces the command line of a prepared run.
void SetCommand(Prepared* run, const std::vector<std::string>& command);

// Adds a variable ("NAME=value") to a prepared run's environment.
void AddToEnvironment(Prepared* run, const std::string& variable);

// Runs a prepared run with standard output as given, and removes its
// directory afterwards.
Result RunPrepared(Prepared* run, Output output);

// Wine itself failed to start a program: it ended with Wine's status 1
// before the program wrote a byte or the stand-in engine traced a call,
// either with Wine's own words on standard error ("wine: ...", or a debug
// channel's "err:"), or silently within a second (the program itself never
// ends that soon without a word: its shortest path prints first and then
// pauses 1.5 s). RunPrepared, and the console tests for their helper on a
// tmux pane (where Wine's words are on the pane), then start a Windows run
// once more, and say so on the test's standard error; a program that cannot
// start fails the same way again, and its test fails.
bool WineFailedToStart(const std::string& out, int status, const std::string& trace, const std::string& err,
                       double seconds);

// Removes the run's directory, unless QUILLON_KEEP_E2E is set.
void CleanUpRun(const Prepared& run);

// True when the program under test is a Windows build, run under Wine.
bool TargetIsWindows();

// The file of a build of the stand-in engine; empty for a build that is no
// file (None, Damaged, Folder) or that this target lacks.
std::string EngineBuildFile(EngineBuild build);

// True when the program under test is the 32-bit Windows build, whose
// engine may use either of two calling conventions: it learns which at
// binding, from a call of GetReturnCodeMessage for code 0, and it has the
// engines that mix the two.
bool TwoCallingConventions();

// What the stand-in's trace shows when the engine is bound: its start-up
// code ("attach": DllMain on Windows, its initialisation on Linux), and on 32-bit Windows the call that tells
// the convention.
extern const std::string BINDING_TRACE;

// A file's path as a Windows program under Wine sees it: through drive Z:.
std::string WindowsPath(const std::string& path);

// A helper of the Windows tests (console-session.exe, say), built beside
// the program.
std::string WindowsHelper(const std::string& name);

// The status a Linux parent sees for an engine code: 8 bits, and a non-zero
// code whose low 8 bits are 0 reads as 255 on Linux (the program's own
// mapping) and as 1 under Wine (Wine's).
int ExpectedStatus(int code);

// The program on a pseudo-terminal of the test's own, which is its
// controlling terminal; standard output and error go to the terminal too.
class TerminalProgram {
 public:
  // The program runs as the foreground job of a small shell of the test's
  // own; `ignoredSignal`, when not 0, is ignored from its start, as nohup
  // ignores SIGHUP.
  TerminalProgram(const Scenario& setup, const std::vector<std::string>& arguments, bool stdinFromDevNull,
                  int ignoredSignal = 0);
  ~TerminalProgram();

  // Reads the terminal until `text` has appeared; false after `timeoutMs`.
  bool WaitForOutput(const std::string& text, int timeoutMs);
  bool Running();
  void Type(const std::string& bytes);
  void Signal(int signalNumber);
  // Waits until the program has stopped (job control); false after `timeoutMs`.
  bool WaitForStop(int timeoutMs);
  // Waits until the terminal's settings are as `wanted` says.
  bool WaitForSettings(const std::function<bool(const termios&)>& wanted, int timeoutMs);
  // Sets the terminal's settings, as a shell does when it takes it back.
  void SetSettings(const termios& settings);
  // The shell's `bg` for a stopped program: the shell takes the terminal
  // back and continues the program in the background.
  void Background();
  // The shell's `fg`: the program gets the terminal and is continued.
  void Foreground();
  // Lets a stand-in engine that holds until "release" appears go on.
  void Release();
  // The exit status (128 + signal when killed), or -1 after `timeoutMs`.
  int WaitForExit(int timeoutMs);
  // The terminal's settings now, and as they were before the program started.
  termios Settings() const;
  const termios& SettingsBefore() const { return before_; }
  // Input typed on the terminal that nobody has read.
  std::string UnreadInput();
  // The run's working directory.
  const std::string& Directory() const { return run_->directory; }

  std::string output;  // everything the terminal has shown

 private:
  void ReadAvailable(int timeoutMs);

  std::unique_ptr<Prepared> run_;
  pid_t child_ = -1;    // the small shell
  pid_t program_ = -1;  // the program, its foreground job
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  int status_ = -1;
};

// A configuration for the stand-in engine: its settings, and the fault
// injection inside <simulate pace-ms="0"> when `simulate` is not empty.
std::string Configuration(const std::string& simulate);

// A scenario whose one configuration, "setup.xml", succeeds with `code`.
Scenario Succeeding(int code);

// A configuration of the stand-in's simulate element alone, with these
// attributes besides pace-ms="0".
std::string Simulation(const std::string& attributes);

// The stand-in's attributes for a hold: after its 10th progress call (10
// stars), the engine waits until the file `until` exists.
std::string HoldUntil(const std::string& until);

// A scenario whose "setup.xml" holds until the file "release" exists, with
// more of the stand-in's attributes when given.
Scenario Holding(const std::string& attributes = "");

// The file's contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Writes the file, and the directories it needs.
void WriteFile(const std::string& path, const std::string& contents);

// The source tree's examples/ directory.
std::string ExamplesDirectory();

}  // namespace e2e
