// A short run of the whole game on the headless PC, as a person at the keyboard would play it: a
// game folder whose questions name their numbers (so the player knows every answer), and a player
// who reacts to what the screen shows. Used by the tests of damaged files, write faults and the
// command line, and by the quillmar-scripted program that the shell-level checks run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "pc/dos.h"
#include "support/game_files.h"
#include "support/order_file.h"

namespace short_game {

using testing_support::BankBytes;
using testing_support::CursorBytes;
using testing_support::FloatBytes;
using testing_support::kPictureBytes;
using testing_support::LetterOf;
using testing_support::OldHighScores;
using testing_support::Padded;
using testing_support::PictureBytes;
using testing_support::Put16;
using testing_support::ReadFile;
using testing_support::WriteFile;
inline std::string Record(int n) {
  return testing_support::NumberedRecord(n);
}

// A complete game folder. A saved cursor of 1 resumes the stored order 1, 2, 3, ...; 0 makes the
// first start shuffle.
inline void SetUpFolder(const std::filesystem::path& folder, int bank_size = 60,
                        int saved_cursor = 1) {
  WriteFile(folder / "QUILLMAR.SCR", PictureBytes('S'));
  WriteFile(folder / "QUILLMAR.OPN", PictureBytes('O'));
  WriteFile(folder / "QUILLMAR.ANS", BankBytes(bank_size));
  WriteFile(folder / "QUILLMAR.QUE", testing_support::IdentityOrder(bank_size));
  WriteFile(folder / "QUILLMAR.CFG", CursorBytes(saved_cursor));
  WriteFile(folder / "QUILLMAR.WIN", OldHighScores());
}

inline bool RowHas(const hosts::HeadlessPc& pc, int row, std::string_view text) {
  return pc.Row(row).find(text) != std::string::npos;
}
inline bool AtSoundQuestion(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 3, "Do you want the sound on (Y/N)?");
}
inline bool AtPlayerCount(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 3, "How many players (1-4)?");
}
inline bool AtNameEditor(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 3, "Player #1");
}
inline bool AtTurnPrompt(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 3, ", hit any key to start spinner.");
}
inline bool AtSpinner(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 3, "Hit any key to stop spinner.");
}
// The answer wait, before any cell of the bar has gone.
inline bool AtFreshBar(const hosts::HeadlessPc& pc) {
  if (pc.CharAt(22, 10) != 219) return false;
  for (int row = 3; row <= 22; ++row) {
    if (pc.CharAt(row, 10) != 219) return false;
  }
  return true;
}
inline bool AtF5Offer(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 8, "F5 for correct answer");
}
inline bool AtReveal(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 7, "The correct answer is:") && RowHas(pc, 10, "Hit any key to continue");
}
inline bool AtPlayAgain(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 14, "Play again (Y/N)") && !RowHas(pc, 21, "Exit to DOS (Y/N)?");
}
inline bool AtExitPrompt(const hosts::HeadlessPc& pc) {
  return RowHas(pc, 21, "Exit to DOS (Y/N)?");
}

// The question number the screen shows on row 14 ("Question n first line"), or 0.
inline int QuestionOnScreen(const hosts::HeadlessPc& pc) {
  const std::string row = pc.Row(14);
  const std::size_t at = row.find("Question ");
  if (at == std::string::npos) return 0;
  return std::atoi(row.c_str() + at + 9);
}

// The right answer's key when the question names its number, else "a" (a blank or damaged record
// has no right answer).
inline pc::Key AnswerKey(const hosts::HeadlessPc& pc) {
  const int n = QuestionOnScreen(pc);
  return pc::CharKey(n > 0 ? static_cast<std::uint8_t>(LetterOf(n) - 'A' + 'a') : 'a');
}

using When = std::function<bool(const hosts::HeadlessPc&)>;
using Keys = std::function<std::vector<pc::Key>(const hosts::HeadlessPc&)>;

// Steps in order; each fires once, at the first wait with no key pending at which its screen shows,
// and hands its keys over one per look. An optional step is passed over when a later step's screen
// shows first.
class Player {
 public:
  Player& On(std::string what, When when, Keys keys, bool optional = false) {
    steps_.push_back({std::move(what), std::move(when), std::move(keys), optional});
    return *this;
  }
  Player& On(std::string what, When when, std::string_view characters, bool optional = false) {
    std::vector<pc::Key> keys;
    for (char c : characters) keys.push_back(pc::CharKey(static_cast<std::uint8_t>(c)));
    return On(
        std::move(what), std::move(when), [keys](const hosts::HeadlessPc&) { return keys; },
        optional);
  }
  Player& OnKey(std::string what, When when, pc::Key key, bool optional = false) {
    return On(
        std::move(what), std::move(when),
        [key](const hosts::HeadlessPc&) { return std::vector<pc::Key>{key}; }, optional);
  }

  // Called at every wait, before the steps: for tests that watch the screen as it changes.
  Player& Watch(std::function<void(const hosts::HeadlessPc&)> watcher) {
    watchers_.push_back(std::move(watcher));
    return *this;
  }

