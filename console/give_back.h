// The rules by which both consoles move their settings, flag by flag.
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

// One word of flags under a key wait, looked at again: where `now` differs
// from the key setting `key` in the bits of `mask`, someone else (a second
// run whose own wait ended) has set them. The found setting takes `now`'s
// values there, since that is what whoever changed them wants back, and so
// does the run's where it had them as found; the word returned has the key
// setting's values again.
template <typename Word>
Word Reclaimed(Word now, Word mask, Word* found, Word* forRun, Word key) {
  Word changed = static_cast<Word>((now ^ key) & mask);
  Word runFollows = static_cast<Word>(changed & static_cast<Word>(~(*forRun ^ *found)));
  *found = static_cast<Word>((*found & static_cast<Word>(~changed)) | (now & changed));
  *forRun = static_cast<Word>((*forRun & static_cast<Word>(~runFollows)) | (now & runFollows));
  return static_cast<Word>((now & static_cast<Word>(~changed)) | (key & changed));
}
