// Standard output's writer: every text the program prints is handed to a
// writer thread of its own.
//
// The engine draws the bar from inside its progress calls, so a write that
// blocks there (a pipe nobody reads yet, a console paused with Ctrl+S or
// held by a selection) would hold the device in the middle of its
// configuration. So a caller hands its text over and goes on at once. When
// nothing is pending the writer writes each text the moment it arrives, so
// a star is shown as it is drawn; while the output cannot take more, texts
// queue up and follow, whole and in order, as soon as it moves again.
//
// Nothing is written after the process ends: whoever ends the process, or
// waits for a person to read the output, calls AwaitOutput first.
#pragma once

#include <cstddef>

// Prepares standard output for the run and starts its writer. Output that
// nobody reads any more (a closed pipe, a full disk) must never stop the
// configuration. Without a writer (it could not be started) every text is
// written before WriteOut returns.
void PrepareOutput();

// Hands the bytes to the writer and returns. Pending text is bounded: past
// PENDING_CAPACITY the caller waits until the writer has made room. The
// writer continues short writes, waits on a full non-blocking pipe, and
// drops a text whose write fails.
void WriteOut(const char* data, size_t length);

// When standard output is a terminal or a console, writes 16-bit text as the
// characters its units stand for, after everything handed over before it,
// and returns true (OutputIsTerminal and WriteCharactersToDevice in
// platform/output_device.h say how). The call waits until the output has
// taken it: the program writes letters only in its reports, between the
// engine's calls, never inside one. Otherwise (a file, a pipe) writes
// nothing and returns false: scripts read bytes there.
bool WriteOutCharacters(const char16_t* text, size_t length);

// When standard output is a terminal or a console and the last text handed
// over left its line open (a prompt, say), hands over a line end, so that
// the shell's prompt or the next command starts on a line of its own. A
// file or a pipe gets nothing: scripts read exactly the program's text.
void EndLineOnTerminal();

// Blocks until everything handed over has been written, or its write has
// failed.
void AwaitOutput();

// How much text may wait for the output before a caller waits as well.
constexpr size_t PENDING_CAPACITY = size_t{1} << 20;
