// Standard output's writer: a thread of its own that takes the texts handed
// over, in order, and writes them to the device, so that no caller (the
// engine inside a progress call, above all) ever waits for the output. It
// is the only thread that writes standard output, letters included.
//
// Pending text sits in one ring of PENDING_CAPACITY bytes. The writer takes
// the longest run that is contiguous in the ring and writes it in one go,
// outside the lock; callers meanwhile append behind it. So when the output
// keeps up, each text is written alone the moment it arrives; when it does
// not, what queued up follows in as few writes as the ring allows.
#include "output/writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/output_device.h"
#include "platform/signals.h"
#include "platform/thread.h"

namespace {

// The last text handed over left its line open: written by the program's
// own threads only, one at a time (main, then worker, then main).
bool lineOpen = false;

// Never destroyed: exit() called by the engine runs the destructors of
// static objects while the writer still waits on them. Made once, at start;
// a program that cannot allocate these few bytes then cannot start at all.
std::mutex& lock = *new std::mutex;  // NOLINT(cert-err58-cpp)
// The writer waits for text; callers wait for room, or for the end.
std::condition_variable& textPending = *new std::condition_variable;  // NOLINT(cert-err58-cpp)
std::condition_variable& textWritten = *new std::condition_variable;  // NOLINT(cert-err58-cpp)
char pending[PENDING_CAPACITY];
size_t head = 0;  // where the oldest pending byte is
size_t used = 0;  // pending bytes, including those being written
// Letters to write after every pending byte, and before anything handed
// over after them; set and cleared under the lock.
const char16_t* letters = nullptr;
size_t letterCount = 0;
bool writerRunning = false;

bool Idle() { return used == 0 && letters == nullptr; }

uint32_t RunWriter(void*) {
  // Every signal is handled on the program's own threads.
  BlockSignalsOnThisThread();
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    textPending.wait(held, [] { return !Idle(); });
    if (used == 0) {
      held.unlock();
      WriteCharactersToDevice(letters, letterCount);
      held.lock();
      letters = nullptr;
      textWritten.notify_all();
      continue;
    }
    size_t start = head;
    size_t length = std::min(used, PENDING_CAPACITY - head);
    held.unlock();
    WriteToDevice(pending + start, length);
    held.lock();
    head = (head + length) % PENDING_CAPACITY;
    used -= length;
    textWritten.notify_all();
  }
}

}  // namespace

void PrepareOutput() {
  PrepareOutputDevice();
  IgnoreBrokenPipe();
  std::lock_guard<std::mutex> held(lock);
  if (!writerRunning) {
    // The writer runs until the process ends; its handle is never needed.
    writerRunning = StartThread(RunWriter, nullptr) != nullptr;
  }
}

void WriteOut(const char* data, size_t length) {
  if (length > 0) {
    lineOpen = data[length - 1] != '\n';
  }
  std::unique_lock<std::mutex> held(lock);
  if (!writerRunning) {
    held.unlock();
    WriteToDevice(data, length);
    return;
  }
  while (length > 0) {
    textWritten.wait(held, [] { return used < PENDING_CAPACITY && letters == nullptr; });
    size_t tail = (head + used) % PENDING_CAPACITY;
    size_t chunk = std::min({length, PENDING_CAPACITY - used, PENDING_CAPACITY - tail});
    std::memcpy(pending + tail, data, chunk);
    used += chunk;
    data += chunk;
    length -= chunk;
    textPending.notify_one();
  }
}

void EndLineOnTerminal() {
  if (lineOpen && OutputIsTerminal()) {
    WriteOut("\n", 1);
  }
}

void AwaitOutput() {
  std::unique_lock<std::mutex> held(lock);
  textWritten.wait(held, Idle);
}

bool WriteOutCharacters(const char16_t* text, size_t length) {
  if (!OutputIsTerminal()) {
    return false;
  }
  if (length > 0) {
    lineOpen = text[length - 1] != u'\n';
  }
  std::unique_lock<std::mutex> held(lock);
  if (!writerRunning) {
    held.unlock();
    WriteCharactersToDevice(text, length);
    return true;
  }
  // The text stays the caller's, so the caller waits until it is written.
  textWritten.wait(held, [] { return letters == nullptr; });
  letters = text;
  letterCount = length;
  textPending.notify_one();
  textWritten.wait(held, [] { return letters == nullptr; });
  return true;
}
