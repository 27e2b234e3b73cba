// Standard output's characters on Windows: the console's own wide output.
#include <windows.h>

#include "platform/console.h"

bool WriteOutCharacters(const char16_t* text, size_t length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
    return false;
  }
  // Written directly, after everything handed over before it. The report
  // is written between the engine's calls, never inside one, so this wait
  // cannot hold the engine.
  AwaitOutput();
  const wchar_t* units = reinterpret_cast<const wchar_t*>(text);
  while (length > 0) {
    DWORD chunk = length > 0x4000 ? 0x4000 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteConsoleW(output, units, chunk, &written, nullptr) || written == 0) {
      break;
    }
    units += written;
    length -= written;
  }
  return true;
}
