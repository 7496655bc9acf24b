// The line host on a pseudo-terminal: the real game told as lines of plain text, played by ear
// through the run of support/narrated_game.h, and the same lines as the headless PC's narrator
// tells of the same run.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/game_pty.h"
#include "support/narrated_game.h"
#include "support/temp_folder.h"

namespace {

using game_pty::GameOnPty;

// The lines of the output as told: without the terminal's carriage returns, the blank lines that
// set prompts apart and the prompts' "> ".
std::vector<std::string> ToldLines(std::string_view output) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : output) {
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.starts_with("> ")) line.erase(0, 2);
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(LineHost, TellsTheNarratedRunAsPlainLinesAsTheHeadlessPcDoes) {
  testing_support::TempFolder folder;
  narrated_game::SetUpFolder(folder.path());
  GameOnPty::Options options;
  options.folder = folder.path();
  options.environment = {"QUILLMAR_HOST=lines"};
  GameOnPty game(options);
  ASSERT_TRUE(game.started());

  std::size_t from = 0;
  for (const narrated_game::Step& step : narrated_game::Steps()) {
    std::size_t heard = 0;
    const bool told = game.WaitForOutput([&](std::string_view output) {
      const std::vector<std::string> lines = ToldLines(output);
      for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].starts_with(step.heard)) {
          heard = i;
          return true;
        }
      }
      return false;
    });
    ASSERT_TRUE(told) << "not told: " << step.heard << "\n" << Joined(ToldLines(game.Output()));
    from = heard + 1;
    for (const narrated_game::Press& press : step.keys(ToldLines(game.Output()))) {
      if (step.waits_for_key) {
        ASSERT_TRUE(game.TypeWhenWaiting(press.bytes)) << step.heard;
      } else {
        game.Type(press.bytes);
      }
    }
  }
  ASSERT_EQ(game.WaitForExit(), 0) << Joined(ToldLines(game.Output()));

  const std::string output = game.Output();
  for (char c : output) {
    const auto b = static_cast<unsigned char>(c);
    ASSERT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << "a control byte " << int{b} << " in\n"
                                                     << output;
  }
  const std::vector<std::string> lines = ToldLines(output);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i], lines[i - 1]) << "told twice in a row";
  }

  narrated_game::HeadlessRun headless;
  ASSERT_EQ(headless.Run(), 0);
  std::vector<std::string> expected;
  for (const hosts::ToldLine& l : headless.told) {
    expected.push_back(narrated_game::WithoutNumbers(l.text));
  }
  std::vector<std::string> got;
  for (const std::string& l : lines) got.push_back(narrated_game::WithoutNumbers(l));
  EXPECT_EQ(Joined(got), Joined(expected));
}

}  // namespace
