// Which prompt the program waits at, as the program itself knows it: a host that shows keys on the
// screen or tells the screen as text follows this instead of guessing from the picture. Pure data,
// written by the game and read by hosts at every wait, like video memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

enum class Prompt : std::uint8_t {
  kNone,           // no key is asked for: a pause, a tune, the game at work
  kTitle,          // the title: any key goes on (F1 help)
  kSoundQuestion,  // "Do you want the sound on (Y/N)?": Y or N (F1, Esc)
  kPlayerCount,    // "How many players (1-4)?": 1 to 4 (F1, F2, Esc)
  kPlayerName,     // a name in the line editor: letters, Backspace, Enter (F1, F2, Esc)
  kTurn,           // the turn prompt: any key starts the spinner (F1, F2, Alt+N, Esc)
  kSpinner,        // the spinner runs: any key slows it (Esc)
  kAnswer,         // the countdown: A, B, C or D (Esc)
  kRevealOffer,    // a turn without points: F5 shows the right answer, any other key goes on
  kRevealed,       // the right answer shown: any key (F2)
  kRecord,         // the question's record number shown: any key
  kHelpPage,       // a help page: F1 the manual, any other key returns
  kPlayAgain,      // "Play again (Y/N)": Y or N (F1, F2, Esc)
  kExit,           // the exit prompt: Y or N (F1, F2, Esc)
  kFarewell,       // the farewell: any key cuts it short
};

// A short stable name of the prompt ("title", "sound-question", ...), for the page's script, the
// record of a run and messages.
constexpr std::string_view PromptName(Prompt prompt) {
  switch (prompt) {
    case Prompt::kNone:
      return "none";
    case Prompt::kTitle:
      return "title";
    case Prompt::kSoundQuestion:
      return "sound-question";
    case Prompt::kPlayerCount:
      return "player-count";
    case Prompt::kPlayerName:
      return "player-name";
    case Prompt::kTurn:
      return "turn";
    case Prompt::kSpinner:
      return "spinner";
    case Prompt::kAnswer:
      return "answer";
    case Prompt::kRevealOffer:
      return "reveal-offer";
    case Prompt::kRevealed:
      return "revealed";
    case Prompt::kRecord:
      return "record";
    case Prompt::kHelpPage:
      return "help-page";
    case Prompt::kPlayAgain:
      return "play-again";
    case Prompt::kExit:
      return "exit";
    case Prompt::kFarewell:
      return "farewell";
  }
  return "none";
}

// Whether any key at all serves at the prompt (a tap on the page's picture, a pad's button).
constexpr bool AnyKeyServes(Prompt prompt) {
  switch (prompt) {
    case Prompt::kTitle:
    case Prompt::kTurn:
    case Prompt::kSpinner:
    case Prompt::kRevealOffer:
    case Prompt::kRevealed:
    case Prompt::kRecord:
    case Prompt::kHelpPage:
    case Prompt::kFarewell:
      return true;
    default:
      return false;
  }
}

}  // namespace pc
