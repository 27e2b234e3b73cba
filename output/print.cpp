#include "output/print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/writer.h"
#include "platform/text.h"

void Print(const char* text) { WriteOut(text, std::strlen(text)); }

// printf-style on purpose: the format attribute on the declaration lets the
// compiler check every format against its arguments.
void PrintFormat(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  // Short lines fit the buffer on the stack; a longer one (a path in it) is
  // formatted again into one of its own size, never cut.
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0 && static_cast<size_t>(length) < sizeof line) {
    WriteOut(line, static_cast<size_t>(length));
  } else if (length > 0) {
    std::vector<char> longer(static_cast<size_t>(length) + 1);
    if (std::vsnprintf(longer.data(), longer.size(), format, again) == length) {
      WriteOut(longer.data(), static_cast<size_t>(length));
    }
  }
  va_end(again);
}

void PrintWide(const char16_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) {
    ++length;
  }
  // A person reading a terminal or a console sees letters.
  if (WriteOutCharacters(text, length)) {
    return;
  }
  char narrow[256];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    narrow[used++] = NarrowUnit(text[i]);
    if (used == sizeof narrow) {
      WriteOut(narrow, used);
      used = 0;
    }
  }
  WriteOut(narrow, used);
}
