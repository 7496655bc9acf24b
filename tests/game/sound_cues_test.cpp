// The sound cues in each sound mode, the F2 toggle, the sound question and the status field.
#include "game/sound_cues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "pc/dos.h"
#include "support/temp_folder.h"

namespace {

constexpr double kTickMs = 54.9254;

class SoundTest : public ::testing::Test {
 protected:
  std::string Status() const { return pc.Row(25).substr(70, 9); }
  // Row 3 between two columns, both included.
  std::string PromptLine(int from = 19, int to = 57) const {
    return pc.Row(3).substr(static_cast<std::size_t>(from - 1),
                            static_cast<std::size_t>(to - from + 1));
  }
  int Beeps() const {
    int n = 0;
    for (const hosts::SpeakerTone& t : pc.Tones()) n += std::abs(t.frequency - 400) < 4;
    return n;
  }

  hosts::HeadlessPc pc;
  game::GameState g{pc.machine()};
};

struct Sounded {
  int frequency;
  int ticks;
};

struct CueCase {
  const char* name;
  void (*cue)(game::GameState&);
  std::string mode;
  std::vector<Sounded> tones;
  int ticks;  // how long the cue takes in all
};
void PrintTo(const CueCase& c, std::ostream* os) {
  *os << c.name;
}

const CueCase kCueCases[] = {
    {"PromptBeepFull", game::PromptBeep, "Y", {{400, 2}}, 2},
    {"PromptBeepSome", game::PromptBeep, "O", {{400, 2}}, 2},
    {"PromptBeepSilent", game::PromptBeep, "", {}, 0},
    {"SpinTickFull", game::SpinTick, "Y", {{200, 1}}, 1},
    {"SpinTickSome", game::SpinTick, "O", {{200, 1}}, 1},
    {"SpinTickSilentKeepsThePace", game::SpinTick, "", {}, 1},
    {"CorrectTuneSomeIsABeepAndAPause", game::CorrectTune, "O", {{400, 2}}, 20},
    {"CorrectTuneSilentKeepsThePace", game::CorrectTune, "", {}, 18},
    {"WrongBuzzFull", game::WrongBuzz, "Y", {{100, 5}}, 6},
    {"WrongBuzzSome", game::WrongBuzz, "O", {}, 0},
    {"WrongBuzzSilent", game::WrongBuzz, "", {}, 0},
    // Only the exact mode texts count: a mode that is none of them is quiet.
    {"PromptBeepUnknownMode", game::PromptBeep, "y", {}, 0},
};

class Cues : public SoundTest, public ::testing::WithParamInterface<CueCase> {};

TEST_P(Cues, SoundAndLength) {
  const CueCase& c = GetParam();
  g.sound_mode = c.mode;
  pc.machine().WaitUntil(pc::TickStart(5));
  c.cue(g);
  EXPECT_EQ(pc.Tick() - 5, c.ticks);
  ASSERT_EQ(pc.Tones().size(), c.tones.size());
  for (std::size_t i = 0; i < c.tones.size(); ++i) {
    EXPECT_NEAR(pc.Tones()[i].frequency, c.tones[i].frequency, c.tones[i].frequency * 0.01) << i;
    EXPECT_NEAR(pc.Tones()[i].duration_ms, c.tones[i].ticks * kTickMs, 0.1) << i;
  }
  EXPECT_EQ(g.sound_mode, c.mode) << "a cue never changes the mode";
}

INSTANTIATE_TEST_SUITE_P(, Cues, ::testing::ValuesIn(kCueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, CorrectTuneInFullSoundIsFourAsThenThreeGs) {
  g.sound_mode = "Y";
  const pc::Nanos start = pc.now();
  game::CorrectTune(g);
  const auto& t = pc.Tones();
  ASSERT_EQ(t.size(), 7u);
  const double a = console::NoteFrequency(3, 9);
  const double g_note = console::NoteFrequency(3, 7);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(t[i].frequency, a, a * 0.01) << i;
  for (int i = 4; i < 7; ++i) EXPECT_NEAR(t[i].frequency, g_note, g_note * 0.01) << i;
  // Note lengths 12, 12, 5, then 8: the shorter the length figure, the longer the note.
  EXPECT_NEAR(t[0].duration_ms, t[1].duration_ms, 0.01);
  EXPECT_GT(t[2].duration_ms, t[3].duration_ms);
  EXPECT_GT(t[3].duration_ms, t[0].duration_ms);
  for (int i = 4; i < 7; ++i) EXPECT_NEAR(t[i].duration_ms, t[3].duration_ms, 0.01) << i;
  // No pause after the last note beyond the note's own rest.
  const double end_ms = pc::ToMillis(pc.now() - start);
  const double last_end_ms = t[6].start_ms + t[6].duration_ms - pc::ToMillis(start);
  EXPECT_LT(end_ms - last_end_ms, t[6].duration_ms);
}

struct ToggleCase {
  const char* name;
  std::string before;
  std::string after;
  std::string status;  // "" when the field is left alone
};
void PrintTo(const ToggleCase& c, std::ostream* os) {
  *os << c.name;
}

const ToggleCase kToggleCases[] = {
    {"FullToSilent", "Y", "", "Sound OFF"},
    {"SilentToFull", "", "Y", "Sound ON "},
    {"SomeSoundStays", "O", "O", ""},
};

class Toggle : public SoundTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggle, ModeAndStatus) {
  const ToggleCase& c = GetParam();
  g.sound_mode = c.before;
  g.con.PrintAt("untouched", 25, 71, 7);
  game::ToggleSound(g);
  EXPECT_EQ(g.sound_mode, c.after);
  EXPECT_EQ(Status(), c.status.empty() ? "untouched" : c.status);
  EXPECT_EQ(pc.AttrAt(25, 71), c.status.empty() ? 7 : 15);
  EXPECT_TRUE(pc.Tones().empty());
}

INSTANTIATE_TEST_SUITE_P(, Toggle, ::testing::ValuesIn(kToggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, ToggleTwiceComesBackToFullSound) {
  game::ToggleSound(g);
  game::ToggleSound(g);
  EXPECT_EQ(g.sound_mode, "Y");
  EXPECT_EQ(Status(), "Sound ON ");
}

TEST_F(SoundTest, StatusFieldTexts) {
  game::WriteSoundStatus(g, false);
  EXPECT_EQ(Status(), "Sound OFF");
  game::WriteSoundStatus(g, true);
  EXPECT_EQ(Status(), "Sound ON ");
  for (int c = 71; c <= 79; ++c) EXPECT_EQ(pc.AttrAt(25, c), 15) << c;
  EXPECT_EQ(pc.CharAt(25, 80), 0) << "nothing beyond the field";
}

struct AnswerCase {
  const char* name;
  std::string keys;  // before the answer that ends the question
  std::string mode;
  std::string status;
  int beeps;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

const AnswerCase kAnswerCases[] = {
    {"CapitalY", "Y", "Y", "Sound ON ", 1},
    {"SmallY", "y", "Y", "Sound ON ", 1},
    {"CapitalN", "N", "", "Sound OFF", 1},
    {"SmallN", "n", "", "Sound OFF", 1},
    {"OtherKeysOnlyBeepAgain", "x5 \rn", "", "Sound OFF", 5},
};

class SoundQuestion : public SoundTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SoundQuestion, AnswerSetsModeAndStatus) {
  const AnswerCase& c = GetParam();
  std::string asked;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    if (asked.empty()) asked = p.Row(3).substr(19, 31);
  });
  g.con.PrintAt("Sound ON ", 25, 71, 15);
  pc.Queue(c.keys);
  game::AskSound(g);
  EXPECT_EQ(asked, "Do you want the sound on (Y/N)?");
  EXPECT_EQ(g.sound_mode, c.mode);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(Beeps(), c.beeps);
  EXPECT_EQ(PromptLine(), std::string(39, ' '));
  for (int col = 19; col <= 57; ++col) EXPECT_EQ(pc.AttrAt(3, col), 0) << col;
}

