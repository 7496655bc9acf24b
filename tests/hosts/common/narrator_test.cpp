// The narrator against whole runs on the headless PC: what it tells of every screen a player
// meets, once and in order, and the results of turns that look alike on the screen.
#include "hosts/common/narrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play_fixture.h"
#include "support/narrated_game.h"

namespace {

using hosts::LineKind;
using hosts::ToldLine;

using narrated_game::Dump;
using NarratedRun = narrated_game::HeadlessRun;

// Whether `expected` appear in `lines` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<ToldLine>& lines,
                                   const std::vector<ToldLine>& expected) {
  std::size_t at = 0;
  for (const ToldLine& e : expected) {
    while (at < lines.size() && lines[at] != e) ++at;
    if (at == lines.size()) {
      return ::testing::AssertionFailure() << "missing, or out of order: \"" << e.text
                                           << "\" (kind " << static_cast<int>(e.kind) << ")\n"
                                           << Dump(lines);
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

void ExpectPlainAndNeverTwiceInARow(const std::vector<ToldLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].text.empty());
    for (unsigned char c : lines[i].text) EXPECT_GE(c, 0x20) << lines[i].text;
    if (i > 0) {
      EXPECT_NE(lines[i].text, lines[i - 1].text) << "said twice in a row";
    }
  }
}

ToldLine Text(std::string t) {
  return {std::move(t), LineKind::kText};
}
ToldLine Prompt(std::string t) {
  return {std::move(t), LineKind::kPrompt};
}
ToldLine Alert(std::string t) {
  return {std::move(t), LineKind::kAlert};
}

TEST(Narrator, TellsAWholeRunFromTheTitleToTheFarewell) {
  NarratedRun run;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.next, run.steps.size()) << Dump(run.told);
  ExpectPlainAndNeverTwiceInARow(run.told);
  EXPECT_TRUE(InOrder(
      run.told,
      {
          Text("QUILLMAR"),
          Text("FOOTBALL TRIVIA"),
          Text("for one to four players"),
          Prompt("Press any key to start F1 for help"),
          // The playing field: its keys and the sound, then the first prompt.
          Text("F1 Help F2 Sound Esc Exit"),
          Text("Sound ON"),
          Prompt("Do you want the sound on (Y/N)?"),
          Text("Sound OFF"),
          Prompt("How many players (1-4)?"),
          Prompt("Player #1"),
          Text("Name: J"),
          Text("Name: JO"),
          Text("Player: JO."),
          // A right answer: the spinner's result, the answers, the question, the points.
          Prompt("JO, hit any key to start spinner."),
          Prompt("Hit any key to stop spinner."),
          Text("OK JO, here's your 100 pointer."),
          Text("A. Answer 1A"),
          Text("B. Answer 1B"),
          Text("C. Answer 1C"),
          Text("D. Answer 1D"),
          Text("Question 1"),
          Text("Round 1"),
          Text("Question 1 first line second line of 1 third line of 1"),
          Prompt("Answer A, B, C or D: 20 seconds."),
          Alert("CORRECT"),
          Text("JO scores 100 points."),
          Text("Score: JO 100."),
          // A wrong answer, and the right one after F5 (the question is drawn again with it).
          Prompt("JO, hit any key to start spinner."),
          Text("A. Answer 2A"),
          Text("Question 2 first line second line of 2 third line of 2"),
          Alert("Wrong answer: A."),
          Text("Score: JO 100."),
          Text("F5 for correct answer"),
          Prompt("or any other key to continue"),
          Text("Question 2 first line second line of 2 third line of 2"),
          Text("The correct answer is:"),
          Text("B. Answer 2B"),
          Prompt("Hit any key to continue"),
          // No answer: the countdown as it runs out.
          Prompt("JO, hit any key to start spinner."),
          Text("D. Answer 3D"),
          Prompt("Answer A, B, C or D: 20 seconds."),
          Text("15 seconds left."),
          Text("10 seconds left."),
          Text("5 seconds left."),
          Alert("Time is up."),
          Text("Score: JO 100."),
          Prompt("or any other key to continue"),
          // Esc at the next turn: the winner, the two questions, the table, the farewell.
          Prompt("JO, hit any key to start spinner."),
          Text("And the winner is"),
          Text("JO"),
          Prompt("Play again (Y/N)"),
          Prompt("Exit to DOS (Y/N)?"),
          Text("High Scores to date."),
          Text("1. JO 100"),
          Text("2. ANN 90"),
          Text("Thanks for Playing Quillmar 95"),
          Prompt("HOW 'BOUT THEM ZEPS?"),
      }));
  // Decoration is never told: not the spinner's column, the frames or the field's lines.
  for (const ToldLine& l : run.told) {
    EXPECT_EQ(l.text.find("SPIN"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find("SCOREBOARD"), std::string::npos) << l.text;
    EXPECT_NE(l.text, "100") << "a spinner slot";
  }
  // Each prompt once per time it appears: the turn prompt came four times, the title's once.
  EXPECT_EQ(
      std::count(run.told.begin(), run.told.end(), Prompt("JO, hit any key to start spinner.")), 4);
  EXPECT_EQ(std::count_if(run.told.begin(), run.told.end(),
                          [](const ToldLine& l) { return l.text.starts_with("Press any key"); }),
            1);
}

