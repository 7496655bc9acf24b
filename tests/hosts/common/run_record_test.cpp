// The record of a run: its text read back as written, what a reader refuses, and replays that
// give exactly what the record claims, or name where they first differ.
#include "hosts/common/run_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "hosts/headless/replay.h"
#include "support/game_folder.h"
#include "support/temp_folder.h"

namespace {

using hosts::RecordEvent;

hosts::RunRecord SampleRecord() {
  hosts::RunRecord r;
  r.game_version = "1.2.3";
  r.words = "NOSOUND P:A B%~";
  r.monochrome = true;
  r.files = {{"QUILLMAR.ANS", true, 12, std::string(64, 'a')},
             {"QUILLMAR.SCR", false, 0, ""},
             {"QUILLMAR.OPN", true, 4007, std::string(64, '0')}};
  r.cursor = -3;
  r.order =
      std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(1.0f),
                                 std::bit_cast<std::uint32_t>(0.5f), 0x80000000u, 0x7FC00001u};
  r.table_file = std::string("JO\r\n 1200 \r\n\xE9\x01", 14);
  RecordEvent t;
  t.kind = RecordEvent::kTimeOfDay;
  t.value = 1'767'225'600'123'456'789ULL;
  RecordEvent k;
  k.kind = RecordEvent::kKey;
  k.wait = 2;
  k.at = pc::TickStart(18) + 12'345;
  k.key = {'a', 30};
  k.caps_lock = true;
  RecordEvent c;
  c.kind = RecordEvent::kClock;
  c.wait = 7;
  c.at = pc::TickStart(20);
  RecordEvent stop, start;
  stop.kind = RecordEvent::kStop;
  start.kind = RecordEvent::kStart;
  stop.at = start.at = pc::TickStart(21) + 5;
  RecordEvent game;
  game.kind = RecordEvent::kGame;
  game.scores = {{"JO", 1200}, {"", 0}, {"A B", -15}};
  RecordEvent table;
  table.kind = RecordEvent::kTable;
  table.scores = {{"JO", 1200}, {"~%", 1}};
  RecordEvent end;
  end.kind = RecordEvent::kEnd;
  end.status = 130;
  r.events = {t, k, c, stop, start, game, table, end};
  return r;
}

TEST(RunRecordText, ReadsBackExactlyWhatWasWritten) {
  const hosts::RunRecord r = SampleRecord();
  const std::string text = hosts::FormatRecord(r);
  hosts::RecordError error;
  const auto back = hosts::ParseRecord(text, &error);
  ASSERT_TRUE(back) << error.line << ": " << error.message;
  EXPECT_EQ(back->words, r.words);
  EXPECT_EQ(back->files, r.files);
  EXPECT_EQ(back->cursor, r.cursor);
  EXPECT_EQ(back->order, r.order);
  EXPECT_EQ(back->table_file, r.table_file);
  EXPECT_EQ(back->events, r.events);
  EXPECT_EQ(hosts::FormatRecord(*back), text);
  // Names and bytes that are no printable word are escaped: no blank or control byte in a word.
  EXPECT_NE(text.find("words NOSOUND%20P:A%20B%25%7E\n"), std::string::npos);
  EXPECT_NE(text.find("game JO 1200 ~ 0 A%20B -15\n"), std::string::npos);
  EXPECT_NE(text.find("k 2 18+12345 30 97 caps\n"), std::string::npos);
}

TEST(RunRecordText, ARunCutShortIsReadAsFarAsItGoes) {
  std::string text = hosts::FormatRecord(SampleRecord());
  text.resize(text.find("k 2") + 6);  // in the middle of the key's line
  const auto back = hosts::ParseRecord(text, nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->events.size(), 1u);
}

TEST(RunRecordText, RefusesWhatIsNoRecordOfThisFormat) {
  const std::string good = hosts::FormatRecord(SampleRecord());
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "empty"},
      {"other program", "something else\n", "not a Quillmar record"},
      {"other format", replaced("quillmar-record 1", "quillmar-record 2"), "of format 2"},
      {"header cut short", good.substr(0, good.find("cursor")), "header"},
      {"bad digest", replaced(std::string(64, 'a'), std::string(63, 'a') + "G"), "QUILLMAR.ANS"},
      {"order longer than a bank", replaced("order 4", "order 601"), "order"},
      {"key without its character", replaced(" 30 97 caps", " 30"), "k WAIT"},
      {"time past its tick", replaced("18+12345", "18+54925494"), "k WAIT"},
      {"key before the one above it", replaced("c 7 20+0", "c 1 20+0"), "before"},
      {"bad escape", replaced("A%20B -15", "A%2 -15"), "game"},
      {"line after the end", good + "k 9 30+0 1 27\n", "after the end"},
      {"unknown event", replaced("stop", "halt"), "unknown"},
  };
  for (const Case& c : cases) {
    hosts::RecordError error;
    EXPECT_FALSE(hosts::ParseRecord(c.text, &error)) << c.name;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.name << ": " << error.message;
  }
}

