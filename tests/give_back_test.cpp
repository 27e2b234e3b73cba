// The rule both consoles move their settings by: what the program changed
// goes back where it is still as the program set it; what anyone else set
// stays. Bits: E echo (1), L line input (2), X flow control (4), Q a flag
// nobody here touches (8).
#include "console/give_back.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/case_name.h"

namespace {

constexpr uint32_t E = 1, L = 2, X = 4, Q = 8;

struct MoveCase : NamedCase {
  uint32_t now, from, to, found, expected;
};

class GiveBack : public ::testing::TestWithParam<MoveCase> {};

TEST_P(GiveBack, MovesOnlyThisProgramsBits) {
  const MoveCase& move = GetParam();
  EXPECT_EQ(MovedBits(move.now, move.from, move.to, move.found), move.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, GiveBack,
    ::testing::Values(
        // The run took echo and flow control off; nothing else changed them.
        MoveCase{"TakingForTheRun", E | L | X | Q, E | L | X | Q, L | Q, E | L | X | Q, L | Q},
        MoveCase{"GivingBackTheRun", L | Q, L | Q, E | L | X | Q, E | L | X | Q, E | L | X | Q},
        // Someone else turned Q off meanwhile: it stays off.
        MoveCase{"OthersFlagStays", L, L | Q, E | L | X | Q, E | L | X | Q, E | L | X},
        // A second run already gave echo back: it stays on, and the rest
        // goes back too.
        MoveCase{"AlreadyGivenBack", E | L | Q, L | Q, E | L | X | Q, E | L | X | Q, E | L | X | Q},
        // The key wait (raw: no echo, no line input) over the run's setting.
        MoveCase{"RunToKey", L | Q, L | Q, Q, E | L | X | Q, Q},
        MoveCase{"KeyBackToRun", Q, Q, L | Q, E | L | X | Q, L | Q},
        // A run whose found setting was another run's raw one changes
        // nothing, so gives nothing back over what the first put back.
        MoveCase{"FoundAnothersRawMode", E | L | X | Q, Q, Q, Q, E | L | X | Q}),
    CaseName());

}  // namespace
