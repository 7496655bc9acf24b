#include "hosts/window/window_keys.h"

#include "hosts/common/bios_keys.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

std::optional<NamedKey> NamedOf(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (code - SDL_SCANCODE_F1));
  }
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::kPad1) + (code - SDL_SCANCODE_KP_1));
  }
  switch (code) {
    case SDL_SCANCODE_ESCAPE:
      return NamedKey::kEsc;
    case SDL_SCANCODE_RETURN:
      return NamedKey::kEnter;
    case SDL_SCANCODE_BACKSPACE:
      return NamedKey::kBackspace;
    case SDL_SCANCODE_TAB:
      return NamedKey::kTab;
    case SDL_SCANCODE_UP:
      return NamedKey::kUp;
    case SDL_SCANCODE_DOWN:
      return NamedKey::kDown;
    case SDL_SCANCODE_LEFT:
      return NamedKey::kLeft;
    case SDL_SCANCODE_RIGHT:
      return NamedKey::kRight;
    case SDL_SCANCODE_HOME:
      return NamedKey::kHome;
    case SDL_SCANCODE_END:
      return NamedKey::kEnd;
    case SDL_SCANCODE_PAGEUP:
      return NamedKey::kPgUp;
    case SDL_SCANCODE_PAGEDOWN:
      return NamedKey::kPgDn;
    case SDL_SCANCODE_INSERT:
      return NamedKey::kIns;
    case SDL_SCANCODE_DELETE:
      return NamedKey::kDel;
    case SDL_SCANCODE_KP_0:
      return NamedKey::kPad0;
    case SDL_SCANCODE_KP_PERIOD:
      return NamedKey::kPadPeriod;
    case SDL_SCANCODE_KP_ENTER:
      return NamedKey::kPadEnter;
    case SDL_SCANCODE_KP_PLUS:
      return NamedKey::kPadPlus;
    case SDL_SCANCODE_KP_MINUS:
      return NamedKey::kPadMinus;
    case SDL_SCANCODE_KP_MULTIPLY:
      return NamedKey::kPadStar;
    case SDL_SCANCODE_KP_DIVIDE:
      return NamedKey::kPadSlash;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<pc::Key> WindowKey(const SDL_Keysym& keysym) {
  const Uint16 mod = keysym.mod;
  // Alt is the left Alt key: the right one is AltGr on many layouts, which types characters.
  const Modifiers m{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0};
  if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return LetterKey(static_cast<char>(keysym.sym), m);
  }
  if (const auto named = NamedOf(keysym.scancode)) {
    return NamedBiosKey(*named, m, (mod & KMOD_NUM) != 0);
  }
  if (m.alt && keysym.sym < 128) {
    if (const auto digit = AltDigitKey(static_cast<char>(keysym.sym))) return digit;
  }
  if (m.ctrl && !m.alt && keysym.sym < 128) return CtrlKey(static_cast<char>(keysym.sym));
  return std::nullopt;
}

void PressWindowText(pc::Keyboard& keyboard, const char* utf8) {
  const std::string_view text(utf8);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = pc::DecodeUtf8(text.substr(i));
    if (!c) {  // not UTF-8: nothing typed
      ++i;
      continue;
    }
    i += c->length;
    if (c->code_point < 32 || c->code_point == 127) continue;
    const auto byte = pc::UnicodeToCp437(c->code_point);
    if (!byte) continue;  // no byte in the code page: nothing typed
    keyboard.Press(*byte < 128 ? pc::CharKey(*byte) : pc::Key{*byte, 0});
  }
}

}  // namespace hosts
