// The window's game pads: SDL's game controllers, opened as they come and closed as they go, their
// buttons made the keys of the prompt the program waits at by the rule every host with pads
// shares (hosts/common/pad_keys.h). Without a pad nothing here runs but the one set-up.
#include <algorithm>
#include <optional>

#include "hosts/common/pad_keys.h"
#include "hosts/window/window_private.h"

namespace hosts {
namespace {

std::optional<PadButton> ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::kSouth;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::kEast;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::kWest;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::kNorth;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::kStart;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::kBack;
    default:
      return std::nullopt;
  }
}

}  // namespace

void WindowHost::Impl::OpenPads() {
  // A machine without the joystick devices plays with the keyboard alone. SDL reports the pads
  // already there as added, at the first look at the events.
  pads_open = sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void WindowHost::Impl::ClosePads() {
  for (SDL_GameController* pad : pads) sdl->GameControllerClose(pad);
  pads.clear();
  if (pads_open) sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pads_open = false;
}

bool WindowHost::Impl::HandlePad(pc::Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // `which` is the device's index here, its instance id in the other events.
      if (SDL_GameController* pad = sdl->GameControllerOpen(event.cdevice.which)) {
        pads.push_back(pad);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      SDL_GameController* pad = sdl->GameControllerFromInstanceID(event.cdevice.which);
      const auto it = std::find(pads.begin(), pads.end(), pad);
      if (it != pads.end()) {
        sdl->GameControllerClose(pad);
        pads.erase(it);
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
      const auto button = ButtonOf(event.cbutton.button);
      if (!button) return true;
      if (const auto key = PadKey(machine.prompt, *button, machine.keyboard.caps_lock)) {
        machine.keyboard.Press(*key);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace hosts