TEST(Narrator, AHelpPageIsToldAndThePromptUnderItAgainWhenItCloses) {
  NarratedRun run;
  // F1 at the sound question, any key to close the page, then the run as before.
  run.steps.insert(
      run.steps.begin() + 1,
      {{"Do you want the sound on (Y/N)?",
        [](const std::vector<std::string>&) {
          return std::vector<narrated_game::Press>{{pc::ExtendedKey(pc::Scan::kF1), "\x1bOP"}};
        }},
       {"F1 for on-line Manual", [](const std::vector<std::string>&) {
          return std::vector<narrated_game::Press>{narrated_game::Char(' ')};
        }}});
  EXPECT_EQ(run.Run(), 0);
  ExpectPlainAndNeverTwiceInARow(run.told);
  EXPECT_TRUE(InOrder(run.told, {Prompt("Do you want the sound on (Y/N)?"), Text("Sound help"),
                                 Text("If you wish to turn the sound off, hit the N key."),
                                 Text("To continue the sound prompts, hit the Y key."),
                                 Text("(esc) to exit the program."),
                                 Prompt("F1 for on-line Manual or any other key to return"),
                                 Prompt("Do you want the sound on (Y/N)?"), Text("Sound OFF")}));
}

TEST(Narrator, EachNameIsEchoedAsItIsTypedAndEveryFieldStartsAfresh) {
  NarratedRun run;
  const auto keys = [](std::string typed) {
    return [typed](const std::vector<std::string>&) {
      std::vector<narrated_game::Press> presses;
      for (char c : typed) presses.push_back(narrated_game::Char(c));
      return presses;
    };
  };
  run.steps = {{"Press any key to start", keys(" ")},
               {"Do you want the sound on (Y/N)?", keys("n")},
               {"How many players (1-4)?", keys("2")},
               {"Player #1", keys("J")},
               {"Name: J", keys("O")},
               {"Name: JO", keys("\r")},
               {"Player #2", keys("AB")},
               {"Name: AB", {keys("\b")}},
               {"Name: A", {keys("L\r")}},
               {"JO, hit any key to start spinner.", {[](const std::vector<std::string>&) {
                  return std::vector<narrated_game::Press>{narrated_game::Esc()};
                }}},
               {"Exit to DOS (Y/N)?", keys("y")}};
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.next, run.steps.size()) << Dump(run.told);
  ExpectPlainAndNeverTwiceInARow(run.told);
  EXPECT_TRUE(InOrder(run.told,
                      {Prompt("Player #1"), Text("Name: J"), Text("Name: JO"), Text("Player: JO."),
                       Prompt("Player #2"), Text("Name: A"), Text("Name: AB"), Text("Name: A"),
                       Text("Name: AL"), Text("Players: JO, AL."),
                       Prompt("JO, hit any key to start spinner."), Prompt("Exit to DOS (Y/N)?")}));
  EXPECT_EQ(std::count(run.told.begin(), run.told.end(), Text("Name: blank")), 0) << Dump(run.told);
}

TEST(Narrator, AWrongAnswerInTheLastStepIsNotTakenForATimeOut) {
  // Silent, so that neither outcome makes a sound or a pause: the screens are the same.
  play::Table t(60, 1, "");
  t.Seat({"JO"});
  hosts::Narrator narrator;
  std::vector<ToldLine> told;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    for (ToldLine& l : narrator.Look(pc.machine())) told.push_back(std::move(l));
  });
  t.Turn("JO", 1, play::WrongKeyFor(1), 20);  // seen after the last cell of the bar went
  t.script.On("go on", play::AtF5Offer, play::kSpace);
  t.TimedOutTurn("JO", 1);
  t.script.On("go on", play::AtF5Offer, play::kSpace);
  t.Turn("JO", 1, play::KeyFor(play::LetterOf(3)), 20);
  t.script.On("end", play::TurnPrompt("JO"), play::kEsc)
      .On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(InOrder(told, {Alert("Wrong answer: B."), Text("Score: JO 0."), Alert("Time is up."),
                             Text("Score: JO 0."), Alert("CORRECT"), Text("JO scores 5 points."),
                             Text("Score: JO 5.")}));
  EXPECT_EQ(std::count(told.begin(), told.end(), Alert("Time is up.")), 1) << Dump(told);
}

