// bench_window_floor: the least an SDL2 window can spend showing a blinking cursor, to set beside
// the window host idle at a prompt. It opens a window as the host does (no graphics driver, the
// window's own pixels), and at every change of the VGA cursor's phase fills one cell and sends
// that cell to the display, sleeping in SDL in between; bench/window_bench.py measures it from
// outside.
//
//   bench_window_floor SECONDS
#include <SDL.h>

#include <cstdlib>

#include "hosts/common/blink_clock.h"
#include "hosts/common/deadline_wait.h"
#include "hosts/window/sdl_library.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  std::unique_ptr<hosts::SdlLibrary> sdl;
  try {
    sdl = hosts::SdlLibrary::Load();
  } catch (...) {
    return 1;
  }
  sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* window = sdl->CreateWindow("Quillmar floor", SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, 720, 540, 0);
  if (window == nullptr) return 1;
  hosts::StoppableClock clock;
  const pc::Nanos end = static_cast<pc::Nanos>(seconds * 1e9);
  bool shown = true;
  for (pc::Nanos now = clock.Now(); now < end; now = clock.Now()) {
    const pc::Nanos change = hosts::NextBlinkChange(now, true, false);
    SDL_Event event;
    const int millis = static_cast<int>((change - now + 999'999) / 1'000'000);
    if (sdl->WaitEventTimeout(&event, millis) == 1) continue;
    if (clock.Now() < change) continue;
    SDL_Surface* surface = sdl->GetWindowSurface(window);
    if (surface == nullptr) return 1;
    SDL_Rect cell{360, 270, 9, 16};
    shown = !shown;
    sdl->FillRect(surface, &cell, sdl->MapRGB(surface->format, shown ? 170 : 0, shown ? 170 : 0,
                                                shown ? 170 : 0));
    sdl->UpdateWindowSurfaceRects(window, &cell, 1);
  }
  sdl->DestroyWindow(window);
  sdl->Quit();
  return 0;
}