INSTANTIATE_TEST_SUITE_P(, SoundQuestion, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, QuestionIsBrightWhiteOnBlackAtRow3Column20) {
  std::string attributes;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    if (attributes.empty()) attributes = p.Attributes(3).substr(2 * 19, 2 * 31);
  });
  pc.Queue("y");
  game::AskSound(g);
  std::string expected;
  for (int i = 0; i < 31; ++i) expected += "0F";
  EXPECT_EQ(attributes, expected);
}

TEST_F(SoundTest, F2IsNotHandledAtTheQuestion) {
  pc.QueueF(2);
  pc.Queue("y");
  game::AskSound(g);
  EXPECT_EQ(g.sound_mode, "Y");
  EXPECT_EQ(Beeps(), 2);
}

TEST_F(SoundTest, F1ShowsTheSoundHelpAndTheQuestionComesBack) {
  bool help_seen = false;
  std::string question_after_help;
  int waits_after_help = 0;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    if (p.Row(1).find("Sound help") != std::string::npos) help_seen = true;
    if (help_seen && p.Row(1).find("Sound help") == std::string::npos && waits_after_help++ == 0) {
      question_after_help = p.Row(3).substr(19, 31);
    }
  });
  pc.QueueF(1);
  pc.Queue("qn");  // q closes the help page
  game::AskSound(g);
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(question_after_help, "Do you want the sound on (Y/N)?");
  EXPECT_EQ(g.sound_mode, "");
  EXPECT_EQ(Beeps(), 2) << "one beep before each wait of the question, none for the help page";
}

