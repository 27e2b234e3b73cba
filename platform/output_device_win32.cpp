// Standard output on Windows, through WriteFile on the standard output
// handle: the bytes reach a console, a file or a pipe unchanged, with no
// text-mode translation and no buffer.
#include <windows.h>

#include "platform/output_device.h"

namespace {

// How long to wait before trying a pipe in PIPE_NOWAIT mode again.
constexpr DWORD FULL_PIPE_RETRY_MS = 1;

bool outputIsConsole = false;

}  // namespace

void PrepareOutputDevice() {
  // A closed pipe or a full disk makes WriteFile fail; the failure is
  // dropped. A standard handle the program was started without goes to NUL.
  const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD which : handles) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      HANDLE null = CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (null != INVALID_HANDLE_VALUE) {
        SetStdHandle(which, null);
      }
    }
  }
  DWORD mode = 0;
  outputIsConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool OutputIsTerminal() { return outputIsConsole; }

void WriteToDevice(const char* data, size_t length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD piece = 0x10000;
  while (length > 0) {
    DWORD chunk = length > piece ? piece : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(output, data, chunk, &written, nullptr)) {
      return;
    }
    if (written == 0) {
      // A pipe in PIPE_NOWAIT mode takes a write whole or not at all, and
      // reports success either way: a piece larger than its free space
      // (or its whole buffer) is never taken. Smaller pieces, down to one
      // byte, then a wait for its reader; never a drop.
      if (chunk > 1) {
        piece = chunk / 2;
      } else {
        Sleep(FULL_PIPE_RETRY_MS);
      }
      continue;
    }
    data += written;
    length -= written;
  }
}

void WriteCharactersToDevice(const char16_t* text, size_t length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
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
}
