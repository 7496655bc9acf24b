#include "hosts/terminal/kitty_keys.h"

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/common/bios_keys.h"
#include "hosts/terminal/key_decoder.h"

namespace hosts {
namespace {

// The protocol's numbers of the keys that make no text.
constexpr int kEsc = 27, kEnter = 13, kTab = 9, kBackspace = 127;
constexpr int kPad0 = 57399, kPadLast = 57426;
// Lock and modifier keys, reported as keys of their own: only their state counts.
constexpr int kCapsLockKey = 57358, kLastLockKey = 57363;
constexpr int kFirstModifierKey = 57441, kLastModifierKey = 57454;

// Fields separated by ';', each of numbers separated by ':'. Missing numbers are -1.
std::vector<std::vector<int>> Fields(std::string_view parameters) {
  std::vector<std::vector<int>> fields(1, std::vector<int>(1, -1));
  for (char c : parameters) {
    if (c == ';') {
      fields.emplace_back(1, -1);
    } else if (c == ':') {
      fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& n = fields.back().back();
      n = n < 0 ? c - '0' : n > 10'000'000 ? n : n * 10 + (c - '0');
    } else {
      return {};
    }
  }
  return fields;
}

std::optional<NamedKey> PadKey(int code) {
  static constexpr NamedKey kPad[] = {
      NamedKey::kPad0,    NamedKey::kPad1,     NamedKey::kPad2,      NamedKey::kPad3,
      NamedKey::kPad4,    NamedKey::kPad5,     NamedKey::kPad6,      NamedKey::kPad7,
      NamedKey::kPad8,    NamedKey::kPad9,     NamedKey::kPadPeriod, NamedKey::kPadSlash,
      NamedKey::kPadStar, NamedKey::kPadMinus, NamedKey::kPadPlus,   NamedKey::kPadEnter,
  };
  if (code - kPad0 < static_cast<int>(std::size(kPad))) return kPad[code - kPad0];
  // The keypad's cursor keys: its digits with Num Lock off.
  static constexpr NamedKey kPadNav[] = {
      NamedKey::kPad4, NamedKey::kPad6, NamedKey::kPad8, NamedKey::kPad2, NamedKey::kPad9,
      NamedKey::kPad3, NamedKey::kPad7, NamedKey::kPad1, NamedKey::kPad0, NamedKey::kPadPeriod};
  const int nav = code - 57417;  // KP_LEFT
  if (nav >= 0 && nav < static_cast<int>(std::size(kPadNav))) return kPadNav[nav];
  return std::nullopt;  // the keypad's = and separator
}

}  // namespace

bool KittyAnswer(std::string_view answer, bool& complete) {
  bool flags = false;
  complete = false;
  for (std::size_t at = answer.find("\033[?"); at != std::string_view::npos;
       at = answer.find("\033[?", at + 3)) {
    std::size_t end = at + 3;
    while (end < answer.size() &&
           ((answer[end] >= '0' && answer[end] <= '9') || answer[end] == ';'))
      ++end;
    if (end >= answer.size()) break;
    if (answer[end] == 'u') flags = true;
    if (answer[end] == 'c') complete = true;
  }
  return flags;
}

std::string TypedDuringTheAnswer(std::string_view answer) {
  std::string typed;
  std::size_t from = 0;
  for (std::size_t at = answer.find("\033[?"); at != std::string_view::npos;
       at = answer.find("\033[?", from)) {
    std::size_t end = at + 3;
    while (end < answer.size() &&
           ((answer[end] >= '0' && answer[end] <= '9') || answer[end] == ';'))
      ++end;
    if (end < answer.size() && answer[end] != 'u' && answer[end] != 'c') {
      // No answer of the terminal's: a sequence a key sent, kept as it came.
      typed.append(answer.substr(from, end - from));
      from = end;
      continue;
    }
    typed.append(answer.substr(from, at - from));
    from = std::min(end + 1, answer.size());
  }
  if (from < answer.size()) typed.append(answer.substr(from));
  return typed;
}

std::optional<KittyKey> DecodeKittyKey(std::string_view parameters, char final_byte) {
  const std::vector<std::vector<int>> fields = Fields(parameters);
  if (fields.empty()) return std::nullopt;
  const int code = fields[0][0] < 0 ? 1 : fields[0][0];
  const int parameter = fields.size() > 1 && fields[1][0] > 0 ? fields[1][0] : 1;
  const int bits = parameter - 1;
  const Modifiers mods = SequenceModifiers(parameter);
  const bool num_lock = (bits & 128) != 0;
  KittyKey out;
  out.caps_lock = (bits & 64) != 0;

  std::optional<NamedKey> named;
  if (final_byte != 'u') {
    named = SequenceKey(final_byte, code);
    if (!named) return std::nullopt;
  } else if (code == kEsc) {
    named = NamedKey::kEsc;
  } else if (code == kEnter) {
    named = NamedKey::kEnter;
  } else if (code == kTab) {
    named = NamedKey::kTab;
  } else if (code == kBackspace) {
    named = NamedKey::kBackspace;
  } else if (code >= kPad0 && code <= kPadLast) {
    named = PadKey(code);
    if (!named) return out;
  } else if ((code >= kCapsLockKey && code <= kLastLockKey) ||
             (code >= kFirstModifierKey && code <= kLastModifierKey) || code >= 57344) {
    return out;  // a lock or modifier key, or one the PC keyboard does not have
  }
  if (named) {
    out.key = NamedBiosKey(*named, mods, num_lock);
    return out;
  }

  // A key of the layout's text.
  if (mods.ctrl && !mods.alt) {
    if (code == 'c') out.signal = SIGINT;
    if (code == 'z') out.signal = SIGTSTP;
    if (code == '\\') out.signal = SIGQUIT;
    if (out.signal != 0) return out;
  }
  if (code >= 'a' && code <= 'z') {
    // The BIOS makes the capital from Shift and its own Caps Lock flag.
    out.key = LetterKey(static_cast<char>(code), mods);
    return out;
  }
  if (mods.alt) {
    if (code < 128) out.key = AltDigitKey(static_cast<char>(code));
    return out;
  }
  if (mods.ctrl) {
    if (code < 128) out.key = CtrlKey(static_cast<char>(code));
    return out;
  }
  // The text the key made, as the layout made it; else the key itself.
  const int text = fields.size() > 2 && fields[2][0] > 0 ? fields[2][0] : code;
  out.key = CharacterKey(static_cast<char32_t>(text));
  return out;
}

}  // namespace hosts
