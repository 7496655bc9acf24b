// RGB pixels as the bytes of a PNG file, with libpng: quillmar-screen png and quillmar-replay's
// pictures of the screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace screen_png {

// `rgb` holds width * height pixels of three bytes, row by row; an empty string when libpng failed.
std::string EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace screen_png
