// The device behind standard output, written directly. Only the output's
// writer (output/writer.h) writes here; everything else goes through it.
#pragma once

#include <cstddef>

// Prepares the standard handles, before anything else opens a file: one
// that was closed at start is opened on the null device, so that no file
// opened later (the terminal, the engine's own) takes its place and gets
// the program's output. Also decides, once, whether standard output is a
// terminal or a console.
void PrepareOutputDevice();

// True when standard output is a terminal (Linux) or a console (Windows),
// where a person reads letters; false for a file, a pipe or the null device,
// where scripts read bytes. Decided by PrepareOutputDevice.
bool OutputIsTerminal();

// Writes all the bytes to standard output before returning: short writes
// continued, a full non-blocking pipe waited for. Returns when every byte is
// written or a write has failed; the rest is then dropped.
void WriteToDevice(const char* data, size_t length);

// Writes 16-bit text to the terminal or console behind standard output as
// the characters its units stand for, before returning: on Windows through
// the console's own wide output; on Linux in the encoding of the user's
// locale (LC_ALL, LC_CTYPE, LANG), a character the encoding lacks as '?' and
// a unit that is not valid UTF-16 as U+FFFD. Only when OutputIsTerminal().
void WriteCharactersToDevice(const char16_t* text, size_t length);