TEST_F(SoundTest, EscAtTheQuestionLeavesThroughTheFarewell) {
  bool farewell_seen = false;
  pc.OnWait([&](hosts::HeadlessPc& p) { farewell_seen |= p.ScreenContains("Thanks for Playing"); });
  pc.Queue("\x1b");
  EXPECT_THROW(game::AskSound(g), pc::RunEnd);
  EXPECT_TRUE(farewell_seen);
  EXPECT_EQ(g.sound_mode, "Y");
}

// Started with SOMESOUND or NOSOUND there is no question; the line is erased all the same.
struct NoQuestionCase {
  const char* name;
  std::string mode;
  std::string status;
};
void PrintTo(const NoQuestionCase& c, std::ostream* os) {
  *os << c.name;
}

const NoQuestionCase kNoQuestionCases[] = {
    {"SomeSoundLeavesTheStatusAsItWas", "O", "Sound ON "},
    {"NoSoundShowsOff", "", "Sound OFF"},
};

class NoQuestion : public SoundTest, public ::testing::WithParamInterface<NoQuestionCase> {};

TEST_P(NoQuestion, NothingAskedNothingRead) {
  const NoQuestionCase& c = GetParam();
  g.sound_mode = c.mode;
  g.con.PrintAt("Sound ON ", 25, 71, 15);  // as start-up leaves it
  g.con.PrintAt(std::string(60, 'X'), 3, 10, 7);
  pc.Queue("n");
  game::AskSound(g);
  EXPECT_EQ(g.sound_mode, c.mode);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(pc.QueuedKeys(), 1u);
  EXPECT_TRUE(pc.Tones().empty());
  EXPECT_EQ(pc.Tick(), 0);
  EXPECT_EQ(PromptLine(18, 58), "X" + std::string(39, ' ') + "X");
}

