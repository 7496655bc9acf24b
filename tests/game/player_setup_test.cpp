// Player setup on the headless PC: the player count prompt, the names typed in the editor, the
// names centred on row 20, the one-player game from the command line, and the WorkScreen.
#include "game/player_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/dos.h"

namespace {

const pc::Key kEnter = pc::CharKey(13);
const pc::Key kEsc = pc::CharKey(27);

class PlayerSetupTest : public ::testing::Test {
 protected:
  PlayerSetupTest() {
    // A stand-in playing field: dots everywhere, so that what setup writes and erases shows.
    for (int r = 1; r <= 25; ++r) g.con.PrintAt(std::string(80, '.'), r, 1, 0x1E);
    g.con.PrintAt("Sound ON ", 25, 71, 15);
  }

  int Beeps() const {
    int n = 0;
    for (const hosts::SpeakerTone& t : pc.Tones()) n += std::abs(t.frequency - 400) < 4;
    return n;
  }
  std::string At(int row, int column, int length) const {
    return pc.Row(row).substr(static_cast<std::size_t>(column - 1),
                              static_cast<std::size_t>(length));
  }
  // Runs setup, noting whether the farewell screen came up on the way.
  bool SetUpAndLeave() {
    bool farewell = false;
    pc.OnWait(
        [&farewell](hosts::HeadlessPc& p) { farewell |= p.ScreenContains("Thanks for Playing"); });
    EXPECT_THROW(game::SetUpPlayers(g), pc::RunEnd);
    return farewell;
  }
  void ExpectPromptLineErased() const {
    EXPECT_EQ(At(3, 19, 41), "." + std::string(39, ' ') + ".");
    for (int c = 20; c <= 58; ++c) EXPECT_EQ(pc.AttrAt(3, c), 0) << c;
  }
  void ExpectName(int player, const std::string& name, int column) const {
    EXPECT_EQ(g.players[static_cast<std::size_t>(player - 1)].name, name) << player;
    EXPECT_EQ(At(20, column, static_cast<int>(name.size())), name) << player;
    EXPECT_EQ(pc.CharAt(20, column - 1), '.') << player;
    EXPECT_EQ(pc.CharAt(20, column + static_cast<int>(name.size())), '.') << player;
    for (int c = column; c < column + static_cast<int>(name.size()); ++c) {
      EXPECT_EQ(pc.AttrAt(20, c), 15) << player << " column " << c;
    }
  }

