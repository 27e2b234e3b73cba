// The device behind standard output, written directly: what the console's
// writer thread uses underneath.
#pragma once

#include <cstddef>

// Prepares the standard handles, before anything else opens a file: one
// that was closed at start is opened on the null device, so that no file
// opened later (the terminal, the engine's own) takes its place and gets
// the program's output. Output that nobody reads any more (a closed pipe,
// a full disk) must fail its write rather than end the process.
void PrepareOutputDevice();

// Called first on the writer thread. On POSIX systems the writer takes no
// signal: every handler runs on the program's own threads, and no write of
// the writer is ever cut short by one.
void PrepareWriterThread();

// Writes all the bytes to standard output before returning: short writes
// continued, a full non-blocking pipe waited for. Returns when every byte is
// written or a write has failed; the rest is then dropped.
void WriteToDevice(const char* data, size_t length);