TEST(Narrator, FourPlayersHearTheirPointsAndEveryScoreAfterEachTurn) {
  play::Table t;
  t.Seat({"ANN", "BOB", "CY", "DEE"});
  hosts::Narrator narrator;
  std::vector<ToldLine> told;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    for (ToldLine& l : narrator.Look(pc.machine())) told.push_back(std::move(l));
  });
  t.Turn("ANN", 18, play::KeyFor(play::LetterOf(1)));  // 1000
  t.Turn("BOB", 9, play::WrongKeyFor(2));              // 250, wrong
  t.script.On("go on", play::AtF5Offer, play::kSpace);
  t.Turn("CY", 6, play::KeyFor(play::LetterOf(3)), 5);  // 750, 20 points off
  t.script.On("end", play::TurnPrompt("DEE"), play::kEsc)
      .On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(InOrder(
      told, {Text("OK ANN, here's your 1000 pointer."), Alert("CORRECT"),
             Text("ANN scores 1,000 points."), Text("Scores: ANN 1,000, BOB 0, CY 0, DEE 0."),
             Prompt("BOB, hit any key to start spinner."), Alert("Wrong answer: A."),
             Text("Scores: ANN 1,000, BOB 0, CY 0, DEE 0."), Text("CY scores 730 points."),
             Text("Scores: ANN 1,000, BOB 0, CY 730, DEE 0."),
             Prompt("DEE, hit any key to start spinner."), Text("And the winner is"), Text("ANN"),
             Prompt("Play again (Y/N)")}))
      << Dump(told);
}

TEST(Narrator, AtTheRelaxedPaceTheCountdownSaysTheSecondsAsTheyAre) {
  NarratedRun run;
  run.steps.erase(run.steps.begin() + 1);  // the sound is off from the command line
  EXPECT_EQ(run.Run("nosound relaxed"), 0);
  ExpectPlainAndNeverTwiceInARow(run.told);
  EXPECT_TRUE(InOrder(run.told,
                      {Text("Relaxed"), Prompt("Answer A, B, C or D: 40 seconds."),
                       Text("30 seconds left."), Text("20 seconds left."), Text("10 seconds left."),
                       Alert("Time is up."), Text("Relaxed High Scores.")}));
}

TEST(Narrator, TheHighScoresAreToldByTheirPlacesSoThatEqualEntriesAreTwoLines) {
  play::Table t;
  t.folder.Write("QUILLMAR.WIN", "ANN\r\n 500 \r\nANN\r\n 500 \r\nBOB\r\n 90 \r\n");
  t.Seat({"JO"});
  hosts::Narrator narrator;
  std::vector<ToldLine> told;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    for (ToldLine& l : narrator.Look(pc.machine())) told.push_back(std::move(l));
  });
  t.script.On("end", play::TurnPrompt("JO"), play::kEsc)
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  ExpectPlainAndNeverTwiceInARow(told);
  EXPECT_TRUE(InOrder(told, {Text("High Scores to date."), Text("1. ANN 500"), Text("2. ANN 500"),
                             Text("3. BOB 90"), Text("Thanks for Playing Quillmar 95")}));
}

TEST(Narrator, ANoticeOverTheStatusRowIsToldAsOneLine) {
  hosts::HeadlessPc pc;
  console::Console con(pc.machine());
  hosts::Narrator narrator;
  pc.machine().prompt = pc::Prompt::kTurn;  // on the playing field
  con.PrintAt("Round  3", 25, 1, 15);
  con.PrintAt("Sound ON ", 25, 71, 15);
  EXPECT_EQ(narrator.Look(pc.machine()),
            (std::vector<ToldLine>{Text("Round 3"), Prompt("Sound ON")}));
  pc.machine().prompt = pc::Prompt::kNone;
  pc::ScreenImage saved{};
  con.SaveScreen(saved);
  for (const std::string notice :
       {"Shuffling questions",
        "Waiting for another game to save in this folder (Esc stops waiting)"}) {
    con.PrintAt(std::string(80, ' '), 25, 1, 14);
    con.PrintAt(notice, 25, 1, 14);
    EXPECT_EQ(narrator.Look(pc.machine()), std::vector<ToldLine>{Text(notice)});
    con.RestoreScreen(saved);
    EXPECT_TRUE(narrator.Look(pc.machine()).empty()) << "the row as it was is not told again";
  }
}

TEST(Narrator, AnErrorScreenLeftStandingIsToldAtTheEnd) {
  NarratedRun run;
  std::filesystem::remove(run.folder / "QUILLMAR.ANS");
  run.Run();
  EXPECT_TRUE(InOrder(run.told, {Text("QUILLMAR has not been properly installed."),
                                 Text("You must run Install from the original")}));
}

}  // namespace
