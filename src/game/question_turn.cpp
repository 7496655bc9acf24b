// One question for the current player: the greeting and the four answers, the question text, the
// timed wait for a letter with its countdown bar, and the screen that reveals the right answer.
#include "game/question_turn.h"

#include <string>

#include "console/console.h"
#include "game/sound_cues.h"

namespace game {
namespace {

constexpr int kTimerColumn = 10;
constexpr int kTimerTop = 3;
constexpr int kTimerBottom = 22;
constexpr int kSteps = 20;
constexpr int kPausesPerStep = 18;
// At the relaxed pace a step lasts twice as long: its tick pauses and the click of 19 ticks
// become 38, while a step still costs the same five points.
constexpr int kRelaxedPausesPerStep = 2 * (kPausesPerStep + 1) - 1;
constexpr int kPenaltyPerStep = 5;
constexpr char kFullCell = static_cast<char>(219);
constexpr char kElapsedCell = static_cast<char>(178);

const std::string kBlankMessage(39, ' ');

enum class Check { kNothing, kAnswer, kEscape };

bool IsAnswerLetter(char c) {
  return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

// Reads at most one key and judges it. Keys that are not answers are used up, so that a stray key
// cannot sit in front of the letter the player presses next. Esc counts only where `escape_ends`.
Check LookAtKey(console::Console& con, bool escape_ends, char& answer) {
  const std::string key = con.PollKey();
  if (key.empty()) return Check::kNothing;
  if (escape_ends && key == "\x1b") return Check::kEscape;
  if (IsAnswerLetter(key[0])) {
    answer = key[0];
    return Check::kAnswer;
  }
  return Check::kNothing;
}

// The twenty steps of about a second each. The penalty grows as a step completes; where in the
// step the key is seen decides whether that step is charged.
Check Countdown(GameState& g, int elapsed_attribute, int& penalty, char& answer) {
  console::Console& con = g.con;
  const console::PromptScope prompt(con, pc::Prompt::kAnswer);
  const int pauses = g.relaxed ? kRelaxedPausesPerStep : kPausesPerStep;
  for (int step = 1; step <= kSteps; ++step) {
    Check c = LookAtKey(con, false, answer);
    if (c != Check::kNothing) return c;
    // Eighteen times a full check and a one-tick pause, then a full check: the looks between
    // pauses that find nothing are slept through, up to the pause after which a key is waiting.
    for (int paused = 0;;) {
      c = LookAtKey(con, true, answer);
      if (c != Check::kNothing) return c;
      if (paused == pauses) break;
      paused += con.PauseTicksUntilKey(pauses - paused);
    }
    SpinTick(g);
    c = LookAtKey(con, false, answer);
    if (c != Check::kNothing) return c;
    con.PrintAt(std::string(1, kElapsedCell), step + kTimerTop - 1, kTimerColumn,
                elapsed_attribute);
    c = LookAtKey(con, false, answer);
    if (c != Check::kNothing) return c;
    penalty += kPenaltyPerStep;
    c = LookAtKey(con, false, answer);
    if (c != Check::kNothing) return c;
  }
  return Check::kNothing;
}

}  // namespace

void ShowAnswers(GameState& g) {
  console::Console& con = g.con;
  // The spinner left the colour at bright white on black.
  con.MoveCursor(3, 20);
  con.PrintText("OK " + g.Current().name + ", here's your" + console::NumberText(g.spun_value) +
                " pointer.");
  WriteSoundStatus(g, g.sound_mode == "Y");
  con.PauseTicks(18);

  data::FollowBankChanges(con, g.order, g.random);
  const int number = g.order.Current();
  g.question = data::ReadQuestion(con, number, g.order.count);
  for (int i = 0; i < 4; ++i) {
    const std::string line = std::string(1, static_cast<char>('A' + i)) + ". " +
                             g.question.answers[static_cast<std::size_t>(i)];
    con.PrintAt(line, 7 + i, 20, 15);
  }

  con.MoveCursor(25, 1);
  con.PrintText("Round");
  con.PrintUsing("###", g.round);

  con.SetColour(0, 7);
  con.MoveCursor(24, 34);
  con.PrintText("Question ");
  con.PrintUsing("###", number);
  con.SetColour(15, 0);
}

void ShowQuestion(GameState& g) {
  for (int i = 0; i < 3; ++i) {
    g.con.PrintAt(g.question.lines[static_cast<std::size_t>(i)], 14 + i, 20, 15);
  }
  PromptBeep(g);
  g.con.PauseTicks(12);
}

AnswerOutcome TakeAnswer(GameState& g) {
  console::Console& con = g.con;
  con.CapsLockOn();  // plain letter keys now give the capitals the bank holds
  const int elapsed_attribute = g.mono_display ? 0 : 76;
  for (int row = kTimerTop; row <= kTimerBottom; ++row) {
    con.PrintAt(std::string(1, kFullCell), row, kTimerColumn, 7);
  }

  int penalty = 0;
  char answer = 0;
  const Check result = Countdown(g, elapsed_attribute, penalty, answer);
  if (result == Check::kEscape) return AnswerOutcome::kEscape;

  Player& player = g.Current();
  g.previous_score = player.score;
  if (result == Check::kAnswer) {
    if (answer == g.question.letter) {
      con.PrintAt(kBlankMessage, 3, 19, 0);
      con.SetColour(31, 0);
      con.MoveCursor(3, 36);
      con.PrintText("CORRECT");
      player.score = static_cast<std::int16_t>(player.score - penalty + g.spun_value);
      CorrectTune(g);
      con.PauseTicks(24);
    } else {
      WrongBuzz(g);
    }
  }

  con.PrintAt(kBlankMessage, 3, 19, 0);
  con.SetColour(15, 0);
  for (int row = kTimerTop; row <= kTimerBottom; ++row) con.PrintAt(" ", row, kTimerColumn, 0);
  return result == Check::kAnswer ? AnswerOutcome::kAnswered : AnswerOutcome::kTimedOut;
}

void RevealAnswer(GameState& g) {
  console::Console& con = g.con;
  pc::ScreenImage under{};
  con.SaveScreen(under);
  ShowQuestion(g);
  con.SetColour(15, 0);
  con.MoveCursor(7, 20);
  con.PrintLine("The correct answer is:");

  con.MoveCursor(8, 20);
  const char letter = g.question.letter;
  con.PrintText(std::string(1, letter));
  con.PrintText(". ");
  // A letter outside A-D only comes from a damaged bank; show no answer text rather than guess.
  if (letter >= 'A' && letter <= 'D') {
    con.PrintText(g.question.answers[static_cast<std::size_t>(letter - 'A')]);
  }

  con.MoveCursor(10, 25);
  con.PrintLine("Hit any key to continue");
  const console::PromptScope prompt(con, pc::Prompt::kRevealed);
  if (con.WaitKey() == console::kKeyF2) ToggleSound(g);
  con.RestoreScreen(under);
}

}  // namespace game
