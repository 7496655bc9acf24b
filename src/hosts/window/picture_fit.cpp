#include "hosts/window/picture_fit.h"

#include <algorithm>
#include <cstring>

#include "hosts/vga/text_renderer.h"

namespace hosts {
namespace {
constexpr int kShownWidth = vga::kWidth;  // 720 x 540: 4:3
constexpr int kShownHeight = vga::kWidth * 3 / 4;
}  // namespace

PictureRect FitPicture(int output_width, int output_height) {
  PictureRect r;
  const int scale = std::min(output_width / kShownWidth, output_height / kShownHeight);
  if (scale >= 1) {
    r.width = kShownWidth * scale;
    r.height = kShownHeight * scale;
  } else if (output_width * 3 <= output_height * 4) {
    r.width = std::max(1, output_width);
    r.height = std::max(1, output_width * 3 / 4);
  } else {
    r.height = std::max(1, output_height);
    r.width = std::max(1, output_height * 4 / 3);
  }
  r.x = std::max(0, (output_width - r.width) / 2);
  r.y = std::max(0, (output_height - r.height) / 2);
  return r;
}

void ScalePicture(std::span<const std::uint8_t> image, int width, int height,
                  std::vector<std::uint8_t>& out) {
  const auto w = static_cast<std::size_t>(width);
  out.resize(w * static_cast<std::size_t>(height) * 3);
  std::vector<std::size_t> source_x(w);
  for (std::size_t x = 0; x < w; ++x) source_x[x] = x * vga::kWidth / w * 3;
  const std::uint8_t* previous = nullptr;
  for (int y = 0; y < height; ++y) {
    const std::size_t sy =
        static_cast<std::size_t>(y) * vga::kHeight / static_cast<std::size_t>(height);
    const std::uint8_t* source = image.data() + sy * vga::kWidth * 3;
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * w * 3;
    if (source == previous) {  // a repeated line: copy the one above
      std::memcpy(row, row - w * 3, w * 3);
      continue;
    }
    for (std::size_t x = 0; x < w; ++x) std::memcpy(row + x * 3, source + source_x[x], 3);
    previous = source;
  }
}

}  // namespace hosts
