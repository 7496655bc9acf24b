// Whole games on the headless PC, played by a script that reads the screen and presses keys: the
// scores, the files, the sounds, several games in a row, and a long soak with random keys.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/music.h"
#include "game/end_game.h"
#include "game/round_loop.h"
#include "play_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime, which keeps its own heap.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using play::KeyFor;
using play::LetterOf;
using play::Table;
using play::WrongKeyFor;

TEST(Scenario, OnePlayerTenTurnsOfRightWrongLateAndTimedOutAnswers) {
  Table t;
  t.Seat({"JO"});
  std::vector<std::string> reveals;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::AtReveal(pc) && (reveals.empty() || reveals.back() != pc.Row(8)))
      reveals.push_back(pc.Row(8));
  });
  // Turn by turn, with the question asked (the cursor starts at 1), the spun value and the points.
  t.Turn("JO", 18, KeyFor(LetterOf(1)));  // 1000, at once: +1000
  t.Turn("JO", 9, WrongKeyFor(2));        // 250, wrong: 0, then the answer on F5
  t.script.On("F5", play::AtF5Offer, play::FKey(5)).On("close", play::AtReveal, play::kSpace);
  t.Turn("JO", 6, KeyFor(LetterOf(3)), 5);  // 750, four steps late: +730
  t.TimedOutTurn("JO", 1);                  // 100, no answer
  t.script.On("continue", play::AtF5Offer, play::kSpace);
  t.Turn("JO", 4, KeyFor(LetterOf(5)), 20);          // 250, in the last step: +155
  t.Turn("JO", 2, KeyFor(LetterOf(6)), 1);           // 500, in the first step: +500
  t.Turn("JO", 15, static_cast<char>(LetterOf(7)));  // 750, Shift+letter is a small letter: wrong
  t.script.On("continue", play::AtF5Offer, pc::CharKey(13));
  t.Turn("JO", 8, KeyFor(LetterOf(8)), 10);  // 500, nine steps late: +455
  t.Turn("JO", 17, KeyFor(LetterOf(9)), 3);  // 100, two steps late: +90
  t.Turn("JO", 13, KeyFor(LetterOf(10)));    // 500: +500
  t.script.On("no more", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));

  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  EXPECT_EQ(t.Score(1), 1000 + 730 + 155 + 500 + 455 + 90 + 500);
  EXPECT_EQ(t.SavedCursor(), 11);
  EXPECT_EQ(t.folder.Read("QUILLMAR.WIN").substr(0, 12), "JO\r\n 3430 \r\n");
  EXPECT_EQ(reveals, (std::vector<std::string>{play::Padded(
                         std::string(19, ' ') + "B. " + play::Padded("Answer 2B", 24), 80)}));
  EXPECT_EQ(play::CountTones(t.pc, 100), 2) << "a buzz for each wrong answer";
  EXPECT_EQ(play::CountTones(t.pc, console::NoteFrequency(3, 7)), 3 * 7)
      << "the tune's three G for each of seven right answers";
  // The farewell leaves a blank screen with the cursor at the top left.
  EXPECT_EQ(t.pc.Text(), [] {
    std::string blank;
    for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
    return blank;
  }());
  EXPECT_EQ(t.pc.machine().video.cursor.row, 1);
  EXPECT_EQ(t.pc.machine().video.cursor.column, 1);
}

