// The program's text conventions: every text goes to standard output, in the
// order printed, through the output's writer (output/writer.h), which takes
// it at once and writes it as soon as the output can take it; 16-bit text is
// written as narrow text. Everything above the output layer prints through
// these.
#pragma once

#include <cstddef>

// Writes the text exactly as it stands; no character is taken as a directive.
void Print(const char* text);

// Writes the text formatted with the usual printf directives.
void PrintFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes 16-bit text up to the first zero unit, or at most `capacity` units
// when there is none. To a terminal or a console it is shown as the
// characters its units stand for, and as text only: a control character
// other than a line end or a tab is shown in ^ notation (ESC as ^[), a C1
// control or a bidirectional override as U+FFFD, so that text from
// elsewhere (the engine's message, a path) cannot steer the terminal.
// Elsewhere (a file, a pipe) it is written as narrow text, as scripts read
// it: each unit up to 0xFF becomes the byte of the same value; a wider unit
// has no byte form and becomes '?'.
void PrintWide(const char16_t* text, size_t capacity);
