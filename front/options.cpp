/*
 * Answers the two requests made instead of a run: help and version. Each argument is compared
 * whole, so anything else, a longer word included, is taken as the XML path. ShowVersion prints
 * the program's line itself, then leaves the engine's part and the verdict to ShowEngineReport.
 */
#include "front/options.h"

#include <string>

#include "front/version.h"
#include "output/print.h"
#include "platform/command_line.h"
#include "run/engine_report.h"

namespace {

// Printed through Print, not PrintFormat, so the text is written exactly as it stands and a
// percent sign in it would need no escaping.
const char USAGE[] =
    "Usage: quillon-config XML-PATH [EXIT-MODE]\n"
    "       quillon-config --version\n"
    "       quillon-config --help (or -h)\n"
    "\n"
    "Configures a Quillon 3 scanner/imager from the XML file XML-PATH through the\n"
    "maker's configuration engine, Quennix.dll. A failed attempt is retried up to\n"
    "three times. A file named --help, -h or --version is given as ./--help.\n"
    "\n"
    "EXIT-MODE: what follows the 1.5 s pause after the final report\n"
    "  none, 0  the program ends\n"
    "  1        a key press when the engine's code is 100 or more, else 1.5 s more\n"
    "  2        a key press (so does any text other than 0 to 3)\n"
    "  3        5 s more\n"
    "A key press is waited for only where someone can press it (on Linux, in the\n"
    "terminal's foreground process group). A terminal nobody watches (ssh -t,\n"
    "script, a fleet tool over SSH) is still a terminal: pass 0 or none there.\n"
    "An engine that cannot be loaded is named, and 5 s pass before the report.\n"
    "\n"
    "Exit status:\n"
    "  0           the engine reported success\n"
    "  -1          nothing was configured: no path, no engine, or a last attempt\n"
    "              that failed without a code (255 on Linux)\n"
    "  any other   the engine's return code from the last attempt; on Linux its\n"
    "              low 8 bits, or 255 when those are all 0\n"
    "  0xC000013A  Windows: Ctrl+C, Ctrl+Break or the window closed during a run\n"
    "\n"
    "The engine is looked for beside the program first, then where the system\n"
    "looks for libraries (Linux: LD_LIBRARY_PATH, then the dynamic loader's\n"
    "directories; Windows: the system folders, then PATH), never in the current\n"
    "directory; the first file of that name is the engine. --version shows which\n"
    "file a run would use, or why none.\n";

}  // namespace

bool IsHelpRequest(const char16_t* argument) {
  std::u16string word = argument;
  // The match is exact and case-sensitive: "--HELP" or "--helpx" is not a help request and goes on
  // to a run as a file name.
  return word == u"--help" || word == u"-h" || IsSystemHelpSwitch(argument);
}

bool IsVersionRequest(const char16_t* argument) { return std::u16string(argument) == u"--version"; }

void ShowHelp() { Print(USAGE); }

bool ShowVersion() {
  std::string builtFor = ProgramBuiltFor();
  // An empty architecture string is shown as "unknown", so the line always has its parenthesised
  // part.
  PrintFormat("quillon-config %s (%s)\n", QUILLON_VERSION, builtFor.empty() ? "unknown" : builtFor.c_str());
  // ConsoleMain turns this result into the exit status: true ends with 0, false with -1.
  return ShowEngineReport(builtFor);
}