INSTANTIATE_TEST_SUITE_P(, NoQuestion, ::testing::ValuesIn(kNoQuestionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole runs from the command line up to the player count prompt, where Esc ends them: the sound
// mode the words and the sound question leave, and what the status field then says.
class StartOfRun : public ::testing::Test {
 protected:
  StartOfRun() {
    std::string picture = {'\xFD', 0, '\xB8', 0, 0, '\xA0', '\x0F'};  // saved from B800:0000
    for (std::size_t i = 0; i < pc::kCells; ++i) picture += ".\x1E";
    folder.Write("QUILLMAR.SCR", picture);
    folder.Write("QUILLMAR.OPN", picture);
    constexpr int kQuestions = 60;
    std::string bank = {static_cast<char>(kQuestions), 0};
    std::string order;
    for (int n = 1; n <= kQuestions; ++n) {
      std::string record(205, ' ');
      record.back() = 'A';
      bank += record;
      const float f = static_cast<float>(n);
      order.append(reinterpret_cast<const char*>(&f), sizeof f);  // little-endian host
    }
    folder.Write("QUILLMAR.ANS", bank);
    folder.Write("QUILLMAR.QUE", order);
    folder.Write("QUILLMAR.CFG", std::string("\x01\x00", 2));
    pc.OnWait([this](hosts::HeadlessPc& p) {
      asked |= p.Row(3).find("Do you want the sound on (Y/N)?") != std::string::npos;
      if (p.Row(3).find("How many players (1-4)?") != std::string::npos) {
        if (status_at_count.empty()) status_at_count = p.Row(25).substr(70, 9);
        status_at_count_last = p.Row(25).substr(70, 9);
      }
    });
  }

  // Runs with `words` on the command line, `keys` handed over as the run asks for them.
  void Run(const std::string& words, const std::vector<pc::Key>& keys) {
    for (const pc::Key& k : keys) pc.Queue(k);
    try {
      game::RunQuillmar(g, words);
    } catch (const pc::RunEnd& end) {
      EXPECT_EQ(end.status, 0) << end.report;
      return;
    } catch (const hosts::HeadlessStall& stall) {
      ADD_FAILURE() << "stalled at\n" << stall.screen;
    }
  }

  testing_support::TempFolder folder;
  hosts::HeadlessPc pc{folder.path()};
  game::GameState g{pc.machine()};
  bool asked = false;
  std::string status_at_count;       // when the count prompt first shows
  std::string status_at_count_last;  // when it shows for the last time
};

const pc::Key kTitleKey = pc::CharKey(' ');
const pc::Key kEscKey = pc::CharKey(27);
const pc::Key kF2Key = pc::ExtendedKey(pc::Scan::kF2);

std::vector<pc::Key> Keys(std::initializer_list<pc::Key> keys) {
  return keys;
}
pc::Key Char(char c) {
  return pc::CharKey(static_cast<std::uint8_t>(c));
}

struct RunCase {
  const char* name;
  std::string words;
  std::vector<pc::Key> keys;  // the title key first; Esc at the count prompt ends the run
  bool asked;
  std::string mode;
  std::string status_at_count;
  std::string status_after;  // the last time the count prompt shows
};
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

const RunCase kRunCases[] = {
    {"QuestionAnsweredYes", "", Keys({kTitleKey, Char('y'), kEscKey}), true, "Y", "Sound ON ",
     "Sound ON "},
    {"QuestionAnsweredNo", "", Keys({kTitleKey, Char('N'), kEscKey}), true, "", "Sound OFF",
     "Sound OFF"},
    {"NoSoundAsksNothing", "nosound", Keys({kTitleKey, kEscKey}), false, "", "Sound OFF",
     "Sound OFF"},
    {"SomeSoundAsksNothingAndShowsOn", "SOMESOUND", Keys({kTitleKey, kEscKey}), false, "O",
     "Sound ON ", "Sound ON "},
    {"SomeSoundWinsOverNoSound", "NOSOUND SOMESOUND", Keys({kTitleKey, kEscKey}), false, "O",
     "Sound ON ", "Sound ON "},
    {"F2AfterYesTurnsTheSoundOff", "", Keys({kTitleKey, Char('Y'), kF2Key, kEscKey}), true, "",
     "Sound ON ", "Sound OFF"},
    {"F2AfterNoSoundTurnsItOn", "NOSOUND", Keys({kTitleKey, kF2Key, kEscKey}), false, "Y",
     "Sound OFF", "Sound ON "},
    {"F2DoesNothingWithSomeSound", "SOMESOUND", Keys({kTitleKey, kF2Key, kEscKey}), false, "O",
     "Sound ON ", "Sound ON "},
};

class SoundFromTheCommandLine : public StartOfRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(SoundFromTheCommandLine, ModeAndStatusAtThePlayerCount) {
  const RunCase& c = GetParam();
  Run(c.words, c.keys);
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(g.sound_mode, c.mode);
  EXPECT_EQ(status_at_count, c.status_at_count);
  EXPECT_EQ(status_at_count_last, c.status_after);
  EXPECT_EQ(pc.QueuedKeys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, SoundFromTheCommandLine, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartOfRun, EscAtTheSoundQuestionLeavesAtOnce) {
  bool farewell = false;
  pc.OnWait(
      [&farewell](hosts::HeadlessPc& p) { farewell |= p.ScreenContains("Thanks for Playing"); });
  Run("", Keys({kTitleKey, kEscKey}));
  EXPECT_TRUE(farewell);
  EXPECT_EQ(g.player_count, 0);
}

// A name on the command line: no question about players, a one-player game, the name centred.
TEST_F(StartOfRun, NameFromTheCommandLineAsksNoPlayerQuestions) {
  bool count_asked = false;
  pc.OnWait([&count_asked](hosts::HeadlessPc& p) {
    count_asked |= p.Row(3).find("How many players") != std::string::npos;
  });
  pc.Queue(kTitleKey);
  // Nothing more is scripted: the run stops at the first key wait after the setup.
  EXPECT_THROW(game::RunQuillmar(g, "nosound p:jo"), hosts::HeadlessStall);
  EXPECT_FALSE(count_asked);
  EXPECT_EQ(g.player_count, 1);
  EXPECT_EQ(g.players[0].name, "JO");
  EXPECT_EQ(g.sound_mode, "");
  EXPECT_EQ(g.work_screen[pc::CellOffset(20, 22)], 'J');
  EXPECT_EQ(g.work_screen[pc::CellOffset(20, 23)], 'O');
  EXPECT_EQ(g.work_screen[pc::CellOffset(25, 79)], 'F') << "Sound OFF in the snapshot";
}

}  // namespace
