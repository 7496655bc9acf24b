// The prompt the program tells its host it waits at, seen at every wait of whole runs on the
// headless PC: each prompt of the set-up, the turn, the answer and the end, with its help page.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "play_fixture.h"
#include "support/game_files.h"
#include "support/order_file.h"
#include "support/temp_folder.h"

namespace {

using pc::Prompt;
using Seen = std::vector<std::pair<Prompt, int>>;

// The prompts waited at, in order, each once until another comes; waits at no prompt left out.
void Follow(hosts::HeadlessPc& pc, Seen& seen) {
  const pc::Machine& m = pc.machine();
  if (m.prompt == Prompt::kNone) return;
  if (seen.empty() || seen.back() != std::make_pair(m.prompt, m.help_topic))
    seen.emplace_back(m.prompt, m.help_topic);
}

std::string Names(const Seen& seen) {
  std::string out;
  for (const auto& [prompt, topic] : seen)
    out += std::string(pc::PromptName(prompt)) + "/" + std::to_string(topic) + " ";
  return out;
}

TEST(Prompts, TheSetUpPromptsAndAHelpPageOpenedFromOne) {
  testing_support::TempFolder folder;
  folder.Write("QUILLMAR.SCR", testing_support::PictureBytes('S'));
  folder.Write("QUILLMAR.OPN", testing_support::PictureBytes('O'));
  folder.Write("QUILLMAR.CFG", testing_support::CursorBytes(1));
  folder.Write("QUILLMAR.ANS", testing_support::BankBytes(60));
  folder.Write("QUILLMAR.QUE", testing_support::IdentityOrder(60));
  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  Seen seen;
  pc.OnWait([&seen](hosts::HeadlessPc& p) { Follow(p, seen); });
  pc.Queue(" ");    // leaves the title
  pc.QueueF(1);     // help at the sound question
  pc.Queue(" y2");  // back from the page, sound on, two players
  pc.Queue("JO\rAL\r");
  pc.Queue(pc::CharKey(27));  // Esc at the first turn: nobody scored, so the exit prompt
  pc.Queue("y");
  int status = -1;
  try {
    game::RunQuillmar(g, "");
  } catch (const pc::RunEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(seen),
            "title/7 sound-question/1 help-page/1 sound-question/1 player-count/2 player-name/3 "
            "turn/4 exit/6 farewell/0 ");
}

TEST(Prompts, ATurnAnsweredWrongThenTheAnswerShownThenThePlayAgainHelp) {
  play::Table t;
  t.Seat({"JO"});
  Seen seen;
  t.script.Watch([&seen](hosts::HeadlessPc& p) { Follow(p, seen); });
  t.Turn("JO", 18, play::KeyFor(play::LetterOf(1)));
  t.Turn("JO", 9, play::WrongKeyFor(2));
  t.script.On("F5", play::AtF5Offer, play::FKey(5))
      .On("close", play::AtReveal, play::kSpace)
      .On("Esc", play::TurnPrompt("JO"), play::kEsc)
      .On("help", play::AtPlayAgain, play::FKey(1))
      .On(
          "back",
          [](const hosts::HeadlessPc& p) { return p.machine().prompt == Prompt::kHelpPage; },
          play::kSpace)
      .On("no more", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  EXPECT_TRUE(t.script.done()) << t.script.pending();
  EXPECT_EQ(Names(seen),
            "turn/4 spinner/0 answer/0 turn/4 spinner/0 answer/0 reveal-offer/0 revealed/0 turn/4 "
            "play-again/5 help-page/5 play-again/5 exit/6 farewell/0 ");
}

}  // namespace
