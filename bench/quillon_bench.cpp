// make bench: each figure measured beside its floor, printed as one table.
//
//   1. A progress call that draws nothing, beside an empty call through the
//      same kind of function pointer (Google Benchmark).
//   2. The wall time of a whole successful run with a full bar, beside
//      `sleep 1.5`, the pause every run must make (alternating, medians).
//   3. The peak resident memory of a run with one retry.
//   4. System calls of a full run: writes per star, and none in the 1460
//      progress calls that draw nothing between the stars (strace).
//   5. The engine's time through 100,000 star-drawing calls while nobody
//      reads standard output (a pipe read only after the engine returned),
//      beside the same calls with output to /dev/null, and the peak
//      memory of both runs.
//   6. The engine's time through a bar completed in one go (73 pauses of
//      20 ms inside one progress call) beside 73 sleeps of 20 ms made by the
//      bench itself (1.46 s and what this machine's sleeps add), here and,
//      where they are built and Wine is installed, in both Windows builds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "progress/progress_display.h"
#include "run/engine_contract.h"

extern char** environ;
void EmptyProgress(int32_t, int32_t);

namespace {

// --- 1. The progress call ---------------------------------------------------

void EmptyCall(benchmark::State& state) {
  ProgressFn volatile progress = EmptyProgress;
  for (auto _ : state) {
    progress(730, 3);
  }
}

void ProgressCallThatDrawsNothing(benchmark::State& state) {
  // An open bar with five stars: a call at 3 of 730 is below the next
  // threshold and short of the total, so it draws nothing.
  barStarted = true;
  barActive = true;
  starCount = 5;
  ProgressFn volatile progress = ProgressCallback;
  for (auto _ : state) {
    progress(730, 3);
  }
}

// Timings on a shared machine wander by a fifth from one repetition to the
// next, always upwards: the fastest of many repetitions is what is compared.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

BENCHMARK(EmptyCall)->Repetitions(15)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
BENCHMARK(ProgressCallThatDrawsNothing)
    ->Repetitions(15)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// Prints Google Benchmark's own table, plain (no colour codes, so the output
// can go to a file), and keeps the fastest time of each benchmark.
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "min") {
        nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

// --- Runs of the program ----------------------------------------------------

struct Child {
  double seconds;
  long peakKiB;
  int status;
};

Child Spawn(const std::vector<std::string>& command, const std::string& output) {
  std::vector<char*> argv;
  std::vector<std::string> words = command;
  for (std::string& word : words) {
    argv.push_back(&word[0]);
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return Child{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string directory;

std::string WriteConfiguration(const std::string& name, const std::string& simulate,
                               const std::string& attributes = " pace-ms=\"0\"") {
  std::string path = directory + "/" + name;
  std::ofstream(path) << "<configuration device=\"Quillon 3\">\n"
                         "  <setting name=\"scan-mode\" value=\"trigger\"/>\n"
                         "  <simulate"
                      << attributes << ">\n"
                      << simulate << "\n  </simulate>\n</configuration>\n";
  return path;
}

// How long the stand-in engine spent inside ConfigFromXmlFile, as it wrote
// it to its returned file; 0 before it has.
double EngineSeconds(const std::string& returned) {
  std::ifstream in(returned);
  long long microseconds = 0;
  return (in >> microseconds) ? static_cast<double>(microseconds) / 1e6 : 0;
}

// A run whose standard output is a pipe that nobody reads until the engine
// has returned: the engine's time inside the call, and the run's peak
// memory.
Child UnreadRun(const std::string& configuration, const std::string& returned, double* engineSeconds) {
  std::remove(returned.c_str());
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::string words[] = {QUILLON_EXE, configuration};
  char* argv[] = {&words[0][0], &words[1][0], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  while ((*engineSeconds = EngineSeconds(returned)) == 0) {
    usleep(1000);
  }
  char chunk[65536];
  while (read(fds[0], chunk, sizeof chunk) > 0) {
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return Child{0, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// From an strace log (-f, each line led by its thread's id): the writes of
// a single star, and the system calls of the engine's thread (the one that
// opens the engine) between the first star written and the last, where it
// only makes progress calls and the stand-in's own pacing pauses. Left out
// are those pauses and futex calls: handing a star over to the output's
// writer thread may wake it, and how often depends on the writer's timing.
// A call split into "unfinished" and "resumed" counts once.
struct SyscallCount {
  long stars = 0;
  long betweenStars = 0;
};

SyscallCount CountSyscalls(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> calls;  // thread, call
  std::string engineThread;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("resumed>") != std::string::npos || line.find("+++") != std::string::npos ||
        line.find("---") != std::string::npos) {
      continue;
    }
    size_t blank = line.find(' ');
    std::string thread = line.substr(0, blank);
    std::string call = line.substr(line.find_first_not_of(' ', blank));
    if (engineThread.empty() && call.find("Quennix.dll") != std::string::npos && !calls.empty() &&
        thread != calls.front().first) {
      engineThread = thread;
    }
    calls.emplace_back(thread, call);
  }
  SyscallCount count;
  long sinceStar = 0;
  for (const auto& entry : calls) {
    const std::string& call = entry.second;
    // The call as strace shows it whole, or when another thread's line
    // came between its start and its end.
    if (call.rfind("write(1, \"*\", 1)", 0) == 0 || call.rfind("write(1, \"*\", 1 <unfinished", 0) == 0) {
      if (count.stars > 0) {
        count.betweenStars += sinceStar;
      }
      ++count.stars;
      sinceStar = 0;
    } else if (entry.first == engineThread && call.rfind("futex(", 0) != 0 &&
               call.rfind("clock_nanosleep(", 0) != 0 && call.rfind("nanosleep(", 0) != 0) {
      ++sinceStar;
    }
  }
  return count;
}

SyscallCount Traced(const std::string& configuration) {
  std::string log = directory + "/strace.log";
  Child run = Spawn({"strace", "-f", "-qq", "-o", log, QUILLON_EXE, configuration}, "/dev/null");
  if (run.status != 0) {
    std::fprintf(stderr, "strace run failed (status %d); is strace installed?\n", run.status);
    std::exit(1);
  }
  return CountSyscalls(log);
}

std::string Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  double empty = collector.nanoseconds["EmptyCall"];
  double progress = collector.nanoseconds["ProgressCallThatDrawsNothing"];

  char pattern[] = "/tmp/quillon-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  directory = pattern;
  std::string fullBar = WriteConfiguration("full-bar.xml", "");
  std::string pacedBar = WriteConfiguration("paced-bar.xml", "", " pace-ms=\"20\"");
  std::string oneRetry = WriteConfiguration("one-retry.xml", "<attempt result=\"failure\" code=\"200\"/>");
  std::string quiet;
  for (int star = 1; star <= 73; ++star) {
    quiet += " " + std::to_string(star * 10 - 9);
    for (int nothing = 0; nothing < 20; ++nothing) {
      quiet += " " + std::to_string(star * 10 - 8);  // below the next threshold
    }
    quiet += " " + std::to_string(star * 10);
  }
  std::string withQuietCalls = WriteConfiguration(
      "quiet-calls.xml", "<progress total=\"730\" values=\"" + quiet + "\"/>", " pace-ms=\"1\"");

  const int rounds = 7;
  std::vector<double> runSeconds, sleepSeconds;
  for (int round = 0; round < rounds; ++round) {
    runSeconds.push_back(Spawn({QUILLON_EXE, fullBar}, "/dev/null").seconds);
    sleepSeconds.push_back(Spawn({"sleep", "1.5"}, "/dev/null").seconds);
  }
  double run = Median(runSeconds);
  double sleep = Median(sleepSeconds);

  long peakKiB = 0;
  for (int round = 0; round < 3; ++round) {
    peakKiB = std::max(peakKiB, Spawn({QUILLON_EXE, oneRetry}, "/dev/null").peakKiB);
  }

  // 100,000 calls that each draw a star (a total below 73 draws one on
  // every call), read by nobody, then with output to /dev/null.
  std::string returned = directory + "/returned";
  std::string manyStars =
      WriteConfiguration("many-stars.xml", "<progress total=\"50\" from=\"1\" to=\"100000\"/>",
                         " pace-ms=\"0\" returned=\"" + returned + "\"");
  std::vector<double> unreadSeconds, nullSeconds;
  long unreadPeakKiB = 0;
  long nullPeakKiB = 0;
  for (int round = 0; round < 15; ++round) {
    double seconds = 0;
    unreadPeakKiB = std::max(unreadPeakKiB, UnreadRun(manyStars, returned, &seconds).peakKiB);
    unreadSeconds.push_back(seconds);
    std::remove(returned.c_str());
    nullPeakKiB = std::max(nullPeakKiB, Spawn({QUILLON_EXE, manyStars}, "/dev/null").peakKiB);
    nullSeconds.push_back(EngineSeconds(returned));
  }
  double unread = Fastest(unreadSeconds);
  double toNull = Fastest(nullSeconds);

  // A bar completed in one go: the stand-in's own time inside the call,
  // which the 73 pauses make up; under Wine with the configuration by its
  // Windows path.
  std::string oneGoReturned = directory + "/one-go-returned";
  std::string oneGo = WriteConfiguration("one-go.xml", "<progress total=\"-1\" values=\"-1\"/>",
                                         " pace-ms=\"0\" returned=\"Z:" + oneGoReturned + "\"");
  std::string oneGoLinux = WriteConfiguration("one-go-linux.xml", "<progress total=\"-1\" values=\"-1\"/>",
                                              " pace-ms=\"0\" returned=\"" + oneGoReturned + "\"");
  struct OneGo {
    const char* name;
    std::vector<std::string> command;
    double seconds;
  };
  std::string source = QUILLON_SOURCE_DIR;
  std::string wineEnvironment = "WINEPREFIX=" + source + "/build-wine/wine/prefix";
  std::string windowsPath = "Z:" + oneGo;
  std::vector<OneGo> oneGoRuns = {{"bar in one go, engine's time, Linux", {QUILLON_EXE, oneGoLinux}, 0}};
  const char* windowsBuilds[][3] = {{"bar in one go, engine's time, Wine x64", "build-windows", "wine64"},
                                    {"bar in one go, engine's time, Wine x86", "build-windows-x86", "wine"}};
  for (const auto& build : windowsBuilds) {
    std::string exe = source + "/" + build[1] + "/quillon-config.exe";
    std::string runner = std::string("/usr/lib/wine/") + build[2];
    if (access(exe.c_str(), X_OK) == 0 && access(runner.c_str(), X_OK) == 0) {
      oneGoRuns.push_back(
          {build[0], {"env", wineEnvironment, "WINEDEBUG=-all", runner, exe, windowsPath}, 0});
    }
  }
  // Each figure the fastest of five; the floor, 73 sleeps of 20 ms made
  // here, fastest of five too (this machine's sleeps overrun by up to a
  // tenth now and then).
  for (OneGo& oneGoRun : oneGoRuns) {
    std::vector<double> seconds;
    for (int round = 0; round < 5; ++round) {
      std::remove(oneGoReturned.c_str());
      Spawn(oneGoRun.command, "/dev/null");
      seconds.push_back(EngineSeconds(oneGoReturned));
    }
    oneGoRun.seconds = Fastest(seconds);
  }
  std::vector<double> sleepLoops;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int star = 0; star < 73; ++star) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sleepLoops.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  double sleepLoop = Fastest(sleepLoops);

  // A full bar paced as a device would (20 ms between calls): one write a
  // star. Then 20 quiet calls after each of the 73 drawing ones, paced by
  // 1 ms so that each star is written on its own.
  SyscallCount paced = Traced(pacedBar);
  SyscallCount quietCalls = Traced(withQuietCalls);
  long quietSyscalls = quietCalls.betweenStars;

  std::printf("\n%-46s %14s %14s %8s %10s  %s\n", "figure", "measured", "floor", "ratio", "target", "");
  std::printf("%-46s %11.2f ns %11.2f ns %8.2f %10s  %s\n", "progress call that draws nothing (fastest)",
              progress, empty, progress / empty, "<= 2x", Verdict(progress / empty <= 2.0).c_str());
  std::printf("%-46s %12.4f s %12.4f s %8.4f %10s  %s\n", "full run, 73 stars (median of 7)", run, sleep,
              run / sleep, "<= 1.01x", Verdict(run / sleep <= 1.01).c_str());
  std::printf("%-46s %10.2f MiB %14s %8s %10s  %s\n", "peak resident memory, run with one retry",
              static_cast<double>(peakKiB) / 1024.0, "", "", "<= 4 MiB", Verdict(peakKiB <= 4096).c_str());
  std::printf("%-46s %12.4f s %12.4f s %8.2f %10s  %s\n", "engine, 100000 stars, unread pipe (fastest of 15)",
              unread, toNull, unread / toNull, "<= 1.1x", Verdict(unread / toNull <= 1.1).c_str());
  // The floor: the same run with output to /dev/null (the stand-in holds
  // the 100,000 calls of its script in memory either way); at most the
  // 100,000 pending stars come on top.
  std::printf("%-46s %10.2f MiB %10.2f MiB %8.2f %10s  %s\n", "peak resident memory, unread pipe run",
              static_cast<double>(unreadPeakKiB) / 1024.0, static_cast<double>(nullPeakKiB) / 1024.0,
              static_cast<double>(unreadPeakKiB) / static_cast<double>(nullPeakKiB), "+<= 1 MiB",
              Verdict(unreadPeakKiB <= nullPeakKiB + 1024).c_str());
  // Under Wine, Sleep and the waitable timers are Wine's own, each a little
  // slower than the host's sleeps and varying by a tenth from run to run on
  // this machine: those rows show the figure beside its floor, without a
  // target (on Windows the timer is what keeps 20 ms from becoming 31 ms).
  for (const OneGo& oneGoRun : oneGoRuns) {
    bool underWine = oneGoRun.command.front() == "env";
    double ratio = oneGoRun.seconds / sleepLoop;
    std::printf("%-46s %12.4f s %12.4f s %8.4f %10s  %s\n", oneGoRun.name, oneGoRun.seconds, sleepLoop, ratio,
                underWine ? "(shown)" : "<= 1.02x", underWine ? "" : Verdict(ratio <= 1.02).c_str());
  }
  std::printf("%-46s %14ld %14d %8s %10s  %s\n", "writes of a single star, paced full run", paced.stars, 73,
              "", "1 a star", Verdict(paced.stars == 73).c_str());
  std::printf("%-46s %14ld %14d %8s %10s  %s\n", "system calls in 1460 progress calls drawing nothing",
              quietSyscalls, 0, "", "0", Verdict(quietSyscalls == 0).c_str());

  std::string cleanup = "rm -rf " + directory;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
