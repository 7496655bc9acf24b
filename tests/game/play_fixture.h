// A table to play games at on the headless PC: a game folder with a small question bank whose
// answers the tests know, seated players, and a scripted player who presses keys when the screen
// shows what each step waits for, the way a person at the keyboard would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/question_order.h"
#include "game/end_game.h"
#include "game/game_state.h"
#include "game/round_loop.h"
#include "hosts/headless/headless_pc.h"
#include "pc/dos.h"
#include "support/game_files.h"
#include "support/order_file.h"
#include "support/temp_folder.h"

namespace play {

// The test bank: question n has the correct answer "ABCD"[(n - 1) % 4], and its texts name n.
using testing_support::BankBytes;
using testing_support::LetterOf;
using testing_support::Padded;
using testing_support::Put16;
// The key a player presses for an answer once Caps Lock is on: the plain (small) letter key.
inline char KeyFor(char capital) {
  return static_cast<char>(capital - 'A' + 'a');
}
inline char WrongKeyFor(int question) {
  return KeyFor(LetterOf(question) == 'A' ? 'B' : 'A');
}

inline int CursorIn(const std::string& cfg) {
  if (cfg.size() < 2) return -1;
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(cfg[0]) |
                                   (static_cast<std::uint8_t>(cfg[1]) << 8));
}

inline std::vector<pc::Key> Keys(std::string_view characters) {
  std::vector<pc::Key> keys;
  for (char c : characters) keys.push_back(pc::CharKey(static_cast<std::uint8_t>(c)));
  return keys;
}
inline pc::Key FKey(int n) {
  return pc::ExtendedKey(static_cast<pc::Scan>(n <= 10 ? 58 + n : 122 + n));
}
inline const pc::Key kEsc = pc::CharKey(27);
inline const pc::Key kSpace = pc::CharKey(' ');

using When = std::function<bool(const hosts::HeadlessPc&)>;

inline bool RowHas(const hosts::HeadlessPc& pc, int row, std::string_view text) {
  return pc.Row(row).find(text) != std::string::npos;
}

// The characters of `count` cells from (row, column), as code page 437 bytes: for text beside
// frame glyphs, which take more than one byte in a UTF-8 row.
inline std::string Cells(const hosts::HeadlessPc& pc, int row, int column, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) out += static_cast<char>(pc.CharAt(row, c));
  return out;
}

