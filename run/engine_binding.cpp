#include "run/engine_binding.h"

#include "output/print.h"
#include "platform/sleep.h"
#include "progress/progress_display.h"
#include "run/engine_call.h"
#include "run/engine_search.h"

LibraryHandle configLibrary = nullptr;
ConfigFromXmlFileFn configFromXmlFile = nullptr;
GetReturnCodeMessageFn getReturnCodeMessage = nullptr;
int32_t returnCode = 0;
int32_t lastAttemptOk = 0;
bool engineReached = false;
bool engineMixesConventions = false;

namespace {

// Long enough for the operator to read the load failure.
constexpr uint32_t LOAD_FAILURE_MS = 5000;

}  // namespace

bool LoadConfigLibrary() {
  configLibrary = OpenEngineLibrary();
  if (configLibrary == nullptr) {
    return false;
  }
  configFromXmlFile =
      reinterpret_cast<ConfigFromXmlFileFn>(FindSymbol(configLibrary, CONFIG_FROM_XML_FILE_NAME));
  if (configFromXmlFile != nullptr) {
    getReturnCodeMessage =
        reinterpret_cast<GetReturnCodeMessageFn>(FindSymbol(configLibrary, GET_RETURN_CODE_MESSAGE_NAME));
    if (getReturnCodeMessage != nullptr && LearnEngineConvention(getReturnCodeMessage)) {
      return true;
    }
  }
  CloseLibrary(configLibrary);
  configLibrary = nullptr;
  return false;
}

void RunAttempt(const char16_t* xmlPath) {
  ResetBarForAttempt();

  bool outcome = false;
  if (configLibrary == nullptr && !LoadConfigLibrary()) {
    Print("Could not load the Quennix.dll library.\n");
    SleepMs(LOAD_FAILURE_MS);
  } else if (configFromXmlFile != nullptr) {
    engineReached = true;
    bool agreesWithBinding = true;
    outcome = CallConfigFromXmlFile(configFromXmlFile, xmlPath, &returnCode, 0, &agreesWithBinding) != 0;
    if (!agreesWithBinding) {
      engineMixesConventions = true;
      // Starts on a line of its own; the report's newline ends it.
      Print("\nThe Quennix.dll library mixes calling conventions: no further attempt is made.");
    }
  }
  lastAttemptOk = outcome ? 1 : 0;
}

void ReportReturnCode() {
  int32_t code = returnCode;
  Print("\n");

  // All zeros: an engine that writes a few units and no terminator leaves
  // its message ended right after them, never followed by stack garbage.
  char16_t message[MESSAGE_CAPACITY] = {};
  if (configLibrary == nullptr) {
    LoadConfigLibrary();
  }
  if (configLibrary != nullptr && getReturnCodeMessage != nullptr) {
    int32_t capacity = MESSAGE_CAPACITY;
    CallGetReturnCodeMessage(getReturnCodeMessage, message, &capacity, code);
  }
  // A message the engine did not terminate ends at the buffer's end.
  PrintWide(message, MESSAGE_CAPACITY);
  PrintFormat(" Return Code = %d\n", code);

  CloseBarAfterReport();
}
