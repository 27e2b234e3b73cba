// Ending the process on Windows, which keeps the whole 32-bit status.
#include <windows.h>

#include "platform/console.h"
#include "platform/process.h"

// Everything handed to standard output is written first.
void EndProcess(int32_t status) {
  AwaitOutput();
  ExitProcess(static_cast<UINT>(status));
}
