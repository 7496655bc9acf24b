#include "pc/keyboard.h"

#include <cctype>
#include <iterator>
#include <string_view>

namespace pc {
namespace {

// Scan codes of the letter keys, A to Z.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The other characters of the main block, where a US keyboard has them, alone and with Shift.
constexpr std::string_view kPunctuation = "-_=+[{]};:'\"`~\\|,<.>/?!@#$%^&*()";
constexpr std::uint8_t kPunctuationScan[] = {12, 12, 13, 13, 26, 26, 27, 27, 39, 39, 40,
                                             40, 41, 41, 43, 43, 51, 51, 52, 52, 53, 53,
                                             2,  3,  4,  5,  6,  7,  8,  9,  10, 11};
static_assert(std::size(kPunctuationScan) == kPunctuation.size());

std::uint8_t ScanOfCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(2 + (c - '1'));
  if (const auto at = kPunctuation.find(static_cast<char>(c)); c != 0 && at != kPunctuation.npos) {
    return kPunctuationScan[at];
  }
  switch (c) {
    case '0':
      return 11;
    case 27:
      return 1;
    case 8:
      return 14;
    case 9:
      return 15;
    case 13:
      return 28;
    case ' ':
      return 57;
    default:
      return 0;
  }
}

}  // namespace

Key CharKey(std::uint8_t character) {
  return {character, ScanOfCharacter(character)};
}

Key ExtendedKey(Scan scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

Key AltKey(char letter) {
  const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(letter)));
  return {0, (c >= 'A' && c <= 'Z') ? kLetterScan[c - 'A'] : std::uint8_t{0}};
}

void Keyboard::Press(Key key) {
  if (queue_.size() >= kCapacity) return;  // a full buffer drops the key, as the BIOS does
  if (listener != nullptr) listener->KeyEntered(key, caps_lock);
  if (caps_lock && std::isalpha(key.character) && key.character < 128) {
    key.character ^= 0x20;
  }
  queue_.push_back(key);
}

std::optional<Key> Keyboard::Take() {
  if (queue_.empty()) return std::nullopt;
  Key k = queue_.front();
  queue_.pop_front();
  ++taken_;
  last_taken_ = k;
  return k;
}

bool Keyboard::TakeCharacter(std::uint8_t character, std::size_t skip) {
  if (skip >= queue_.size()) return false;
  for (auto it = queue_.begin() + static_cast<std::ptrdiff_t>(skip); it != queue_.end(); ++it) {
    if (it->character == character) {
      last_taken_ = *it;
      ++taken_;
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace pc
