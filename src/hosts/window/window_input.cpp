// The window's input: SDL's key events made into BIOS keys (letters by Shift and the BIOS Caps
// Lock flag, keys without characters by their scan codes, other characters from the layout's text
// in code page 437), Alt+Enter for full screen, and the events that end the run or spoil the
// picture.
#include <signal.h>

#include <optional>

#include "hosts/window/window_impl.h"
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

// Ctrl with the keys that give the other control characters, as terminals send them too.
std::optional<pc::Key> CtrlPunctuation(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_2:
      return pc::Key{0, 3};
    case SDLK_LEFTBRACKET:
      return pc::Key{27, 26};
    case SDLK_BACKSLASH:
      return pc::Key{28, 43};
    case SDLK_RIGHTBRACKET:
      return pc::Key{29, 27};
    case SDLK_6:
      return pc::Key{30, 7};
    case SDLK_MINUS:
      return pc::Key{31, 12};
    default:
      return std::nullopt;
  }
}

// The key a key-down event makes by itself, or nothing when its character comes in the text event
// that follows (digits, punctuation, accented letters: whatever the layout gives).
std::optional<pc::Key> KeyOf(const SDL_Keysym& keysym) {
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
  if (m.ctrl && !m.alt) return CtrlPunctuation(keysym.sym);
  return std::nullopt;
}

bool IsModifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) ||
         code == SDL_SCANCODE_CAPSLOCK || code == SDL_SCANCODE_NUMLOCKCLEAR ||
         code == SDL_SCANCODE_MODE;
}

void PressText(pc::Keyboard& keyboard, const char* utf8) {
  const std::string_view text(utf8);
  for (std::size_t i = 0; i < text.size();) {
    // One UTF-8 character at a time.
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const auto bytes = pc::Utf8ToCp437(text.substr(i, length));
    i += length;
    if (!bytes || bytes->size() != 1) continue;  // no byte in the code page: nothing typed
    const auto c = static_cast<std::uint8_t>((*bytes)[0]);
    if (c < 32 || c == 127) continue;
    keyboard.Press(c < 128 ? pc::CharKey(c) : pc::Key{c, 0});
  }
}

}  // namespace

void WindowHost::Impl::Handle(pc::Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The close button, or the desktop ending the session.
      quit_status = 128 + SIGHUP;
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          caps.Observe((sdl->GetModState() & KMOD_CAPS) != 0, machine.keyboard);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quit_status = 128 + SIGHUP;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redraw = true;
          break;
        default:
          break;
      }
      return;
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      text_taken = false;
      caps.Observe((keysym.mod & KMOD_CAPS) != 0, machine.keyboard);
      if (IsModifier(keysym.scancode)) return;
      if (keysym.scancode == SDL_SCANCODE_RETURN && (keysym.mod & KMOD_ALT)) {
        const bool full = (sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        sdl->SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw = true;
        text_taken = true;
        return;
      }
      if (const auto key = KeyOf(keysym)) {
        machine.keyboard.Press(*key);
        text_taken = true;
      } else {
        // A key that makes nothing with these modifiers (Ctrl with a digit) types nothing either.
        text_taken = (keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
      }
      return;
    }
    case SDL_TEXTINPUT:
      if (text_taken) {
        text_taken = false;
        return;
      }
      PressText(machine.keyboard, event.text.text);
      return;
    default:
      HandlePad(machine, event);
      return;
  }
}

void WindowHost::Impl::PumpEvents(pc::Machine& machine) {
  sdl->PumpEvents();
  TakeEvents(machine);
}

void WindowHost::Impl::TakeEvents(pc::Machine& machine) {
  SDL_Event event;
  // Everything that has arrived, up to a limit so that a flood cannot hold the game.
  for (int n = 0;
       n < 1024 && sdl->PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
       ++n) {
    Handle(machine, event);
  }
}

}  // namespace hosts
