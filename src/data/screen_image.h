// Screen image files (QUILLMAR.SCR, QUILLMAR.OPN): a 7-byte header and a 4000-byte screen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"

namespace data {

// Fills `image` from the named file of the game folder; a missing or short file ends the run with
// a fatal report ("File not found", "Bad file mode").
void LoadScreenImage(console::Console& con, std::string_view name, pc::ScreenImage& image);
// Rewrites the attributes of the first `cells` cells for a monochrome display.
void MonoConvert(std::span<std::uint8_t> image, int cells);

}  // namespace data
