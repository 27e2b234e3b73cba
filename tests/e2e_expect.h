// What the end-to-end tests of both systems expect of a run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_harness.h"
#include "tests/golden.h"

namespace e2e {

// A working configuration in the working directory, with `simulate` as the
// content of its simulate element when not empty.
inline Scenario WithConfiguration(const std::string& simulate, const std::string& name = "setup.xml") {
  Scenario setup;
  setup.files[name] = Configuration(simulate);
  return setup;
}

// A run of a working configuration: configured by the engine, or the load
// failure when no engine could be loaded (status -1, 255 as a Linux parent
// and Wine both see it).
inline void ExpectEngineLoaded(const Result& result, bool loaded) {
  if (loaded) {
    EXPECT_EQ(result.out, golden::HEADER + golden::Bar(73) + golden::Report(golden::SUCCESS, 0));
    EXPECT_EQ(result.status, 0);
  } else {
    EXPECT_EQ(result.out, golden::HEADER + golden::LOAD_FAILURE + golden::Report("", 0));
    EXPECT_EQ(result.status, 255);
  }
}

}  // namespace e2e
