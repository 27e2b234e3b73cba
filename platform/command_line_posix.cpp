// Linux: "--help" is the one request for help; "/?" names a file.
#include "platform/command_line.h"

bool IsSystemHelpSwitch(const char16_t* /*argument*/) { return false; }