TEST(Scenario, FourPlayersTakeTheirTurnsInOrderForTenRounds) {
  Table t;
  const std::vector<std::string> names = {"ANN", "BOB", "CY", "DEE"};
  t.Seat({"ANN", "BOB", "CY", "DEE"});
  std::vector<std::string> prompts;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    const std::string row = pc.Row(3);
    const auto at = row.find(", hit any key to start spinner.");
    if (at == std::string::npos) return;
    const std::string name = row.substr(19, at - 19);
    if (prompts.empty() || prompts.back() != name) prompts.push_back(name);  // a new prompt
  });
  int question = 1;
  for (int round = 1; round <= 10; ++round) {
    for (int p = 0; p < 4; ++p, ++question) {
      // Player p gets the first p answers of each round wrong, so the scores differ.
      if (round <= p) {
        t.Turn(names[p], 1, WrongKeyFor(question));
        t.script.On("continue", play::AtF5Offer, play::kSpace);
      } else {
        t.Turn(names[p], 1, KeyFor(LetterOf(question)));
      }
    }
  }
  std::string high_scores[5];
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (!play::RowHas(pc, 1, "High Scores to date.")) return;
    for (int k = 0; k < 5; ++k) high_scores[k] = play::Cells(pc, k + 2, 30, 21);
  });
  t.script.On("Esc", play::AtPlayAgain, play::kEsc).On("Esc", play::AtExitPrompt, play::kEsc);

  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(names[static_cast<std::size_t>(i % 4)]);
  EXPECT_EQ(prompts, expected);
  EXPECT_EQ(t.Score(1), 1000);
  EXPECT_EQ(t.Score(2), 900);
  EXPECT_EQ(t.Score(3), 800);
  EXPECT_EQ(t.Score(4), 700);
  EXPECT_EQ(t.SavedCursor(), 41);
  EXPECT_EQ(high_scores[0], "ANN             1,000");
  EXPECT_EQ(high_scores[3], "DEE               700");
  EXPECT_EQ(high_scores[4], std::string(21, ' '));
}

// Esc in each of the three places ends the game; the turn it interrupts is not counted.
class EscEndsTheGame : public ::testing::TestWithParam<int> {};

TEST_P(EscEndsTheGame, AndTheWinnerOfWhatWasPlayedIsNamed) {
  Table t;
  t.Seat({"ANN", "BOB"});
  t.Turn("ANN", 1, KeyFor(LetterOf(1)));  // 100 for ANN
  switch (GetParam()) {
    case 0:
      t.script.On("Esc at the prompt", play::TurnPrompt("BOB"), play::kEsc);
      break;
    case 1:
      t.script.On("spin", play::TurnPrompt("BOB"), play::kSpace)
          .On("Esc in the spinner", play::SpinnerLit(12), play::kEsc);
      break;
    case 2:
      t.script.On("spin", play::TurnPrompt("BOB"), play::kSpace)
          .On("stop", play::SpinnerLit(1), play::kSpace)
          .PressLater("Esc in the answer wait", play::BarAt(6), 4, play::kEsc);
      break;
  }
  std::string winner;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::AtPlayAgain(pc)) winner = play::Cells(pc, 13, 38, 3);
  });
  t.script.On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  EXPECT_EQ(winner, "ANN");
  EXPECT_EQ(t.Score(2), 0);
  EXPECT_EQ(t.SavedCursor(), 2);
}

INSTANTIATE_TEST_SUITE_P(Places, EscEndsTheGame, ::testing::Values(0, 1, 2));

