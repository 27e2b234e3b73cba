#include "front/console_driver.h"

#include <cstdint>

#include "console/console.h"
#include "front/exit_pause.h"
#include "front/options.h"
#include "front/version.h"
#include "output/print.h"
#include "output/writer.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/sleep.h"
#include "platform/thread.h"
#include "progress/progress_display.h"
#include "run/config_thread.h"
#include "run/engine_binding.h"

namespace {

// Long enough for the operator to read the last message.
constexpr uint32_t READ_PAUSE_MS = 1500;

// How often, while the worker runs, the main thread looks whether the run
// was brought to its terminal's foreground.
constexpr uint32_t FOLLOW_FOREGROUND_MS = 100;

// Exit status when nothing was configured: no path, no worker, or an engine
// that could not be bound.
constexpr int32_t NOT_CONFIGURED = -1;

constexpr char STAR_LINE[] = "*************************************************************************\n";
constexpr char MAKER_LINE[] = "*                     Tarrowmede Instruments, Inc.                      *\n";
constexpr char PRODUCT_LINE[] = QUILLON_PRODUCT_LINE;
constexpr char WARNING_LINE_1[] =
    "*                 PLEASE DO NOT END THIS PROCESS WHILE                  *\n";
constexpr char WARNING_LINE_2[] =
    "*               SCANNER/IMAGER MAINTENANCE IS IN PROGRESS               *\n";

// Each box line is as wide as the bar, with its line end.
template <size_t SIZE>
constexpr bool BarWide(const char (&line)[SIZE]) {
  return SIZE == static_cast<size_t>(BAR_WIDTH) + 2 && line[SIZE - 2] == '\n';
}
static_assert(BarWide(STAR_LINE) && BarWide(MAKER_LINE) && BarWide(PRODUCT_LINE) && BarWide(WARNING_LINE_1) &&
                  BarWide(WARNING_LINE_2),
              "the banner boxes are as wide as the bar");

void PrintBox(const char* first, const char* second) {
  Print(STAR_LINE);
  Print(first);
  Print(second);
  Print(STAR_LINE);
  Print("\n");
}

// Every end of the program: once everything printed is out (the process
// ends without clean-up, so nothing would write it afterwards).
[[noreturn]] void End(int32_t status) {
  EndLineOnTerminal();
  AwaitOutput();
  EndProcess(status);
}

// The pause after the last message, the exit pause when an exit mode was
// given, then the console given back and the end. The exit pause compares the code the run left, which
// is still 0 when the worker never started.
[[noreturn]] void Finish(int argc, char16_t** argv, int32_t status) {
  // The run is over: closing the window at the prompt, say, must not turn
  // its outcome into a failure.
  EndConsoleEventsWith(status);
  SleepMs(READ_PAUSE_MS);
  if (argc > 2) {
    WaitBeforeExit(argv, returnCode);
  }
  ReleaseConsole();
  End(status);
}

// The exit status of a run that reached the worker's end: the engine's code,
// or -1 when nothing was configured. An engine that never ran configured
// nothing; and a last attempt that failed with code 0 (or without setting a
// code) must not read as success to a script, since the success flag alone
// decides whether the run succeeded.
int32_t RunStatus() {
  if (!engineReached || (lastAttemptOk == 0 && returnCode == 0)) {
    return NOT_CONFIGURED;
  }
  return returnCode;
}

}  // namespace

void ConsoleMain(int argc, char16_t** argv) {
  PrepareOutput();
  // Asked of every console tool: answered with no banner and no run.
  if (argc == 2 && IsHelpRequest(argv[1])) {
    ShowHelp();
    End(0);
  }
  if (argc == 2 && IsVersionRequest(argv[1])) {
    End(ShowVersion() ? 0 : NOT_CONFIGURED);
  }
  // The engine's messages are asked for here too.
  ProvideSignalStack();
  PrintBox(MAKER_LINE, PRODUCT_LINE);

  // A start-up that passes no arguments at all is treated like one with the
  // program name only.
  if (argc < 2) {
    Print("\nPlease enter the XML file name and path.");
    SleepMs(READ_PAUSE_MS);
    End(NOT_CONFIGURED);
  }

  // From the warning box to the end of the exit pause the console belongs
  // to the run: nothing typed at it shows in the bar or holds up the engine.
  HoldConsoleForRun();
  PrintBox(WARNING_LINE_1, WARNING_LINE_2);
  ShowProcessStatus();

  ThreadHandle worker = StartThread(ConfigThread, argv[1]);
  if (worker == nullptr) {
    Print("Error: could not create the config thread.");
    Finish(argc, argv, NOT_CONFIGURED);
  }
  while (!AwaitThreadFor(worker, FOLLOW_FOREGROUND_MS)) {
    FollowForeground();
  }
  CloseThread(worker);

  ReportReturnCode();
  Finish(argc, argv, RunStatus());
}
