// A whole game played in the window with QUILLMAR_RECORD, by keys typed into it: quillmar-replay
// --verify passes on the record, the scores and high-score entries it claims are the ones the game
// showed and wrote, and the screens the replay writes at the waits for a key (--screens, the text
// form quillmar-screen reads) are the ones the window showed there, cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/short_game.h"
#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/common/run_record.h"
#include "hosts/headless/replay.h"
#include "pc/files.h"
#include "screen_text.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "window_xvfb.h"

namespace {

namespace fs = std::filesystem;
using window_xvfb::Presented;
using window_xvfb::WindowGame;

// A screen as the window showed it at a wait for a key, or as the replay wrote it.
struct Screen {
  std::string prompt;
  pc::ScreenImage page{};
  std::string name;        // the replay's file, or the window's wait
  std::uint64_t wait = 0;  // the window's: the number of the machine's wait
};

bool AtSpinner(const Presented& p) {
  return p.RowHas(3, "Hit any key to stop spinner.");
}
// The countdown runs: the question stands and the bar has not run out.
bool AtCountdown(const Presented& p) {
  return p.page[pc::CellOffset(22, 10)] == 219 && p.RowHas(14, "Question ");
}
bool AtFarewell(const Presented& p) {
  return p.RowHas(9, "Thanks for Playing");
}

// The question on the screen names its number ("Question n ..."); its right answer is
// LetterOf(n). `offset` 1 gives a wrong one.
std::string AnswerKey(const Presented& p, int offset) {
  const std::string row = p.Row(14);
  const std::size_t at = row.find("Question ");
  const int n = at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 9);
  const int right = n > 0 ? short_game::LetterOf(n) - 'A' : 0;
  return std::string(1, static_cast<char>('a' + (right + offset) % 4));
}

// The screens quillmar-replay --screens wrote, in the order of their numbers.
std::vector<Screen> ReplayedScreens(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Beside the screens, what the run said as it ended, if anything (NNNN-end-message.txt).
    if (!entry.path().filename().string().ends_with("-message.txt")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Screen> screens;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();  // NNNN-PROMPT.txt
    Screen s;
    s.name = name;
    s.prompt = name.substr(5, name.size() - 5 - 4);
    screen_text::Error error;
    const auto picture = screen_text::FromText(short_game::ReadFile(file), &error);
    EXPECT_TRUE(picture && picture->image.size() == pc::kScreenBytes)
        << name << ":" << error.line << ": " << error.message;
    if (picture && picture->image.size() == pc::kScreenBytes) {
      std::copy(picture->image.begin(), picture->image.end(), s.page.begin());
    }
    screens.push_back(std::move(s));
  }
  return screens;
}

// The first cell where two screens differ, in words; empty when they are the same.
std::string FirstDifference(const pc::ScreenImage& shown, const pc::ScreenImage& replayed) {
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::size_t at = pc::CellOffset(row, column);
      if (shown[at] != replayed[at] || shown[at + 1] != replayed[at + 1]) {
        return "row " + std::to_string(row) + ", column " + std::to_string(column) +
               ": the window " + std::to_string(shown[at]) + "/" + std::to_string(shown[at + 1]) +
               ", the replay " + std::to_string(replayed[at]) + "/" +
               std::to_string(replayed[at + 1]);
      }
    }
  }
  return {};
}

// The high-score file as "NAME SCORE" entries, as the record's claims hold them.
std::vector<pc::ScoreEntry> TableOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(file.substr(start, end - start));
  }
  std::vector<pc::ScoreEntry> entries;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    entries.push_back({lines[i], std::atoi(lines[i + 1].c_str())});
  }
  return entries;
}

class WindowRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = window_xvfb::MissingTools()) GTEST_SKIP() << *missing;
    x_ = std::make_unique<window_xvfb::Xvfb>(1024, 768);
    ASSERT_TRUE(x_->running()) << "Xvfb did not start";
    short_game::SetUpFolder(folder_.path());
    for (const char* picture : {"QUILLMAR.OPN", "QUILLMAR.SCR"}) {
      fs::copy_file(fs::path("data") / picture, folder_ / picture,
                    fs::copy_options::overwrite_existing);
    }
    // The supplied files the record's digests name, for the replay.
    for (const char* file : {"QUILLMAR.ANS", "QUILLMAR.OPN", "QUILLMAR.SCR"}) {
      fs::copy_file(folder_ / file, data_ / file);
    }
  }

  // Waits until the game waits for a key alone at a wait after the last one seen, keeps the
  // screen the window shows there, checks the prompt and types `keys`.
  void At(const std::string& prompt, const std::string& keys) {
    std::optional<WindowGame::KeyWait> at;
    std::optional<Presented> screen;
    // The marker goes up after the wait's picture is presented: read before the screen and again
    // after it, it says the screen read is that wait's.
    const bool waiting = game_->WaitFor([&](const Presented&) {
      at = game_->WaitingAt();
      if (!at || at->wait <= last_wait_) return false;
      screen = game_->Last();
      const auto still = game_->WaitingAt();
      return screen && still && still->wait == at->wait;
    });
    ASSERT_TRUE(waiting) << "no wait for a key after the " << shown_.size()
                         << "th; the window shows row 3 \"" << game_->Last()->Row(3) << "\"";
    ASSERT_EQ(at->prompt, prompt) << "at the wait for a key after the " << shown_.size() << "th";
    last_wait_ = at->wait;
    shown_.push_back({at->prompt, screen->page, "wait " + std::to_string(at->wait), at->wait});
    ASSERT_TRUE(game_->Key(keys));
  }

  // A turn from its prompt: the spinner started and stopped, then the answer typed once the
  // question stands (`offset` 0 the right one, 1 a wrong one).
  void Turn(int offset) {
    At("turn", "space");
    ASSERT_TRUE(game_->WaitFor(AtSpinner));
    ASSERT_TRUE(game_->Key("space"));
    ASSERT_TRUE(game_->WaitFor(AtCountdown));
    ASSERT_TRUE(game_->Key(AnswerKey(*game_->Last(), offset)));
  }

  testing_support::TempFolder folder_, data_, replayed_;
  std::unique_ptr<window_xvfb::Xvfb> x_;
  std::unique_ptr<WindowGame> game_;
  std::uint64_t last_wait_ = 0;
  std::vector<Screen> shown_;
};