TEST(Scenario, AGameWithoutPointsGoesStraightToTheExitPrompt) {
  Table t;
  t.Seat({"JO"});
  for (int turn = 0; turn < 10; ++turn) {
    t.TimedOutTurn("JO", 1);
    t.script.On("continue", play::AtF5Offer, play::kSpace);
  }
  bool winner_box = false;
  t.script.Watch(
      [&](hosts::HeadlessPc& pc) { winner_box |= play::RowHas(pc, 12, "And the winner is"); });
  t.script.On("play more", play::AtExitPrompt, pc::CharKey('n'))
      .On("Esc at once", play::TurnPrompt("JO"), play::kEsc)
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  EXPECT_FALSE(winner_box);
  EXPECT_EQ(t.folder.Read("QUILLMAR.WIN"),
            "\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  EXPECT_EQ(t.SavedCursor(), 11);
}

TEST(Scenario, PlayAgainThenPlayMoreThenLeaveRecordsTheFirstAndLastGamesOnly) {
  Table t;
  t.Seat({"ANN"});
  std::vector<std::string> row21_at_first_prompt;
  bool round_field_blank_at_new_game = true;
  int game = 0;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    // The first prompt of each game: the score row holds nothing from the game before.
    if (play::RowHas(pc, 3, "ANN, hit any key") &&
        static_cast<int>(row21_at_first_prompt.size()) < game) {
      row21_at_first_prompt.push_back(pc.Row(21).substr(18, 38));
      if (game > 1) round_field_blank_at_new_game &= pc.Row(25).substr(0, 9) == std::string(9, ' ');
    }
  });
  auto one_turn_game = [&](int lit, int question) {
    t.script.On(
        "game starts", [&game](const hosts::HeadlessPc&) { return ++game, true; },
        std::vector<pc::Key>{});
    t.Turn("ANN", lit, KeyFor(LetterOf(question)));
    t.script.On("Esc", play::TurnPrompt("ANN"), play::kEsc);
  };
  one_turn_game(18, 1);  // 1000
  t.script.On("again", play::AtPlayAgain, pc::CharKey('y'));
  one_turn_game(2, 2);  // 500
  t.script.On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("more", play::AtExitPrompt, pc::CharKey('n'));
  one_turn_game(9, 3);  // 250
  t.script.On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));

  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  EXPECT_EQ(t.folder.Read("QUILLMAR.WIN"),
            "ANN\r\n 1000 \r\nANN\r\n 250 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  EXPECT_EQ(t.SavedCursor(), 4);
  ASSERT_EQ(row21_at_first_prompt.size(), 3u);
  for (const std::string& row : row21_at_first_prompt) EXPECT_EQ(row, std::string(38, ' '));
  EXPECT_TRUE(round_field_blank_at_new_game);
}

TEST(Scenario, TheOrderIsRebuiltBeforeANewGameOnlyPastTheThreshold) {
  // 300 questions: a game ending with the cursor at 261 starts the next on a new order; at 260 the
  // next game goes on with question 260.
  for (const int start : {259, 258}) {
    Table t(300, start);
    t.Seat({"ANN"});
    t.Turn("ANN", 1, KeyFor(LetterOf(start)));
    t.Turn("ANN", 1, KeyFor(LetterOf(start + 1)));
    t.script.On("Esc", play::TurnPrompt("ANN"), play::kEsc)
        .On("again", play::AtPlayAgain, pc::CharKey('y'));
    std::string question_field;
    t.script.Watch([&](hosts::HeadlessPc& pc) {
      if (play::BarShown(pc)) question_field = pc.Row(24).substr(33, 12);
    });
    t.script.On("spin", play::TurnPrompt("ANN"), play::kSpace)
        .On("stop", play::SpinnerLit(1), play::kSpace)
        .PressLater("Esc", play::BarAt(1), 3, play::kEsc)
        .On("leave", play::AtExitPrompt, pc::CharKey('y'));
    EXPECT_EQ(t.Play(), 0);
    EXPECT_TRUE(t.script.done()) << t.script.pending();
    const bool rebuilt = start + 2 > 300 - 40;
    const int expected_question = rebuilt ? static_cast<int>(t.g.order.order[1]) : start + 2;
    char expected[13];
    std::snprintf(expected, sizeof expected, "Question %3d", expected_question);
    EXPECT_EQ(question_field, expected) << "start " << start;
    EXPECT_EQ(t.folder.Read("QUILLMAR.QUE") != testing_support::IdentityOrder(300), rebuilt);
    EXPECT_EQ(t.SavedCursor(), rebuilt ? 1 : start + 2);
  }
}

