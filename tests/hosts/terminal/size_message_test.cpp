// The message shown while the window is smaller than the PC's screen: its paragraphs broken at
// words into as few lines as the width allows, of even length.
#include "hosts/terminal/size_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hosts {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : " ") + line;
  return out;
}

TEST(SizeMessage, AnEightyBy24WindowGetsTwoEvenLinesOfAdvice) {
  const std::vector<std::string> lines = SizeMessageLines(24, 80);
  const std::vector<std::string> expected = {
      "The game needs a window of at least 80 x 25 characters.",
      "This one has 80 x 24.",
      "Please make it 1 line taller (many terminals",
      "open at 80 x 24), or choose a smaller font.",
      "The game goes on as soon as the window is large enough.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(SizeMessage, LinesAreAsFewAsTheWidthAllowsAndEven) {
  const std::string paragraph =
      "Please make it 5 lines taller and 20 columns wider, or choose a smaller font.";
  struct Case {
    int width;
    std::size_t lines;
  };
  for (const Case c : {Case{80, 1}, Case{60, 2}, Case{40, 2}, Case{30, 3}, Case{20, 5}}) {
    const std::vector<std::string> lines = BreakEvenly(paragraph, c.width);
    EXPECT_EQ(lines.size(), c.lines) << c.width;
    EXPECT_EQ(Joined(lines), paragraph) << c.width;
    std::size_t shortest = paragraph.size();
    std::size_t longest = 0;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
      shortest = std::min(shortest, line.size());
      longest = std::max(longest, line.size());
    }
    // No lone last word: the lines differ by less than a longish word.
    EXPECT_LE(longest - shortest, 8u) << c.width << ": " << testing::PrintToString(lines);
  }
}

TEST(SizeMessage, AWordLongerThanTheWindowIsCutAndNothingIsEmpty) {
  const std::vector<std::string> lines = BreakEvenly("a  characterisation b", 5);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "chara", "b"}));
  EXPECT_EQ(BreakEvenly("", 10), std::vector<std::string>{""});
}

}  // namespace
}  // namespace hosts
