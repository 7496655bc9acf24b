// The window's game pads: SDL's game controllers, opened as they come and closed as they go, their
// buttons made the keys of the prompt the program waits at by the rule every host with pads
// shares (hosts/common/pad_keys.h).
//
// While SDL updates its joysticks by itself, its waits wake every three seconds to look for new
// ones, at every prompt, and a thousand times a second while it knows of one. So SDL is told not
// to, and a thread of the host's waits for the device manager's (udev's) messages about input
// devices instead: each wakes the game's wait with an event, at which SDL looks for pads once.
// The message reaches SDL's own listener at the same moment, so SDL finds the device the message
// is about. While a pad is open the waits let SDL read it once a refresh of the display (70 times
// a second), as a game that reads its pads once a frame does. Without udev SDL keeps its own way.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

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

// The code of the event the watcher wakes the game with.
constexpr Sint32 kDevicesChanged = 0x7061;

// libudev, loaded at run time as SDL loads it; only the calls the watcher makes.
struct Udev {
  void* library = nullptr;
  void* (*udev_new)() = nullptr;
  void* (*udev_unref)(void*) = nullptr;
  void* (*monitor_new)(void*, const char*) = nullptr;
  int (*monitor_match)(void*, const char*, const char*) = nullptr;
  int (*monitor_enable)(void*) = nullptr;
  int (*monitor_fd)(void*) = nullptr;
  void* (*monitor_receive)(void*) = nullptr;
  void* (*monitor_unref)(void*) = nullptr;
  void* (*device_unref)(void*) = nullptr;

  template <typename F>
  bool Find(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
  }
  bool Load() {
    library = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && Find(udev_new, "udev_new") && Find(udev_unref, "udev_unref") &&
           Find(monitor_new, "udev_monitor_new_from_netlink") &&
           Find(monitor_match, "udev_monitor_filter_add_match_subsystem_devtype") &&
           Find(monitor_enable, "udev_monitor_enable_receiving") &&
           Find(monitor_fd, "udev_monitor_get_fd") &&
           Find(monitor_receive, "udev_monitor_receive_device") &&
           Find(monitor_unref, "udev_monitor_unref") && Find(device_unref, "udev_device_unref");
  }
};

}  // namespace

// udev's messages about input devices and raw HID devices (the two ways SDL reads pads), each
// told to the game's wait as an SDL event.
struct PadWatch {
  Udev udev;
  void* context = nullptr;
  void* monitor = nullptr;
  int stop[2] = {-1, -1};
  std::thread thread;

  // Listening, or false (no udev here): then nothing is left open.
  bool Start(SdlLibrary& sdl) {
    if (!udev.Load() || (context = udev.udev_new()) == nullptr ||
        (monitor = udev.monitor_new(context, "udev")) == nullptr ||
        udev.monitor_match(monitor, "input", nullptr) < 0 ||
        udev.monitor_match(monitor, "hidraw", nullptr) < 0 || udev.monitor_enable(monitor) < 0 ||
        udev.monitor_fd(monitor) < 0 || pipe2(stop, O_CLOEXEC) != 0) {
      return false;
    }
    thread = std::thread([this, &sdl] { Listen(sdl); });
    return true;
  }

  void Listen(SdlLibrary& sdl) {
    pollfd fds[2] = {{udev.monitor_fd(monitor), POLLIN, 0}, {stop[0], POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;  // the game goes on with the pads it has
      }
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      if (void* device = udev.monitor_receive(monitor)) udev.device_unref(device);
      SDL_Event event{};
      event.type = SDL_USEREVENT;
      event.user.code = kDevicesChanged;
      sdl.PushEvent(&event);
    }
  }

  ~PadWatch() {
    if (thread.joinable()) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t n = write(stop[1], &byte, 1);
      thread.join();
    }
    for (int fd : stop) {
      if (fd >= 0) close(fd);
    }
    if (monitor != nullptr) udev.monitor_unref(monitor);
    if (context != nullptr) udev.udev_unref(context);
    if (udev.library != nullptr) dlclose(udev.library);
  }
};

namespace {
void DeletePadWatch(PadWatch* watch) {
  delete watch;
}
}  // namespace

void WindowHost::Impl::OpenPads() {
  // Before SDL's joystick layer starts: SDL looks for pads when it is told to.
  pad_watch = std::unique_ptr<PadWatch, void (*)(PadWatch*)>(new PadWatch, DeletePadWatch);
  if (pad_watch->Start(*sdl)) {
    sdl->SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  } else {
    pad_watch.reset();
  }
  // A machine without the joystick devices plays with the keyboard alone. SDL reports the pads
  // already there as added, at the first look at the events.
  pads_open = sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!pads_open) pad_watch.reset();
}

void WindowHost::Impl::ClosePads() {
  for (SDL_GameController* pad : pads) sdl->GameControllerClose(pad);
  pads.clear();
  pad_watch.reset();  // its last event, if any, goes before SDL's event queue does
  if (pads_open) sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  pads_open = false;
}

pc::Nanos WindowHost::Impl::NextPadLook(pc::Nanos now) const {
  return pad_watch && !pads.empty() ? now + kRefreshPeriod : pc::kForever;
}

void WindowHost::Impl::LookAtPads() {
  if (pad_watch && !pads.empty()) sdl->JoystickUpdate();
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
    case SDL_USEREVENT:
      // A device came or went: SDL looks for pads, and tells what it found as events.
      if (event.user.code != kDevicesChanged) return false;
      if (pad_watch) sdl->JoystickUpdate();
      return true;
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
