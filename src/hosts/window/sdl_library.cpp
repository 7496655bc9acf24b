#include "hosts/window/sdl_library.h"

#include <dlfcn.h>

#include "hosts/window/window_host.h"

namespace hosts {

namespace {
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
}

SdlLibrary::~SdlLibrary() {
  // SDL stays loaded: the X11 and sound libraries it brought in keep handlers and threads of their
  // own (the sound output may still hold it too), and unloading them under those is no saving.
  (void)handle_;
}

std::unique_ptr<SdlLibrary> SdlLibrary::Load() {
  auto sdl = std::make_unique<SdlLibrary>();
  sdl->handle_ = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (sdl->handle_ == nullptr) {
    const char* why = dlerror();
    throw WindowError{std::string("SDL2 cannot be loaded (") + (why ? why : kSdlLibrary) + ")"};
  }
#define QUILLMAR_SDL_FIND(name)                                                         \
  sdl->name = reinterpret_cast<decltype(sdl->name)>(dlsym(sdl->handle_, "SDL_" #name)); \
  if (sdl->name == nullptr) throw WindowError{"SDL2 has no SDL_" #name};
  QUILLMAR_SDL_WINDOW_FUNCTIONS(QUILLMAR_SDL_FIND)
#undef QUILLMAR_SDL_FIND
  return sdl;
}

}  // namespace hosts