// Live heap bytes as the allocator counts them.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::size_t OpenFiles() {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// A player who hammers random keys, except the ones that would leave at the exit prompt, so that
// the games go on; the heap, the open files and the stack depth must not grow with them.
TEST(Soak, AThousandGamesWithRandomKeysKeepMemoryFlat) {
  Table t;
  t.pc.SetTimeLimit(pc::kForever - 1);
  t.Seat({"ANN", "BOB", "CY"});
  std::mt19937 random(2026);
  // Esc comes rarely, so that some games run their ten rounds.
  const std::vector<pc::Key> pool = {
      pc::CharKey('a'), pc::CharKey('b'), pc::CharKey('c'), pc::CharKey('d'),
      pc::CharKey('A'), pc::CharKey('y'), pc::CharKey('n'), pc::CharKey('N'),
      pc::CharKey('Y'), play::kSpace,     pc::CharKey(13),  play::FKey(1),
      play::FKey(2),    play::FKey(5),    pc::AltKey('n'),  pc::ExtendedKey(pc::Scan::kUp)};
  int games = 0;
  std::uintptr_t deepest_early = UINTPTR_MAX, deepest_late = UINTPTR_MAX;
  std::size_t heap_early = 0, files_early = 0;
  std::int64_t next_key_at = -1;  // the tick the pending key arrives; -1 for none
  bool arriving = false;  // the pending key's tick has come: it reaches the keyboard in this wait
  t.pc.OnWait([&](hosts::HeadlessPc& pc) {
    volatile char marker = 0;
    const auto depth = reinterpret_cast<std::uintptr_t>(&marker);
    if (games < 100) deepest_early = std::min(deepest_early, depth);
    if (games >= 900) deepest_late = std::min(deepest_late, depth);
    if (pc.Tones().size() > 10'000) pc.ClearTones();  // the host's log, not the game's memory
    // One key at a time, pressed after a random while: mostly soon, now and then late enough for
    // the answer to time out. A pending key keeps every key wait from stalling.
    if (next_key_at >= 0 && pc.Tick() >= next_key_at && !arriving) {
      arriving = true;  // the host delivers it right after this call
      return;
    }
    if (pc.Tick() < next_key_at || pc.machine().keyboard.HasKey()) return;
    arriving = false;
    pc::Key key = random() % 30 == 0 ? play::kEsc : pool[random() % pool.size()];
    // Keys lead to the exit prompt only by being read, so the prompt is on the screen when the
    // next key is chosen.
    if (play::AtExitPrompt(pc) &&
        (key.character == 'y' || key.character == 'Y' || key.character == 27)) {
      key = pc::CharKey('n');
    }
    // F1 on a help page would start the manual, which the headless host logs for ever.
    if (key == play::FKey(1) && pc.ScreenContains(" help")) key = play::kSpace;
    const int delay = random() % 10 == 0 ? 300 + static_cast<int>(random() % 200)
                                         : static_cast<int>(random() % 30);
    next_key_at = pc.Tick() + delay;
    pc.PressAt(next_key_at, key);
    arriving = delay == 0;  // a key due now arrives in this very wait
  });
  int turns = 0, full_games = 0;
  try {
    for (games = 0; games < 1000; ++games) {
      if (games == 100) {
        heap_early = HeapInUse();
        files_early = OpenFiles();
      }
      const int cursor = t.g.order.cursor;
      game::PlayGame(t.g);
      turns += t.g.order.cursor - cursor;  // a new order comes only after the game
      full_games += t.g.round > game::kRounds;
      game::EndGame(t.g);
    }
  } catch (const pc::RunEnd& end) {
    FAIL() << "the run ended after " << games << " games: " << end.report;
  } catch (const hosts::HeadlessStall& stall) {
    FAIL() << "stalled after " << games << " games\n" << stall.screen;
  }
  const std::size_t heap_late = HeapInUse();
  std::printf(
      "%d games, %d of them of ten rounds, %d turns, %.1f virtual hours; heap %zu bytes "
      "after 100 games, %zu after 1000\n",
      games, full_games, turns, static_cast<double>(t.pc.now()) / 3.6e12, heap_early, heap_late);
  EXPECT_GT(full_games, 0);
  EXPECT_GT(turns, 2000) << "the games were played, not just ended";
  EXPECT_LE(heap_late, heap_early + 16 * 1024)
      << "heap after 100 games " << heap_early << ", after 1000 " << heap_late;
  EXPECT_EQ(OpenFiles(), files_early);
  EXPECT_GE(deepest_late + 256, deepest_early) << "the stack reached deeper in the late games";
  EXPECT_GT(t.SavedCursor(), 0);
}

}  // namespace
