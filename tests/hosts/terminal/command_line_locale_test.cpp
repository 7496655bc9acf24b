// The game's words as a shell hands them over: in the encoding of the user's locale, turned into
// the code page 437 text the game reads, one byte a character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/main_sequence.h"

namespace {

std::string Joined(const char* locale, std::vector<const char*> words) {
  setenv("LC_ALL", locale, 1);
  words.insert(words.begin(), "quillmar");
  const std::string line = game::JoinArguments(static_cast<int>(words.size()), words.data());
  unsetenv("LC_ALL");
  return line;
}

TEST(CommandLineWords, ArriveInTheLocalesEncodingAndBecomeCodePage437) {
  EXPECT_EQ(Joined("C.UTF-8", {"NOSOUND", "P:jos\xc3\xa9"}), "NOSOUND P:jos\x82");
  // Eight accented letters are eight characters; a character without a byte in the code page
  // becomes "?".
  EXPECT_EQ(
      Joined("C.UTF-8", {"P:\xc3\xa9\xc3\xa0\xc3\xbc\xc3\xb1\xc3\xa9\xc3\xa0\xc3\xbc\xc3\xb1"}),
      "P:\x82\x85\x81\xa4\x82\x85\x81\xa4");
  EXPECT_EQ(Joined("C.UTF-8", {"P:\xe2\x82\xac\xe2\x95\x94"}),
            "P:?\xc9");  // the euro, a frame corner
  // Bytes that are no UTF-8, and anything past ASCII where the locale has nothing more.
  EXPECT_EQ(Joined("C.UTF-8", {"P:a\xff"
                               "b"}),
            "P:a?b");
  EXPECT_EQ(Joined("C", {"P:jos\xc3\xa9"}), "P:jos??");
  // Control characters are the same bytes, which the game shows as the code page's glyphs.
  EXPECT_EQ(Joined("C.UTF-8", {"P:\x01\x1f\x7f"}), "P:\x01\x1f\x7f");
}

}  // namespace
