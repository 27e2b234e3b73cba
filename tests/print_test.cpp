// The text conventions: a formatted line of any length is written whole.
#include "output/print.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fake_platform.h"

namespace {

TEST(PrintFormat, WritesALineLongerThanItsBufferWhole) {
  fake::transcript.clear();
  std::string path(300, 'p');
  PrintFormat("A run would not load it: %s.\n", path.c_str());
  EXPECT_EQ(fake::transcript, "A run would not load it: " + path + ".\n");
}

}  // namespace
