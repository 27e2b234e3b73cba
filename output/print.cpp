#include "output/print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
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

namespace {

// Text from elsewhere (the engine's message, a path) as a person sees it:
// a control character other than a line end (LF, or CR LF) or a tab would
// steer the terminal (ESC starts a command, CR and BS overwrite what is
// shown), so it is shown in ^ notation (ESC as ^[, CR as ^M); a C1 control
// and a bidirectional override or isolate, which reorder a line as shown,
// become U+FFFD.
std::u16string Visible(const char16_t* text, size_t length) {
  std::u16string shown;
  shown.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char16_t unit = text[i];  // NOLINT: i < length
    bool lineEnd = unit == u'\n' || (unit == u'\r' && i + 1 < length && text[i + 1] == u'\n');
    bool control = (unit < 0x20 || unit == 0x7F) && !lineEnd && unit != u'\t';
    bool reorders = (unit >= 0x80 && unit < 0xA0) || (unit >= 0x202A && unit <= 0x202E) ||
                    (unit >= 0x2066 && unit <= 0x2069);
    if (control) {
      shown.push_back(u'^');
      shown.push_back(static_cast<char16_t>(unit ^ 0x40));
    } else {
      shown.push_back(reorders ? u'\uFFFD' : unit);
    }
  }
  return shown;
}

}  // namespace

void PrintWide(const char16_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) {
    ++length;
  }
  // A person reading a terminal or a console sees letters, never commands.
  std::u16string shown = Visible(text, length);
  if (WriteOutCharacters(shown.c_str(), shown.size())) {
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
