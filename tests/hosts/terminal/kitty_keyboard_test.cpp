// Keys by the kitty keyboard protocol: the reports decoded into BIOS keys, and the real game on a
// terminal that speaks the protocol, where letters follow the BIOS Caps Lock rule whatever the
// keyboard's own Caps Lock did to them.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/terminal/kitty_keys.h"
#include "support/game_folder.h"
#include "support/game_pty.h"
#include "support/temp_folder.h"

namespace {

namespace gf = game_folder;
using game_pty::GameOnPty;

TEST(KittyKeys, ReportsBecomeBiosKeysWithTheCapsLockState) {
  struct Case {
    const char* parameters;
    char final_byte;
    std::optional<pc::Key> key;
    bool caps_lock;
    int signal = 0;
  };
  const Case cases[] = {
      {"97", 'u', pc::Key{'a', 30}, false},         // a: the BIOS flag decides its case
      {"97;2", 'u', pc::Key{'A', 30}, false},       // Shift+a
      {"97;65", 'u', pc::Key{'a', 30}, true},       // a with Caps Lock on: still a plain a
      {"97;66;65", 'u', pc::Key{'A', 30}, true},    // Shift+a with Caps Lock, the text ignored
      {"97;3", 'u', pc::Key{0, 30}, false},         // Alt+a
      {"49;2;33", 'u', pc::CharKey('!'), false},    // Shift+1 makes the layout's !
      {"233;1;233", 'u', pc::Key{0x82, 0}, false},  // é, in code page 437
      {"27", 'u', pc::Key{27, 1}, false},           {"13;65", 'u', pc::Key{13, 28}, true},
      {"9;2", 'u', pc::Key{0, 15}, false},           // Shift+Tab
      {"1;1", 'P', pc::Key{0, 59}, false},           // F1
      {"15;5", '~', pc::Key{0, 98}, false},          // Ctrl+F5
      {"1;5", 'D', pc::Key{0, 115}, false},          // Ctrl+Left
      {"57401;129", 'u', pc::Key{'2', 80}, false},   // keypad 2 with Num Lock
      {"57401", 'u', pc::Key{0, 80}, false},         // keypad 2 without: Down
      {"57358;65", 'u', std::nullopt, true},         // the Caps Lock key itself
      {"57441;2", 'u', std::nullopt, false},         // Shift alone
      {"99;5", 'u', std::nullopt, false, SIGINT},    // Ctrl+C
      {"122;5", 'u', std::nullopt, false, SIGTSTP},  // Ctrl+Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters) + c.final_byte);
    const std::optional<hosts::KittyKey> k = hosts::DecodeKittyKey(c.parameters, c.final_byte);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->key, c.key);
    EXPECT_EQ(k->caps_lock, c.caps_lock);
    EXPECT_EQ(k->signal, c.signal);
  }
  EXPECT_FALSE(hosts::DecodeKittyKey("2;x", 'u').has_value());
  EXPECT_FALSE(hosts::DecodeKittyKey("1", 'q').has_value());
}

TEST(KittyKeys, TheAnswerToTheQuestionSaysWhetherTheProtocolIsSpoken) {
  bool complete = false;
  EXPECT_TRUE(hosts::KittyAnswer("\x1b[?0u\x1b[?62;22c", complete));
  EXPECT_TRUE(complete);
  EXPECT_FALSE(hosts::KittyAnswer("\x1b[?62;22c", complete));
  EXPECT_TRUE(complete);
  EXPECT_FALSE(hosts::KittyAnswer("\x1b[?0", complete));
  EXPECT_FALSE(complete);
}

// Keys typed while the answer was awaited stay, in order, around the terminal's answers.
TEST(KittyKeys, KeysTypedDuringTheQuestionAreKept) {
  struct Case {
    const char* came;
    const char* typed;
  };
  for (const Case& c :
       {Case{"\x1b[?0u\x1b[?62;22c", ""}, Case{"a\x1b[?0u\x1b[?62;22cb", "ab"},
        Case{"x\x1b[?62;22c\x1b[A", "x\x1b[A"}, Case{"\x1b[?1l\x1b[?62c", "\x1b[?1l"},
        Case{"q\x1b[?62;2", "q"}, Case{"\x1b", "\x1b"}}) {
    EXPECT_EQ(hosts::TypedDuringTheAnswer(c.came), c.typed) << c.came;
  }
}

// A key report: the key's code, its modifiers (1 + Shift 1, Caps Lock 64), and the text it made.
std::string Report(int code, bool shift, bool caps_lock) {
  const int modifiers = 1 + (shift ? 1 : 0) + (caps_lock ? 64 : 0);
  return "\x1b[" + std::to_string(code) + ";" + std::to_string(modifiers) + "u";
}

