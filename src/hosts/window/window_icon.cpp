// The window's icon: the game's football as the desktop entry has it (the hicolor theme's 48 x 48
// picture), read with libpng. A window without it is still the game's: nothing is said when the
// picture is missing.
#include <png.h>

#include <string>
#include <vector>

#include "hosts/window/window_private.h"

namespace hosts {
namespace {

// Where an installation puts the icon, and in a build that runs from its folder, the source's.
const char* const kIconPaths[] = {
#ifdef QUILLMAR_INSTALLED_ICON
    QUILLMAR_INSTALLED_ICON,
#endif
#ifdef QUILLMAR_SOURCE_ICON
    QUILLMAR_SOURCE_ICON,
#endif
};

constexpr png_uint_32 kMaxIconSide = 512;

}  // namespace

void WindowHost::Impl::SetIcon() {
  for (const char* path : kIconPaths) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) continue;
    if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide ||
        image.height > kMaxIconSide) {
      png_image_free(&image);
      continue;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) continue;
    const int width = static_cast<int>(image.width);
    SDL_Surface* icon =
        sdl->CreateRGBSurfaceWithFormatFrom(pixels.data(), width, static_cast<int>(image.height),
                                            32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) continue;
    sdl->SetWindowIcon(window, icon);
    sdl->FreeSurface(icon);
    return;
  }
}

}  // namespace hosts
