// A pad's buttons as the keys of each prompt: the whole table of prompts and buttons, and letters
// that come out as the button says whatever the Caps Lock flag.
#include "hosts/common/pad_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hosts::PadButton;
using pc::Prompt;

// What the key reads as once it has been through the BIOS queue: its character, or "F5" and the
// like for keys without one, or "-" for no key.
std::string Through(pc::Prompt prompt, PadButton button, bool caps_lock) {
  const auto key = hosts::PadKey(prompt, button, caps_lock);
  if (!key) return "-";
  pc::Keyboard keyboard;
  keyboard.caps_lock = caps_lock;
  keyboard.Press(*key);
  const pc::Key out = *keyboard.Take();
  if (out.character == 13) return "Enter";
  if (out.character == 27) return "Esc";
  if (out.character == 0 && out.scan == 63) return "F5";
  if (out.character == 0) return "scan " + std::to_string(out.scan);
  return std::string(1, static_cast<char>(out.character));
}

TEST(PadKeys, FaceButtonsAreTheKeysOfThePrompt) {
  struct Case {
    Prompt prompt;
    const char* south;
    const char* east;
    const char* west;
    const char* north;
  };
  const Case cases[] = {
      {Prompt::kAnswer, "A", "B", "C", "D"},
      {Prompt::kPlayerCount, "1", "2", "3", "4"},
      {Prompt::kSoundQuestion, "Y", "N", "-", "-"},
      {Prompt::kPlayAgain, "Y", "N", "-", "-"},
      {Prompt::kExit, "Y", "N", "-", "-"},
      {Prompt::kPlayerName, "Enter", "Enter", "Enter", "Enter"},
      {Prompt::kRevealOffer, " ", " ", " ", "F5"},
      {Prompt::kTitle, " ", " ", " ", " "},
      {Prompt::kTurn, " ", " ", " ", " "},
      {Prompt::kSpinner, " ", " ", " ", " "},
      {Prompt::kRevealed, " ", " ", " ", " "},
      {Prompt::kRecord, " ", " ", " ", " "},
      {Prompt::kHelpPage, " ", " ", " ", " "},
      {Prompt::kFarewell, " ", " ", " ", " "},
      {Prompt::kNone, "-", "-", "-", "-"},
  };
  for (const Case& c : cases) {
    for (const bool caps : {false, true}) {
      SCOPED_TRACE(std::string(pc::PromptName(c.prompt)) + (caps ? ", Caps Lock on" : ""));
      EXPECT_EQ(Through(c.prompt, PadButton::kSouth, caps), c.south);
      EXPECT_EQ(Through(c.prompt, PadButton::kEast, caps), c.east);
      EXPECT_EQ(Through(c.prompt, PadButton::kWest, caps), c.west);
      EXPECT_EQ(Through(c.prompt, PadButton::kNorth, caps), c.north);
      // Start and Back are Enter and Esc everywhere.
      EXPECT_EQ(Through(c.prompt, PadButton::kStart, caps), "Enter");
      EXPECT_EQ(Through(c.prompt, PadButton::kBack, caps), "Esc");
    }
  }
}

TEST(PadKeys, ExactLettersAndButtonNames) {
  for (const bool caps : {false, true}) {
    pc::Keyboard keyboard;
    keyboard.caps_lock = caps;
    keyboard.Press(hosts::ExactLetterKey('q', caps));
    keyboard.Press(hosts::ExactLetterKey('Q', caps));
    EXPECT_EQ(keyboard.Take(), (pc::Key{'q', 16}));
    EXPECT_EQ(keyboard.Take(), (pc::Key{'Q', 16}));
  }
  EXPECT_EQ(hosts::PadButtonNamed("North"), PadButton::kNorth);
  EXPECT_EQ(hosts::PadButtonNamed("Back"), PadButton::kBack);
  EXPECT_EQ(hosts::PadButtonNamed("north"), std::nullopt);
  EXPECT_EQ(hosts::PadButtonNamed(""), std::nullopt);
}

}  // namespace