class KittyGame : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<data::QuestionRecord> bank;
    for (int n = 1; n <= 60; ++n) bank.push_back(gf::PlainQuestion(n));  // every answer is A
    gf::Write(folder_ / "QUILLMAR.OPN",
              gf::Picture([](int) -> std::pair<std::uint8_t, std::uint8_t> {
                return {'T', 0x1E};
              }));
    gf::Write(folder_ / "QUILLMAR.SCR",
              gf::Picture([](int) -> std::pair<std::uint8_t, std::uint8_t> {
                return {' ', 0x07};
              }));
    gf::Write(folder_ / "QUILLMAR.ANS", gf::Bank(bank));
    gf::Write(folder_ / "QUILLMAR.QUE", testing_support::IdentityOrder(60));
    gf::Write(folder_ / "QUILLMAR.CFG", gf::Cursor(1));
  }

  // From the title to the first turn prompt, the name typed letter by letter.
  void StartWithName(GameOnPty& game, const std::string& letters, bool caps_lock,
                     const std::string& shown) {
    ASSERT_TRUE(game.WaitForText(1, "TTTT")) << game.ScreenText();
    ASSERT_TRUE(game.TypeWhenWaiting(Report(' ', false, caps_lock)));
    ASSERT_TRUE(game.WaitForText(3, "How many players (1-4)?")) << game.ScreenText();
    ASSERT_TRUE(game.TypeWhenWaiting(Report('1', false, caps_lock)));
    ASSERT_TRUE(game.WaitForText(3, "Player #1")) << game.ScreenText();
    std::string typed;
    for (char c : letters) typed += Report(c, false, caps_lock);
    ASSERT_TRUE(game.TypeWhenWaiting(typed + Report(13, false, caps_lock)));
    ASSERT_TRUE(game.WaitForText(3, shown + ", hit any key to start spinner."))
        << game.ScreenText();
  }

  // One turn with `answer` typed at the answer prompt; whether it was scored right.
  bool Answer(GameOnPty& game, const std::string& answer, bool caps_lock) {
    EXPECT_TRUE(game.TypeWhenWaiting(Report(' ', false, caps_lock)));
    EXPECT_TRUE(game.WaitForText(3, "Hit any key to stop spinner.")) << game.ScreenText();
    game.Type(Report(' ', false, caps_lock));
    EXPECT_TRUE(game.WaitFor([](const vt::Screen& s) { return s.Cells(22, 10, 1) == "█"; }))
        << game.ScreenText();
    game.Type(answer);
    bool right = false;
    EXPECT_TRUE(game.WaitFor([&](const vt::Screen& s) {
      right = s.Row(3).find("CORRECT") != std::string::npos;
      return right || s.Row(8).find("F5 for correct answer") != std::string::npos;
    })) << game.ScreenText();
    if (!right) {
      EXPECT_TRUE(game.TypeWhenWaiting(Report(' ', false, caps_lock)));
    }
    return right;
  }

  testing_support::TempFolder folder_;
};

TEST_F(KittyGame, WithCapsLockOffPlainLettersAreSmallUntilTheAnswerPromptMakesThemCapitals) {
  GameOnPty::Options options{folder_.path(), {"NOSOUND"}};
  options.kitty_keyboard = true;
  GameOnPty game(options);
  ASSERT_TRUE(game.started());
  StartWithName(game, "jo", false, "jo");
  EXPECT_GT(game.Snapshot().keyboard_modes_pushed(), 0);
  EXPECT_TRUE(Answer(game, Report('a', false, false), false));
  kill(game.pid(), SIGTERM);
  EXPECT_EQ(game.WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(game.Snapshot().keyboard_modes_pushed(), 0) << "the keyboard mode is put back";
}

TEST_F(KittyGame, WithCapsLockOnPlainLettersAreCapitalsAndShiftedOnesSmall) {
  GameOnPty::Options options{folder_.path(), {"NOSOUND"}};
  options.kitty_keyboard = true;
  GameOnPty game(options);
  ASSERT_TRUE(game.started());
  // Before the game's first CapsLockOn the flag is the keyboard's: on.
  StartWithName(game, "jo", true, "JO");
  EXPECT_TRUE(Answer(game, Report('a', false, true), true)) << "Caps Lock + a is A";
  EXPECT_FALSE(Answer(game, Report('a', true, true), true)) << "Caps Lock + Shift + a is a";
  kill(game.pid(), SIGTERM);
  EXPECT_EQ(game.WaitForExit(), 128 + SIGTERM);
}

}  // namespace
