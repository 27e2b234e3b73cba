// The command line of a program that Windows helpers of the tests start.
#pragma once

#include <string>

// The words from argv[first] on, each quoted, as one command line; `first`
// is the program. The tests' words hold no quotes.
inline std::wstring CommandLineFrom(int argc, const wchar_t* const* argv, int first) {
  std::wstring command;
  for (int i = first; i < argc; ++i) {
    command += (i == first ? L"\"" : L" \"") + std::wstring(argv[i]) + L"\"";
  }
  return command;
}
