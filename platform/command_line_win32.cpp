// Windows: "/?" asks for help, as it does of the system's own commands.
#include <string>

#include "platform/command_line.h"

bool IsSystemHelpSwitch(const char16_t* argument) { return std::u16string(argument) == u"/?"; }