inline When TurnPrompt(std::string name) {
  return [name](const hosts::HeadlessPc& pc) {
    return RowHas(pc, 3, name + ", hit any key to start spinner.");
  };
}
inline When SpinnerLit(int slot) {
  return [slot](const hosts::HeadlessPc& pc) {
    return RowHas(pc, 3, "Hit any key to stop spinner.") && pc.AttrAt(slot + 3, 68) == 112;
  };
}
inline bool BarShown(const hosts::HeadlessPc& pc) {
  return pc.CharAt(22, 10) == 219 || pc.CharAt(22, 10) == 178;
}
inline int BarElapsed(const hosts::HeadlessPc& pc) {
  int n = 0;
  for (int row = 3; row <= 22; ++row) n += pc.CharAt(row, 10) == 178;
  return n;
}
// The answer wait with `elapsed` cells of the bar gone: a key handed over now is seen by the check
// right after the cell went, so it is charged 5 * (elapsed - 1) points (nothing for 0 and 1).
inline When BarAt(int elapsed) {
  return
      [elapsed](const hosts::HeadlessPc& pc) { return BarShown(pc) && BarElapsed(pc) == elapsed; };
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

// Steps in order; a step fires at the first wait at which the previous step's keys are all used up
// and its condition holds, and hands its keys over one per look for a key.
class Script {
 public:
  Script& On(std::string what, When when, std::vector<pc::Key> keys) {
    steps_.push_back({std::move(what), std::move(when), std::move(keys)});
    return *this;
  }
  Script& On(std::string what, When when, pc::Key key) {
    return On(std::move(what), std::move(when), std::vector<pc::Key>{key});
  }
  // A key pressed `ticks` clock ticks after the condition holds, wherever the program then is.
  Script& PressLater(std::string what, When when, int ticks, pc::Key key) {
    steps_.push_back({std::move(what), std::move(when), {key}, ticks});
    return *this;
  }
  // Called at every wait, before the steps: for tests that watch the screen as it changes.
  void Watch(std::function<void(hosts::HeadlessPc&)> watcher) {
    watchers_.push_back(std::move(watcher));
  }

  void Attach(hosts::HeadlessPc& pc) {
    pc.OnWait([this](hosts::HeadlessPc& p) { Fire(p); });
  }
  bool done() const { return next_ == steps_.size(); }
  std::size_t fired() const { return next_; }
  std::string pending() const { return done() ? "(script done)" : steps_[next_].what; }

 private:
  struct Step {
    std::string what;
    When when;
    std::vector<pc::Key> keys;
    int delay = -1;  // -1: hand the keys over when the program looks for one
  };
  void Fire(hosts::HeadlessPc& pc) {
    for (auto& w : watchers_) w(pc);
    if (done() || pc.QueuedKeys() != 0 || pc.machine().keyboard.HasKey()) return;
    const Step& step = steps_[next_];
    if (!step.when(pc)) return;
    if (step.delay >= 0) {
      pc.PressAt(pc.Tick() + step.delay, step.keys.front());
    } else {
      for (const pc::Key& k : step.keys) pc.Queue(k);
    }
    ++next_;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::function<void(hosts::HeadlessPc&)>> watchers_;
};

// The spinner values by slot, top to bottom, as the players see them.
inline constexpr int kSlotValue[19] = {0,   100, 250, 100, 500, 100, 750, 250, 100, 1000,
                                       100, 500, 100, 250, 100, 750, 100, 500, 250};
// The slot the light ends on when a key is seen while `lit` is alight: nine further down.
inline int StopSlot(int lit) {
  return (lit + 8) % 18 + 1;
}

struct Table {
  explicit Table(int bank_size = 60, int saved_cursor = 1, std::string sound_mode = "Y")
      : pc(folder.path()), g(pc.machine()) {
    folder.Write("QUILLMAR.ANS", BankBytes(bank_size));
    folder.Write("QUILLMAR.QUE", testing_support::IdentityOrder(bank_size));
    std::string cfg;
    Put16(cfg, saved_cursor);
    folder.Write("QUILLMAR.CFG", cfg);
    g.sound_mode = std::move(sound_mode);
    g.random.FixSeed(7);
    script.Attach(pc);
  }

  // The playing field as player setup leaves it: names on row 20, the sound field, the work screen.
  void Seat(std::initializer_list<std::string> names) {
    g.con.SetColour(15, 0);
    g.con.ClearScreen();
    g.con.PrintAt(g.sound_mode == "" ? "Sound OFF" : "Sound ON ", 25, 71, 15);
    data::LoadCursor(g.con, g.order);
    data::PrepareQuestionOrder(g.con, g.order, g.random);
    g.player_count = 0;
    for (const std::string& name : names) {
      const int p = ++g.player_count;
      g.players[static_cast<std::size_t>(p - 1)].name = name;
      const int centre = 13 + 10 * p;
      g.con.PrintAt(name, 20, centre - static_cast<int>(name.size() + 1) / 2, 15);
    }
    g.con.SaveScreen(g.work_screen);
  }

  // One turn: start the spinner at the prompt, stop it while slot `lit` is alight, and answer with
  // `key` when `elapsed` cells of the bar are gone.
  void Turn(const std::string& name, int lit, char key, int elapsed = 0) {
    script.On(name + " starts the spinner", TurnPrompt(name), kSpace)
        .On(name + " stops at slot " + std::to_string(lit), SpinnerLit(lit), kSpace)
        .On(name + " answers " + key, BarAt(elapsed), pc::CharKey(static_cast<std::uint8_t>(key)));
  }
  void TimedOutTurn(const std::string& name, int lit) {
    script.On(name + " starts the spinner", TurnPrompt(name), kSpace)
        .On(name + " stops at slot " + std::to_string(lit), SpinnerLit(lit), kSpace);
  }

  // Games, one after another, until the run ends: the exit status, or -1 after a stall (which
  // fails the test with the step the script was waiting for and the screen).
  int Play() {
    try {
      for (;;) {
        game::PlayGame(g);
        game::EndGame(g);
      }
    } catch (const pc::RunEnd& end) {
      return end.status;
    } catch (const hosts::HeadlessStall& stall) {
      ADD_FAILURE() << "stalled; the script waits for: " << script.pending() << "\n"
                    << stall.screen;
      return -1;
    }
  }

  // Runs `f` as Play does: nullopt when it returned, else the exit status (-1 after a stall).
  template <typename F>
  std::optional<int> Run(F f) {
    try {
      f();
      return std::nullopt;
    } catch (const pc::RunEnd& end) {
      return end.status;
    } catch (const hosts::HeadlessStall& stall) {
      ADD_FAILURE() << "stalled; the script waits for: " << script.pending() << "\n"
                    << stall.screen;
      return -1;
    }
  }

  int Score(int player) const { return g.players[static_cast<std::size_t>(player - 1)].score; }
  int SavedCursor() { return CursorIn(folder.Read("QUILLMAR.CFG")); }

  testing_support::TempFolder folder;
  hosts::HeadlessPc pc;
  game::GameState g;
  Script script;
};

// Tones of the log whose frequency lies within `tolerance` Hz of `hz`.
inline int CountTones(const hosts::HeadlessPc& pc, double hz, double tolerance = 3.0) {
  int n = 0;
  for (const hosts::SpeakerTone& t : pc.Tones())
    n += (t.frequency > hz - tolerance && t.frequency < hz + tolerance);
  return n;
}

}  // namespace play
