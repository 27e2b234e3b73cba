// The one rule by which both consoles move their settings, flag by flag.
#pragma once

// One word of flags moved from the setting `from` to the setting `to`,
// both made from `found`, the word as the program found it: the bits either
// setting changes from `found` take `to`'s value; every other bit stays as
// it is `now`, whoever set it. Going back (`to` is `found`), this gives back
// only what the program changed, and only where it is still as the program
// set it: a flag someone else changed since has only one other value, the
// found one, which it then keeps. Two runs on one console each give back
// their own changes, so it ends as before both, in any order of ending.
template <typename Word>
constexpr Word MovedBits(Word now, Word from, Word to, Word found) {
  Word ours = static_cast<Word>((from ^ found) | (to ^ found));
  return static_cast<Word>((now & static_cast<Word>(~ours)) | (to & ours));
}
