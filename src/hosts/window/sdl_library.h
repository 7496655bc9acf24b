// SDL2 loaded when a window is wanted, not linked: a game played in a terminal never maps SDL's
// libraries (X11, Wayland, the sound servers). The functions the window host calls, looked up once.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace hosts {

// clang-format off
#define QUILLMAR_SDL_WINDOW_FUNCTIONS(X)                                                    \
  X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetError) X(CreateWindow)          \
  X(DestroyWindow) X(SetWindowMinimumSize) X(SetWindowFullscreen) X(GetWindowFlags)         \
  X(GetDisplayUsableBounds) X(GetWindowSurface) X(UpdateWindowSurfaceRects) X(LockSurface)  \
  X(UnlockSurface) X(FillRect) X(MapRGB) X(WaitEventTimeout) X(PumpEvents) X(PeepEvents) X(GetModState)    \
  X(StartTextInput) X(StopTextInput) X(PushEvent) X(SetWindowIcon) X(FreeSurface)          \
  X(CreateRGBSurfaceWithFormatFrom) X(GameControllerOpen) X(GameControllerClose)               \
  X(GameControllerFromInstanceID) X(JoystickUpdate)
// clang-format on

struct SdlLibrary {
#define QUILLMAR_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  QUILLMAR_SDL_WINDOW_FUNCTIONS(QUILLMAR_SDL_MEMBER)
#undef QUILLMAR_SDL_MEMBER

  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary();

  // The library with every function found; throws WindowError when it cannot be loaded.
  static std::unique_ptr<SdlLibrary> Load();

 private:
  void* handle_ = nullptr;
};

}  // namespace hosts
