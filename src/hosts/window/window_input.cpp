// The window's input: SDL's key events made into BIOS keys (window_keys), the BIOS Caps Lock flag
// following the real one, Alt+Enter for full screen, and the events that end the run or spoil the
// picture.
#include <signal.h>

#include <optional>

#include "hosts/window/window_keys.h"
#include "hosts/window/window_private.h"

namespace hosts {
namespace {
bool IsModifier(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) ||
         code == SDL_SCANCODE_CAPSLOCK || code == SDL_SCANCODE_NUMLOCKCLEAR ||
         code == SDL_SCANCODE_MODE;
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
      if (const auto key = WindowKey(keysym)) {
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
      PressWindowText(machine.keyboard, event.text.text);
      return;
    default:
      HandlePad(machine, event);
      return;
  }
}

void WindowHost::Impl::PumpEvents(pc::Machine& machine) {
  sdl->PumpEvents();
  LookAtPads();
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
