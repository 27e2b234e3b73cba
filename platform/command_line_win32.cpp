// Windows: "/?" asks for help, as it does of the system's own commands, and
// so does "-?", which people used to other tools type.
#include <string>

#include "platform/command_line.h"

bool IsSystemHelpSwitch(const char16_t* argument) {
  std::u16string word = argument;
  return word == u"/?" || word == u"-?";
}