  hosts::HeadlessPc pc;
  game::GameState g{pc.machine()};
};

TEST(NameStartColumn, CentresEveryLengthOnEachPlayersColumn) {
  constexpr int kOffset[9] = {0, 1, 1, 1, 2, 3, 3, 3, 4};
  constexpr int kCentre[5] = {0, 23, 33, 43, 53};
  for (int player = 1; player <= 4; ++player) {
    for (int length = 1; length <= 8; ++length) {
      EXPECT_EQ(game::NameStartColumn(player, length), kCentre[player] - kOffset[length])
          << "player " << player << " length " << length;
    }
  }
  EXPECT_EQ(game::NameStartColumn(1, 8), 19);
  EXPECT_EQ(game::NameStartColumn(2, 5), 30);
}

struct NameCase {
  const char* name;
  std::vector<pc::Key> keys;
  std::string player_name;
  int column;  // where it starts on row 20
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<pc::Key> Typed(const std::string& text, std::vector<pc::Key> more = {kEnter}) {
  std::vector<pc::Key> keys;
  for (char c : text) keys.push_back(pc::CharKey(static_cast<std::uint8_t>(c)));
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

const NameCase kNameCases[] = {
    {"TypedName", Typed("BOB"), "BOB", 22},
    {"EightLettersNeedNoEnter", Typed("ABCDEFGH", {}), "ABCDEFGH", 19},
    {"EmptyNameBecomesPlayerAndDigit", Typed(""), "Player 1", 19},
    {"BlanksOnlyBecomePlayerAndDigit", Typed("   "), "Player 1", 19},
    {"ClearedFieldBecomesPlayerAndDigit", Typed("AB", {pc::AltKey('c'), kEnter}), "Player 1", 19},
    {"LeadingBlanksStayAndCountForCentring", Typed(" AB"), " AB", 22},
    {"InnerBlanksStay", Typed("A B"), "A B", 22},
    {"GoingBackAcceptsTheName", Typed("JO", {pc::ExtendedKey(pc::Scan::kUp)}), "JO", 22},
};

class OneName : public PlayerSetupTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OneName, NameAndPlace) {
  const NameCase& c = GetParam();
  pc.Queue("1");
  for (const pc::Key& k : c.keys) pc.Queue(k);
  game::SetUpPlayers(g);
  EXPECT_EQ(g.player_count, 1);
  ExpectName(1, c.player_name, c.column);
  ExpectPromptLineErased();
  EXPECT_EQ(pc.QueuedKeys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, OneName, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerSetupTest, FourPlayersEachUnderTheirColumn) {
  pc.Queue("4");
  for (const char* name : {"A", "BB", "", "DDDDD"}) {
    pc.Queue(name);
    pc.Queue(kEnter);
  }
  game::SetUpPlayers(g);
  EXPECT_EQ(g.player_count, 4);
  ExpectName(1, "A", 22);
  ExpectName(2, "BB", 32);
  ExpectName(3, "Player 3", 39);
  ExpectName(4, "DDDDD", 50);
  ExpectPromptLineErased();
  EXPECT_EQ(Beeps(), 5) << "the count prompt and once before each name";
}

TEST_F(PlayerSetupTest, PromptsAndTheNameFieldOnRow3) {
  std::string count_prompt;
  std::string name_line;
  std::string name_attributes;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    const std::string row = p.Row(3);
    if (count_prompt.empty()) count_prompt = row.substr(20, 23);
    // The second name's field drawn and waiting for its first key.
    if (name_line.empty() && row.substr(20, 9) == "Player #2" && row.substr(31, 8) == "        ") {
      name_line = row.substr(18, 22);
      name_attributes = p.Attributes(3).substr(2 * 18, 2 * 22);
    }
  });
  pc.Queue("2AL\rBO\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(count_prompt, "How many players (1-4)?");
  // Columns 19-40: the count prompt erased from column 20, "Player #2" from 21, the field at 32.
  EXPECT_EQ(name_line, ". Player #2           ");
  EXPECT_EQ(name_attributes,
            "1E00"
            "0F0F0F0F0F0F0F0F0F"
            "0000"
            "7070707070707070"
            "00");
}

TEST_F(PlayerSetupTest, CountPromptAsksAgainForAnyOtherKey) {
  pc.Queue("05a\r");
  pc.Queue("1");
  pc.Queue("JO\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(g.player_count, 1);
  EXPECT_EQ(Beeps(), 6) << "five prompts, one name";
}

TEST_F(PlayerSetupTest, F2AtTheCountPromptTogglesTheSound) {
  pc.QueueF(2);
  pc.QueueF(2);
  pc.QueueF(2);
  pc.Queue("1JO\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(g.sound_mode, "");
  EXPECT_EQ(At(25, 71, 9), "Sound OFF");
  EXPECT_EQ(Beeps(), 2) << "full sound for the first and third prompt only";
}

TEST_F(PlayerSetupTest, F2InTheNameFieldTogglesTheSound) {
  pc.Queue("1J");
  pc.QueueF(2);
  pc.Queue("O\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(g.sound_mode, "");
  EXPECT_EQ(g.players[0].name, "JO");
  EXPECT_EQ(At(25, 71, 9), "Sound OFF");
}

TEST_F(PlayerSetupTest, F1AtTheCountPromptShowsItsHelpAndAsksAgain) {
  bool help_seen = false;
  std::string prompt_after_help;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    const bool help = p.Row(1).find("Number of players help") != std::string::npos;
    if (help) help_seen = true;
    if (help_seen && !help && prompt_after_help.empty())
      prompt_after_help = p.Row(3).substr(20, 23);
  });
  pc.QueueF(1);
  pc.Queue("x2AL\rBO\r");  // x closes the page
  game::SetUpPlayers(g);
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(prompt_after_help, "How many players (1-4)?");
  EXPECT_EQ(g.player_count, 2);
  EXPECT_EQ(Beeps(), 4) << "the prompt twice, then once per name";
}

TEST_F(PlayerSetupTest, HelpInsideTheNameFieldLeavesTheColoursRight) {
  std::string second_prompt_attributes;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    if (p.Row(3).substr(20, 9) == "Player #2" && second_prompt_attributes.empty()) {
      second_prompt_attributes = p.Attributes(3).substr(2 * 20, 2 * 9);
    }
  });
  pc.Queue("2AL");
  pc.QueueF(1);
  pc.Queue("x\rBO\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(second_prompt_attributes, "0F0F0F0F0F0F0F0F0F");
  ExpectName(1, "AL", 22);
  ExpectName(2, "BO", 32);
}

TEST_F(PlayerSetupTest, EscAtTheCountPromptLeaves) {
  pc.Queue(kEsc);
  EXPECT_TRUE(SetUpAndLeave());
}

TEST_F(PlayerSetupTest, EscOnTheSecondNameLeavesThoughTheFirstWasAccepted) {
  pc.Queue("2AL\rB");
  pc.Queue(kEsc);
  EXPECT_TRUE(SetUpAndLeave());
  EXPECT_EQ(g.players[0].name, "AL");
}

TEST_F(PlayerSetupTest, NameFromTheCommandLineAsksNothing) {
  g.players[0].name = "JO";
  pc.Queue("3");
  game::SetUpPlayers(g);
  EXPECT_EQ(g.player_count, 1);
  ExpectName(1, "JO", 22);
  EXPECT_EQ(pc.QueuedKeys(), 1u) << "no key was read";
  EXPECT_TRUE(pc.Tones().empty());
  EXPECT_EQ(pc.Tick(), 0);
  EXPECT_EQ(At(3, 1, 80), std::string(80, '.')) << "no prompt";
}

TEST_F(PlayerSetupTest, WorkScreenIsTheScreenWithNamesAndNoPrompt) {
  pc.Queue("2AL\rBO\r");
  game::SetUpPlayers(g);
  EXPECT_EQ(g.work_screen, pc.machine().video.page0);
  // The snapshot holds the names and the status field.
  EXPECT_EQ(g.work_screen[pc::CellOffset(20, 22)], 'A');
  EXPECT_EQ(g.work_screen[pc::CellOffset(25, 71)], 'S');
}

TEST_F(PlayerSetupTest, WorkScreenFromTheCommandLineName) {
  g.players[0].name = "ABCDEFGH";
  game::SetUpPlayers(g);
  EXPECT_EQ(g.work_screen, pc.machine().video.page0);
  ExpectName(1, "ABCDEFGH", 19);
}

}  // namespace
