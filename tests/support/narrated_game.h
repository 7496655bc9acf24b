// A whole run played by ear: a player who hears only the narrator's lines and answers them, the
// same on the headless PC and through the line host on a pseudo-terminal. The run: the title, the
// sound off, one player typing JO, a right answer, a wrong one with the right answer asked for on
// F5, a turn that runs out of time, Esc at the next turn, no to playing again, yes to leaving.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/short_game.h"
#include "game/game_state.h"
#include "hosts/common/narrator.h"
#include "hosts/headless/headless_pc.h"
#include "pc/keyboard.h"
#include "support/game_files.h"
#include "support/temp_folder.h"

namespace narrated_game {

// A key as the headless PC takes it and as a terminal sends it.
struct Press {
  pc::Key key;
  std::string bytes;
};

inline Press Char(char c) {
  return {pc::CharKey(static_cast<std::uint8_t>(c)), std::string(1, c)};
}
inline Press F5() {
  return {pc::ExtendedKey(pc::Scan::kF5), "\x1b[15~"};
}
inline Press Esc() {
  return {pc::CharKey(27), "\x1b"};
}

// The question number the narrator told last ("Question 12 first line ..."), or 0.
inline int QuestionTold(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->starts_with("Question ") && it->find(" first line") != std::string::npos) {
      return std::atoi(it->c_str() + 9);
    }
  }
  return 0;
}

// One step: once a line starting with `heard` has been told (after the line that set off the step
// before), the keys are pressed. `waits_for_key`: the program is in a key wait that empties the
// keyboard as it starts, so a typist must wait until it sleeps for the key.
struct Step {
  std::string heard;
  std::function<std::vector<Press>(const std::vector<std::string>&)> keys;
  bool waits_for_key = true;
};

inline std::vector<Step> Steps() {
  const auto keys = [](std::vector<Press> presses) {
    return [presses](const std::vector<std::string>&) { return presses; };
  };
  const auto answer = [](bool right) {
    return [right](const std::vector<std::string>& lines) {
      const char letter = testing_support::LetterOf(QuestionTold(lines));
      const char pressed = right ? letter : (letter == 'A' ? 'B' : 'A');
      return std::vector<Press>{Char(static_cast<char>(pressed - 'A' + 'a'))};
    };
  };
  const std::string turn = "JO, hit any key to start spinner.";
  const std::string spinner = "Hit any key to stop spinner.";
  const std::string asked = "Answer A, B, C or D";
  const std::string offer = "or any other key to continue";
  return {
      {"Press any key to start", keys({Char(' ')})},
      {"Do you want the sound on (Y/N)?", keys({Char('n')})},
      {"How many players (1-4)?", keys({Char('1')})},
      {"Player #1", keys({Char('J')})},
      {"Name: J", keys({Char('O')})},
      {"Name: JO", keys({Char('\r')})},
      {turn, keys({Char(' ')})},
      {spinner, keys({Char(' ')}), false},
      {asked, answer(true), false},
      {turn, keys({Char(' ')})},
      {spinner, keys({Char(' ')}), false},
      {asked, answer(false), false},
      {offer, keys({F5()})},
      {"Hit any key to continue", keys({Char(' ')})},
      {turn, keys({Char(' ')})},
      {spinner, keys({Char(' ')}), false},
      {offer, keys({Char(' ')})},
      {turn, keys({Esc()})},
      {"Play again (Y/N)", keys({Char('n')})},
      {"Exit to DOS (Y/N)?", keys({Char('y')})},
  };
}

// Every number written as "#": the spinner's values and the scores differ from run to run in
// real time, the rest of what is told does not.
inline std::string WithoutNumbers(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (!digit) {
      out += line[i];
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
    // "1,000" is one number
    if (digit && i + 2 < line.size() && line[i + 1] == ',' && line[i + 2] >= '0' &&
        line[i + 2] <= '9') {
      ++i;
    }
  }
  return out;
}

// The game folder of the run: the numbered questions (support/game_files.h), the cursor at the
// first, and the real pictures, whose texts the narrator tells. Tests run in the build folder,
// where the pictures are made.
inline void SetUpFolder(const std::filesystem::path& folder) {
  short_game::SetUpFolder(folder);
  for (const char* name : {"QUILLMAR.SCR", "QUILLMAR.OPN"}) {
    std::filesystem::copy_file(std::filesystem::path("data") / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

inline std::vector<std::string> Texts(const std::vector<hosts::ToldLine>& lines) {
  std::vector<std::string> out;
  for (const hosts::ToldLine& l : lines) out.push_back(l.text);
  return out;
}

inline std::string Dump(const std::vector<hosts::ToldLine>& lines) {
  std::string out;
  for (const hosts::ToldLine& l : lines) {
    out += (l.kind == hosts::LineKind::kPrompt  ? "> "
            : l.kind == hosts::LineKind::kAlert ? "! "
                                                : "  ") +
           l.text + "\n";
  }
  return out;
}

// The run on the headless PC, the player hearing only the narrator: `told` is what it said.
struct HeadlessRun {
  HeadlessRun() : pc(folder.path()), g(pc.machine()) {
    SetUpFolder(folder.path());
    g.random.FixSeed(7);
    pc.OnWait([this](hosts::HeadlessPc& p) { Heard(p); });
  }

  void Heard(hosts::HeadlessPc& p) {
    for (hosts::ToldLine& l : narrator.Look(p.machine())) told.push_back(std::move(l));
    if (next == steps.size() || p.QueuedKeys() != 0 || p.machine().keyboard.HasKey()) return;
    const Step& step = steps[next];
    for (std::size_t i = from; i < told.size(); ++i) {
      if (!told[i].text.starts_with(step.heard)) continue;
      for (const Press& press : step.keys(Texts(told))) p.Queue(press.key);
      from = i + 1;
      ++next;
      return;
    }
  }

  // The exit status, or -1 when the run stalled (which fails the test).
  int Run(std::string_view words = "") {
    const short_game::Outcome o = short_game::Run(g, words);
    for (hosts::ToldLine& l : narrator.Finish(pc.machine())) told.push_back(std::move(l));
    if (o.stalled) {
      ADD_FAILURE() << "stalled at step " << next << "\n" << *o.stalled << Dump(told);
      return -1;
    }
    return o.end ? o.end->status : -1;
  }

  testing_support::TempFolder folder;
  hosts::HeadlessPc pc;
  game::GameState g;
  hosts::Narrator narrator;
  std::vector<Step> steps = Steps();
  std::size_t next = 0;
  std::size_t from = 0;
  std::vector<hosts::ToldLine> told;
};

}  // namespace narrated_game
