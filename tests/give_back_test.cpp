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

// A key wait (raw: no echo, no line input, no Q) looks at the word again;
// `mask` is E | L | Q, the bits the key setting decides.
struct ReclaimCase : NamedCase {
  uint32_t now, found, forRun;
  uint32_t expected, foundAfter, forRunAfter;
};

class KeyWait : public ::testing::TestWithParam<ReclaimCase> {};

TEST_P(KeyWait, ReclaimsTheKeySettingAndGivesBackWhatOthersSet) {
  const ReclaimCase& tested = GetParam();
  uint32_t found = tested.found;
  uint32_t forRun = tested.forRun;
  EXPECT_EQ(Reclaimed<uint32_t>(tested.now, E | L | Q, &found, &forRun, X), tested.expected);
  EXPECT_EQ(found, tested.foundAfter);
  EXPECT_EQ(forRun, tested.forRunAfter);
}

INSTANTIATE_TEST_SUITE_P(Rule, KeyWait,
                         ::testing::Values(
                             // Nobody changed anything: nothing moves.
                             ReclaimCase{"Untouched", X, E | L | Q, L | Q, X, E | L | Q, L | Q},
                             // Another run gave its own back (echo, line input and Q on): the key
                             // setting again. The found setting keeps them on; the run's keeps
                             // its own echo and line input, and follows Q, which it had as found.
                             ReclaimCase{"AnotherRunGaveItsBack", E | L | X | Q, E | L, L, X, E | L | Q,
                                         L | Q},
                             // Someone turned X off: the key wait does not decide X (it is
                             // outside the mask), so it stays as they set it, and nothing is
                             // taken over.
                             ReclaimCase{"OutsideTheMask", 0, E | L | Q, L | Q, 0, E | L | Q, L | Q}),
                         CaseName());

}  // namespace
