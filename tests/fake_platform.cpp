/*
 * Stands in for the program's platform layer and its engine, recording each call as a "{...}" mark
 * in one transcript string that also receives the program's own output. The fake engine's two
 * entry points follow the settings in `engine`, which tests fill before a run. RunProgramWide
 * clears the program's globals and every record, then calls ConsoleMain. The run ends when
 * EndProcess throws ProcessEnded, and its catch returns the transcript with the status.
 */
#include "tests/fake_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "console/console.h"
#include "front/console_driver.h"
#include "output/writer.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/sleep.h"
#include "platform/thread.h"
#include "progress/progress_display.h"
#include "run/engine_binding.h"

namespace fake {

// Read by the loader, FindSymbol and both fake entry points at call time, so a test sets it before
// RunProgram.
Engine engine;
bool threadStartFails = false;
std::string transcript;
std::vector<std::u16string> receivedPaths;
std::vector<int32_t> receivedCapacities;
std::vector<std::string> consoleEvents;

namespace {

// Index of the next scripted attempt, cleared per run; calls beyond engine.attempts get a
// default-constructed Attempt.
size_t callsMade = 0;
// Only its address is used, as a non-null library handle.
int libraryToken = 0;

void Mark(const std::string& event) { transcript += "{" + event + "}"; }

uint8_t FakeConfigFromXmlFile(const char16_t* path, int32_t* returnCode, ProgressFn progress,
                              int32_t reserved) {
  Mark(reserved == 0 ? "config" : "config reserved=" + std::to_string(reserved));
  receivedPaths.emplace_back(path);
  Attempt attempt;
  if (callsMade < engine.attempts.size()) {
    attempt = engine.attempts[callsMade];
  }
  ++callsMade;
  // The scripted progress calls are made in order, on the calling thread, before the return code
  // is set.
  for (const auto& call : attempt.progress) {
    progress(call.first, call.second);
  }
  *returnCode = attempt.code;
  return attempt.ok ? 1 : 0;
}

uint8_t FakeGetReturnCodeMessage(char16_t* buffer, int32_t* capacity, int32_t code) {
  receivedCapacities.push_back(*capacity);
  std::u16string text;
  auto found = engine.messages.find(code);
  if (found != engine.messages.end()) {
    text = found->second;
  } else {
    for (char c : "Message " + std::to_string(code) + ".") {
      text.push_back(static_cast<char16_t>(c));
    }
  }
  // Fills every unit of the capacity by cycling the text, with no zero: "AB" with capacity 256
  // yields 128 copies of "AB".
  if (engine.unterminatedMessage) {
    for (int32_t i = 0; i < *capacity; ++i) {
      buffer[i] = text[static_cast<size_t>(i) % text.size()];
    }
    return 1;
  }
  // Keeps one unit for the terminating zero: with capacity 256, at most 255 units are copied.
  text.resize(std::min(text.size(), static_cast<size_t>(*capacity) - 1));
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return 1;
}

}  // namespace

// The program's globals outlive a run in the test process; without this, a run would inherit the
// previous run's bound engine, attempt result and bar state.
void ResetProgramState() {
  configLibrary = nullptr;
  configFromXmlFile = nullptr;
  getReturnCodeMessage = nullptr;
  returnCode = 0;
  lastAttemptOk = 0;
  engineReached = false;
  engineMixesConventions = false;
  starCount = 0;
  barActive = false;
  barStarted = false;
}

// Each byte becomes the 16-bit unit of the same value, so bytes above 0x7F arrive as units 0x80 to
// 0xFF.
Run RunProgram(const std::vector<std::string>& arguments) {
  std::vector<std::u16string> wide;
  for (const std::string& argument : arguments) {
    wide.emplace_back(argument.begin(), argument.end());
  }
  return RunProgramWide(wide);
}

Run RunProgramWide(std::vector<std::u16string> arguments) {
  ResetProgramState();
  transcript.clear();
  receivedPaths.clear();
  receivedCapacities.clear();
  consoleEvents.clear();
  callsMade = 0;

  // The pointers point into `arguments`, which is held by value and outlives ConsoleMain; the
  // trailing null ends argv.
  std::vector<char16_t*> argv;
  for (std::u16string& argument : arguments) {
    argv.push_back(&argument[0]);
  }
  argv.push_back(nullptr);
  // EndProcess is the way out of ConsoleMain here, and it unwinds to the catch below.
  try {
    ConsoleMain(static_cast<int>(arguments.size()), argv.data());
  } catch (const ProcessEnded& ended) {
    return Run{transcript, ended.status};
  }
}

}  // namespace fake

using fake::Mark;

