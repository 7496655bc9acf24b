#include "hosts/common/pad_keys.h"

#include <utility>

#include "hosts/common/bios_keys.h"

namespace hosts {

pc::Key ExactLetterKey(char letter, bool caps_lock) {
  const bool capital = letter >= 'A' && letter <= 'Z';
  // The queue turns a letter's case over while the flag is on.
  return LetterKey(letter, Modifiers{capital != caps_lock, false, false});
}

std::optional<pc::Key> PadKey(pc::Prompt prompt, PadButton button, bool caps_lock) {
  using pc::Prompt;
  if (button == PadButton::kStart) return NamedBiosKey(NamedKey::kEnter, {}, false);
  if (button == PadButton::kBack) return NamedBiosKey(NamedKey::kEsc, {}, false);
  const int face = static_cast<int>(button);  // 0-3, south to north
  const pc::Key space{' ', 57};
  switch (prompt) {
    case Prompt::kAnswer:
      return ExactLetterKey(static_cast<char>('A' + face), caps_lock);
    case Prompt::kPlayerCount:
      return pc::CharKey(static_cast<std::uint8_t>('1' + face));
    case Prompt::kSoundQuestion:
    case Prompt::kPlayAgain:
    case Prompt::kExit:
      // South says yes, east no, as the pads' own menus do.
      if (button == PadButton::kSouth) return ExactLetterKey('Y', caps_lock);
      if (button == PadButton::kEast) return ExactLetterKey('N', caps_lock);
      return std::nullopt;
    case Prompt::kPlayerName:
      // A pad has no letters: any face button takes the name as it stands ("Player n" when empty).
      return NamedBiosKey(NamedKey::kEnter, {}, false);
    case Prompt::kRevealOffer:
      // North shows the right answer; the others go on.
      if (button == PadButton::kNorth) return NamedBiosKey(NamedKey::kF5, {}, false);
      return space;
    case Prompt::kNone:
      return std::nullopt;
    default:
      return pc::AnyKeyServes(prompt) ? std::optional<pc::Key>(space) : std::nullopt;
  }
}

std::optional<PadButton> PadButtonNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, PadButton> kNames[] = {
      {"South", PadButton::kSouth}, {"East", PadButton::kEast},   {"West", PadButton::kWest},
      {"North", PadButton::kNorth}, {"Start", PadButton::kStart}, {"Back", PadButton::kBack},
  };
  for (const auto& [n, b] : kNames) {
    if (n == name) return b;
  }
  return std::nullopt;
}

}  // namespace hosts