TEST_F(WindowRecordTest, AWholeGameReplaysToItsScoresTableAndScreens) {
  const fs::path record_file = folder_ / "game.rec";
  game_ = std::make_unique<WindowGame>(
      *x_, folder_.path(), "window",
      std::vector<std::string>{"QUILLMAR_RECORD=" + record_file.string()});
  ASSERT_TRUE(game_->started()) << short_game::ReadFile(game_->trace() / "output.log");
  At("title", "space");
  At("sound-question", "n");
  At("player-count", "1");
  for (const char* key : {"a", "n", "n", "Return"}) At("player-name", key);
  // Ten rounds: answers right and wrong, the right answer shown with F5 and not, help, the sound
  // switched on and off again, and the question's record number, at the turn prompt.
  Turn(0);
  At("turn", "F1");
  At("help-page", "space");
  Turn(0);
  Turn(1);
  At("reveal-offer", "F5");
  At("revealed", "space");
  At("turn", "F2");
  At("turn", "F2");
  Turn(0);
  At("turn", "alt+n");
  At("record", "space");
  Turn(1);
  At("reveal-offer", "space");
  for (int round = 6; round <= 10; ++round) Turn(0);
  At("play-again", "n");
  const Presented final_scores = *game_->Last();
  At("exit", "y");
  ASSERT_TRUE(game_->WaitFor(AtFarewell));
  const Screen farewell{"farewell", game_->Last()->page, "the farewell"};
  ASSERT_EQ(game_->WaitForExit(), 0) << short_game::ReadFile(game_->trace() / "output.log");

  // What the record claims: the game's score as the window showed it, the table as the game wrote
  // it, the end.
  const auto bytes = pc::ReadFile(pc::Dos(folder_.path()), "game.rec", hosts::kRecordLimit);
  hosts::RecordError error;
  const auto record = hosts::ParseRecord(std::string(bytes.begin(), bytes.end()), &error);
  ASSERT_TRUE(record) << error.line << ": " << error.message;
  const std::vector<hosts::RecordEvent> claims = hosts::RecordClaims(*record);
  ASSERT_EQ(claims.size(), 3u);
  ASSERT_EQ(claims[0].kind, hosts::RecordEvent::kGame);
  ASSERT_EQ(claims[0].scores.size(), 1u);
  EXPECT_EQ(claims[0].scores[0].name, "ann");
  EXPECT_GT(claims[0].scores[0].score, 0);
  EXPECT_TRUE(final_scores.RowHas(21, std::to_string(claims[0].scores[0].score)))
      << final_scores.Row(21);
  ASSERT_EQ(claims[1].kind, hosts::RecordEvent::kTable);
  EXPECT_EQ(claims[1].scores, TableOf(short_game::ReadFile(folder_ / "QUILLMAR.WIN")));
  EXPECT_EQ(claims[1].scores.at(0), claims[0].scores[0]);
  ASSERT_EQ(claims[2].kind, hosts::RecordEvent::kEnd);
  EXPECT_EQ(claims[2].status, 0);

  // The replay gives exactly that, and writes its screens.
  const fs::path replay = fs::current_path() / "apps" / "quillmar-replay";
  const auto run = testing_support::RunProgram(
      {replay.string(), "--verify", "--screens=" + replayed_.path().string(),
       "--data=" + data_.path().string(), record_file.string()},
      folder_.path());
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("verified: the replay gives exactly what the record claims"),
            std::string::npos)
      << run.out;

  // The replay's waits for a key by the number of the machine's wait, which the window's marks
  // name too: the same program on the same keys waits the same waits.
  struct ReplayedWait {
    std::size_t number;
    std::uint64_t wait;
  };
  std::vector<ReplayedWait> waits;
  hosts::ReplayOptions options;
  options.data = data_.path();
  options.on_key_wait = [&](const hosts::HeadlessPc& pc, std::size_t number, pc::Prompt, bool) {
    waits.push_back({number, pc.machine().waits()});
  };
  const hosts::ReplayResult result =
      hosts::Replay(*record, options, [](pc::Machine& machine, std::string_view words) {
        auto state = std::make_unique<game::GameState>(machine);
        game::RunQuillmar(*state, words);
      });
  EXPECT_FALSE(hosts::FirstDifference(*record, result));

  // At every wait for a key alone the window showed the screen the replay wrote for it; the
  // replay's other screens are those of the countdown's, the spinner's and the farewell's first
  // looks and of waits that found a key there already. The farewell is the window's too.
  const std::vector<Screen> replayed = ReplayedScreens(replayed_.path());
  ASSERT_EQ(replayed.size(), waits.size() + 1);  // and the one the run ends on
  for (const Screen& w : shown_) {
    const auto same = std::find_if(waits.begin(), waits.end(),
                                   [&](const ReplayedWait& r) { return r.wait == w.wait; });
    ASSERT_NE(same, waits.end()) << "the replay never waits at the window's " << w.name;
    const Screen& r = replayed.at(same->number - 1);
    EXPECT_EQ(r.prompt, w.prompt) << r.name << " against the window's " << w.name;
    EXPECT_EQ(FirstDifference(w.page, r.page), "") << r.name << " against the window's " << w.name;
  }
  const auto last_farewell = std::find_if(replayed.rbegin(), replayed.rend(),
                                          [](const Screen& r) { return r.prompt == "farewell"; });
  ASSERT_NE(last_farewell, replayed.rend());
  EXPECT_EQ(FirstDifference(farewell.page, last_farewell->page), "") << last_farewell->name;
}

}  // namespace