// --- The output's writer, the console and the platform layer, recorded ------

void PrepareOutput() {}

// Output shares the transcript with the marks, so tests see text and events in their true order.
void WriteOut(const char* data, size_t length) { fake::transcript.append(data, length); }

// The recorded output is no terminal: 16-bit text is written as bytes.
bool WriteOutCharacters(const char16_t*, size_t) { return false; }

// Every write above is made before it returns.
void AwaitOutput() {}

void EndLineOnTerminal() {}

void SleepMs(uint32_t milliseconds) { Mark("sleep " + std::to_string(milliseconds)); }

void AwaitKeyPress(const char*) { Mark("key"); }

// Each console event records the transcript's length at that moment, showing how much output came
// before it.
void HoldConsoleForRun() {
  fake::consoleEvents.push_back("hold at " + std::to_string(fake::transcript.size()));
}

void FollowForeground() {}

void DiscardTypedAhead() {
  fake::consoleEvents.push_back("discard at " + std::to_string(fake::transcript.size()));
}

void ReleaseConsole() {
  fake::consoleEvents.push_back("release at " + std::to_string(fake::transcript.size()));
}

// Throwing instead of exiting keeps the test process alive and unwinds back to RunProgramWide.
void EndProcess(int32_t status) {
  Mark("exit " + std::to_string(status));
  throw fake::ProcessEnded{status};
}

// One directory, which holds the engine whenever it is present.
std::vector<std::u16string> LibraryDirectories() { return {u"/fake"}; }

bool IsAbsoluteDirectory(const std::u16string&) { return true; }

std::u16string PathInDirectory(const std::u16string& directory, const char16_t* name) {
  return directory + u"/" + name;
}

PathKind KindOfPath(const std::u16string&) { return PathKind::NOT_A_FOLDER; }

// The engine's file, read before it is loaded, is this test program's own:
// a real shared object whose headers hold, so every run reaches the fake
// loader.
struct PlatformFile {
  int descriptor;
};

// Opens this test binary whatever path is asked for; if the open fails, the reason is set and null
// is returned.
FileHandle OpenRegularFile(const std::u16string&, std::string* failure) {
  int descriptor = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *failure = "it cannot be read";
    return nullptr;
  }
  return new PlatformFile{descriptor};
}

uint64_t SizeOfFile(FileHandle file) {
  struct stat status {};
  // A failed fstat reports size 0.
  return fstat(file->descriptor, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t size) {
  // A short read counts as a failure, as does an error.
  return pread(file->descriptor, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

void CloseFile(FileHandle file) {
  close(file->descriptor);
  delete file;
}

std::string WhoElseMayChange(const std::u16string&) { return std::string(); }

std::u16string ExecutablePath() { return u"/fake/quillon-config"; }

std::vector<std::u16string> ImportDirectories(const std::u16string&) { return {}; }

LibraryHandle LoadLibraryFile(const std::u16string& path) {
  // Marks only the name after the last '/': "/fake/Quennix.dll" is shown as "{load Quennix.dll}".
  Mark("load " + std::string(path.begin() + static_cast<std::ptrdiff_t>(path.rfind(u'/') + 1), path.end()));
  return fake::engine.present ? reinterpret_cast<LibraryHandle>(&fake::libraryToken) : nullptr;
}

// An entry point the engine is set not to export gives null, which makes the binding fail.
LibrarySymbol FindSymbol(LibraryHandle, const char* name) {
  std::string wanted = name;
  if (wanted == "ConfigFromXmlFile" && fake::engine.exportsConfig) {
    return reinterpret_cast<LibrarySymbol>(fake::FakeConfigFromXmlFile);
  }
  if (wanted == "GetReturnCodeMessage" && fake::engine.exportsMessage) {
    return reinterpret_cast<LibrarySymbol>(fake::FakeGetReturnCodeMessage);
  }
  return nullptr;
}

void CloseLibrary(LibraryHandle) { Mark("free"); }

struct PlatformThread {
  std::thread thread;
};

// With threadStartFails set, a null handle is returned and "{thread failed}" is marked.
ThreadHandle StartThread(ThreadRoutine routine, void* parameter) {
  if (fake::threadStartFails) {
    Mark("thread failed");
    return nullptr;
  }
  Mark("thread");
  return new PlatformThread{std::thread(routine, parameter)};
}

// The fake's worker runs to its end at once: the first wait sees it end.
bool AwaitThreadFor(ThreadHandle thread, uint32_t) {
  // join waits for the worker's end whatever the timeout, so this always reports the thread ended.
  thread->thread.join();
  Mark("joined");
  return true;
}

void CloseThread(ThreadHandle thread) { delete thread; }
