// The window's game pads through SDL itself: a virtual controller attached to SDL's joystick
// layer, found by the window host as a pad is plugged in, its buttons pressed and taken from SDL's
// events as the keys of the prompt the program waits at. No window is needed: pads are SDL's
// controller subsystem alone.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hosts/headless/headless_pc.h"
#include "hosts/window/window_private.h"

namespace {

// SDL's test-only joystick functions, which the game itself never calls.
struct VirtualPads {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  decltype(&SDL_JoystickAttachVirtualEx) attach = Find<decltype(attach)>("JoystickAttachVirtualEx");
  decltype(&SDL_JoystickDetachVirtual) detach = Find<decltype(detach)>("JoystickDetachVirtual");
  decltype(&SDL_JoystickSetVirtualButton) set_button =
      Find<decltype(set_button)>("JoystickSetVirtualButton");
  decltype(&SDL_GameControllerGetJoystick) joystick_of =
      Find<decltype(joystick_of)>("GameControllerGetJoystick");
  decltype(&SDL_GetHint) get_hint = Find<decltype(get_hint)>("GetHint");

  template <typename F>
  F Find(const char* name) {
    return library ? reinterpret_cast<F>(dlsym(library, (std::string("SDL_") + name).c_str()))
                   : nullptr;
  }
  bool ready() const { return attach && detach && set_button && joystick_of && get_hint; }
};

class WindowPad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pads_.ready()) GTEST_SKIP() << "SDL2 has no virtual joysticks";
    impl_.sdl = hosts::SdlLibrary::Load();
    impl_.OpenPads();
    if (!impl_.pads_open) GTEST_SKIP() << "SDL's controller subsystem cannot start here";
    // Where udev tells the host of new devices, SDL does not look for pads itself (else its waits
    // would wake every few seconds to look, and a thousand times a second while it knows one).
    EXPECT_EQ(SdlUpdatesJoysticks(), impl_.pad_watch == nullptr);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "test pad";
    device_ = pads_.attach(&desc);
    ASSERT_GE(device_, 0);
    // The host opens the pad as SDL reports it added.
    for (int look = 0; look < 100 && impl_.pads.empty(); ++look) impl_.PumpEvents(machine());
    ASSERT_EQ(impl_.pads.size(), 1u);
    EXPECT_EQ(SdlUpdatesJoysticks(), impl_.pad_watch == nullptr);
    // The host reads the pad itself at every refresh of the display while its waits sleep.
    const pc::Nanos now = 1'000'000'000;
    EXPECT_EQ(impl_.NextPadLook(now),
              impl_.pad_watch == nullptr ? pc::kForever : now + hosts::kRefreshPeriod);
  }
  bool SdlUpdatesJoysticks() const {
    const char* hint = pads_.get_hint(SDL_HINT_AUTO_UPDATE_JOYSTICKS);
    return hint == nullptr || std::string(hint) != "0";
  }
  void TearDown() override {
    if (device_ >= 0) pads_.detach(device_);
    if (impl_.sdl) impl_.ClosePads();
  }

  pc::Machine& machine() { return pc_.machine(); }

  // The button held and let go, with SDL's events taken by the host between; what the BIOS queue
  // then holds.
  std::vector<pc::Key> Press(SDL_GameControllerButton button) {
    SDL_Joystick* joystick = pads_.joystick_of(impl_.pads.front());
    pads_.set_button(joystick, button, SDL_PRESSED);
    impl_.PumpEvents(machine());
    pads_.set_button(joystick, button, SDL_RELEASED);
    impl_.PumpEvents(machine());
    std::vector<pc::Key> keys;
    while (auto key = machine().keyboard.Take()) keys.push_back(*key);
    return keys;
  }

  VirtualPads pads_;
  hosts::WindowHost::Impl impl_;
  hosts::HeadlessPc pc_;
  int device_ = -1;
};

TEST_F(WindowPad, FaceButtonsAnswerTheQuestionAndCountThePlayers) {
  machine().prompt = pc::Prompt::kAnswer;
  machine().keyboard.caps_lock = true;  // as the game sets it for the countdown
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_A), (std::vector<pc::Key>{{'A', 30}}));
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_B), (std::vector<pc::Key>{{'B', 48}}));
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_X), (std::vector<pc::Key>{{'C', 46}}));
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_Y), (std::vector<pc::Key>{{'D', 32}}));
  machine().prompt = pc::Prompt::kPlayerCount;
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_X), (std::vector<pc::Key>{pc::CharKey('3')}));
  machine().prompt = pc::Prompt::kExit;
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_B), (std::vector<pc::Key>{{'N', 49}}));
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_START), (std::vector<pc::Key>{{13, 28}}));
  EXPECT_EQ(Press(SDL_CONTROLLER_BUTTON_BACK), (std::vector<pc::Key>{{27, 1}}));
  // Buttons the game has no use for, and any button in a pause, give nothing.
  EXPECT_TRUE(Press(SDL_CONTROLLER_BUTTON_DPAD_UP).empty());
  machine().prompt = pc::Prompt::kNone;
  EXPECT_TRUE(Press(SDL_CONTROLLER_BUTTON_A).empty());
}

TEST_F(WindowPad, APadUnpluggedIsClosed) {
  pads_.detach(device_);
  device_ = -1;
  for (int look = 0; look < 100 && !impl_.pads.empty(); ++look) impl_.PumpEvents(machine());
  EXPECT_TRUE(impl_.pads.empty());
  EXPECT_EQ(impl_.NextPadLook(0), pc::kForever);  // no pad, nothing to read
}

}  // namespace
