// What the system's own command lines take for a request for help.
#pragma once

// True when the argument is the system's own request for help beside the
// program's --help and -h: "/?" and "-?" on Windows; none on Linux, where "/?" is a path.
bool IsSystemHelpSwitch(const char16_t* argument);
