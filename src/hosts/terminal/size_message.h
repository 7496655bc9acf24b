// What the terminal shows instead of the game while its window is smaller than 80 x 25: a few
// centred paragraphs, each broken at words into lines of even length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hosts {

// The paragraph in as few lines of at most `width` characters as the words allow, with the
// line lengths as even as that number of lines permits. A word longer than `width` is cut.
std::vector<std::string> BreakEvenly(std::string_view paragraph, int width);

// The message's lines, top to bottom, for a window of `rows` x `columns`.
std::vector<std::string> SizeMessageLines(int rows, int columns);

}  // namespace hosts