  void Attach(hosts::HeadlessPc& pc) {
    pc.OnWait([this](hosts::HeadlessPc& p) { Fire(p); });
  }
  // True when every step that is not optional has fired.
  bool done() const {
    for (std::size_t i = next_; i < steps_.size(); ++i) {
      if (!steps_[i].optional) return false;
    }
    return true;
  }
  std::string pending() const {
    for (std::size_t i = next_; i < steps_.size(); ++i) {
      if (!steps_[i].optional) return steps_[i].what;
    }
    return "(done)";
  }
  // Names of the steps that fired, in order.
  const std::vector<std::string>& fired() const { return fired_; }

 private:
  struct Step {
    std::string what;
    When when;
    Keys keys;
    bool optional;
  };
  void Fire(hosts::HeadlessPc& pc) {
    for (const auto& w : watchers_) w(pc);
    if (pc.QueuedKeys() != 0 || pc.machine().keyboard.HasKey()) return;
    for (std::size_t i = next_; i < steps_.size(); ++i) {
      const Step& step = steps_[i];
      if (step.when(pc)) {
        for (const pc::Key& k : step.keys(pc)) pc.Queue(k);
        fired_.push_back(step.what);
        next_ = i + 1;
        return;
      }
      if (!step.optional) return;
    }
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::string> fired_;
  std::vector<std::function<void(const hosts::HeadlessPc&)>> watchers_;
};

inline const pc::Key kEsc = pc::CharKey(27);
inline const pc::Key kSpace = pc::CharKey(' ');
inline const pc::Key kF5 = pc::ExtendedKey(pc::Scan::kF5);

inline bool Always(const hosts::HeadlessPc&) {
  return true;
}

// The start of every run: the title (its key is handed over at the first look for one), the
// sound off (asked only when the command line did not set the sound), and one player named
// `name` (no setup when the command line named one).
inline void AddStart(Player& player, bool named_on_command_line = false,
                     std::string_view name = "JO") {
  player.OnKey("pass the title", Always, kSpace).On("sound off", AtSoundQuestion, "n", true);
  if (!named_on_command_line) {
    player.On("one player", AtPlayerCount, "1")
        .On("the name", AtNameEditor, std::string(name) + "\r");
  }
}

// One turn: start and stop the spinner, answer at once (rightly when the question names its
// number), and pass the offer of the right answer if it comes (with `reveal`, ask for it instead).
inline void AddTurn(Player& player, bool reveal = false) {
  player.OnKey("start the spinner", AtTurnPrompt, kSpace)
      .OnKey("stop the spinner", AtSpinner, kSpace)
      .On("answer", AtFreshBar,
          [](const hosts::HeadlessPc& pc) { return std::vector<pc::Key>{AnswerKey(pc)}; });
  if (reveal) {
    player.OnKey("ask for the answer", AtF5Offer, kF5).OnKey("go on", AtReveal, kSpace);
  } else {
    player.OnKey("no answer shown", AtF5Offer, kSpace, true);
  }
}

// Ends the game with Esc at the turn prompt; "play again" (only asked when somebody scored) gets
// `again`, and the exit prompt, if it is reached, gets `leave`. Playing again needs a score: the
// turn prompt of the next game would look like this game's.
inline void AddEnd(Player& player, char again = 'n', char leave = 'y') {
  const bool play_again = again == 'y' || again == 'Y';
  player.OnKey("end the game", AtTurnPrompt, kEsc)
      .OnKey(std::string("play again: ") + again, AtPlayAgain,
             pc::CharKey(static_cast<std::uint8_t>(again)), !play_again);
  if (!play_again) {
    player.OnKey(std::string("exit: ") + leave, AtExitPrompt,
                 pc::CharKey(static_cast<std::uint8_t>(leave)));
  }
}

// One scored turn, then leave: writes the cursor and the high scores.
inline Player OneTurnAndLeave() {
  Player p;
  AddStart(p);
  AddTurn(p);
  AddEnd(p);
  return p;
}

// Every write the game makes in one run: with a bank of 41 questions and a saved cursor of 0 the
// start shuffles (order, cursor); one scored turn and "play again" save the scores and the cursor
// and shuffle again; the second game ends at once and the players leave (cursor, scores).
inline Player EveryWrite() {
  Player p;
  AddStart(p);
  AddTurn(p);
  AddEnd(p, 'y');
  AddEnd(p, 'n', 'y');
  return p;
}

struct Outcome {
  std::optional<pc::RunEnd> end;       // how the run ended
  std::optional<std::string> stalled;  // the screen, when it waited for a key nobody pressed
};

// Runs the whole program on `g` with the command line `words`.
inline Outcome Run(game::GameState& g, std::string_view words) {
  Outcome o;
  try {
    game::RunQuillmar(g, words);
  } catch (const pc::RunEnd& end) {
    o.end = end;
  } catch (const hosts::HeadlessStall& stall) {
    o.stalled = stall.screen;
  }
  return o;
}

}  // namespace short_game