// A game folder of plain questions (answer A), asked in their order from the first.
class RecordedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace gf = game_folder;
    const std::string picture = gf::Picture([](int i) {
      return std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>('a' + i % 26), 7);
    });
    gf::Write(data_ / "QUILLMAR.SCR", picture);
    gf::Write(data_ / "QUILLMAR.OPN", picture);
    std::vector<data::QuestionRecord> bank;
    for (int n = 1; n <= 48; ++n) bank.push_back(gf::PlainQuestion(n));
    gf::Write(data_ / "QUILLMAR.ANS", gf::Bank(bank));
    for (const char* name : {"QUILLMAR.SCR", "QUILLMAR.OPN", "QUILLMAR.ANS"}) {
      std::filesystem::copy_file(data_ / name, play_ / name);
    }
    gf::Write(play_ / "QUILLMAR.CFG", gf::Cursor(1));
    std::string order;
    for (int n = 1; n <= 48; ++n) {
      const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(n));
      for (int i = 0; i < 4; ++i) order += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    gf::Write(play_ / "QUILLMAR.QUE", order);
  }

  // Plays the keys (a ~N token lets N ticks pass first) and returns the record of the run.
  hosts::RunRecord Play(const std::vector<std::string>& keys) {
    hosts::HeadlessPc pc(play_.path());
    for (const std::string& k : keys) {
      if (k[0] == '~') {
        pc.QueueDelay(std::stoi(k.substr(1)));
      } else if (k == "Esc") {
        pc.Queue(pc::CharKey(27));
      } else {
        pc.Queue(k);
      }
    }
    hosts::RunRecorder recorder(play_ / "record.txt", "test", "NOSOUND P:JO", false, play_.path());
    pc.machine().observer = &recorder;
    try {
      auto g = std::make_unique<game::GameState>(pc.machine());
      game::RunQuillmar(*g, "NOSOUND P:JO");
    } catch (const pc::RunEnd& end) {
      pc.machine().observer = nullptr;
      recorder.End(end.status);
    } catch (const hosts::HeadlessStall& stall) {
      ADD_FAILURE() << "the game waits for a key at\n" << stall.screen;
    }
    EXPECT_FALSE(recorder.error());
    const auto read = pc::ReadFile(pc::Dos(play_.path()), "record.txt", hosts::kRecordLimit);
    auto record = hosts::ParseRecord(std::string(read.begin(), read.end()), nullptr);
    EXPECT_TRUE(record);
    return record ? *record : hosts::RunRecord{};
  }

  hosts::ReplayResult Replay(const hosts::RunRecord& record) {
    hosts::ReplayOptions options;
    options.data = data_.path();
    return hosts::Replay(record, options, [](pc::Machine& machine, std::string_view words) {
      auto g = std::make_unique<game::GameState>(machine);
      game::RunQuillmar(*g, words);
    });
  }

  testing_support::TempFolder data_, play_;
  // Two turns answered right (the second after a longer wait), then Esc, the winner, no to
  // playing again and yes at the exit prompt.
  const std::vector<std::string> keys_ = {"x", "x",    "x", "~250", "a", "x",
                                          "x", "~300", "a", "Esc",  "N", "Y"};
};

TEST_F(RecordedGame, ReplaysToTheSameClaims) {
  const hosts::RunRecord record = Play(keys_);
  const std::vector<RecordEvent> claims = hosts::RecordClaims(record);
  ASSERT_EQ(claims.size(), 3u);  // the game, the table written, the end
  EXPECT_GT(claims[0].scores.at(0).score, 0);
  const hosts::ReplayResult result = Replay(record);
  EXPECT_EQ(result.claims, claims);
  EXPECT_FALSE(hosts::FirstDifference(record, result));
}

TEST_F(RecordedGame, AChangedClaimIsTheFirstDifference) {
  hosts::RunRecord record = Play(keys_);
  for (RecordEvent& e : record.events) {
    if (e.kind == RecordEvent::kGame) e.scores[0].score += 5;
  }
  const auto difference = hosts::FirstDifference(record, Replay(record));
  ASSERT_TRUE(difference);
  EXPECT_NE(difference->find("the record claims \"game JO"), std::string::npos) << *difference;
}

TEST_F(RecordedGame, AnAnswerMovedAcrossASecondOfTheCountdownChangesTheScore) {
  const hosts::RunRecord record = Play(keys_);
  // The second answer: the last 'a' typed.
  std::size_t answer = 0;
  for (std::size_t i = 0; i < record.events.size(); ++i) {
    if (record.events[i].kind == RecordEvent::kKey && record.events[i].key.character == 'a') {
      answer = i;
    }
  }
  ASSERT_GT(answer, 0u);
  // A tick later at a time: within the second the score stays, across it the replay gives 5
  // points less than the record claims, and --verify names that claim.
  std::optional<std::string> difference;
  int moved = 0;
  while (!difference && moved < 19) {
    hosts::RunRecord changed = record;
    ++moved;
    for (std::size_t i = answer; i < changed.events.size(); ++i) {
      changed.events[i].at += pc::TickStart(moved) - pc::TickStart(0);
    }
    const hosts::ReplayResult result = Replay(changed);
    difference = hosts::FirstDifference(changed, result);
  }
  ASSERT_TRUE(difference) << "a key moved by up to 19 ticks changed nothing";
  EXPECT_NE(difference->find("game JO"), std::string::npos) << *difference;
}

TEST_F(RecordedGame, OtherDataFilesAreRefused) {
  const hosts::RunRecord record = Play({"x", "Esc", "Y"});
  EXPECT_FALSE(hosts::CheckRecordData(record, data_.path()));
  game_folder::Write(data_ / "QUILLMAR.ANS", "other bytes");
  const auto problem = hosts::CheckRecordData(record, data_.path());
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("QUILLMAR.ANS is not the file the record was made with"),
            std::string::npos)
      << *problem;
}

}  // namespace
