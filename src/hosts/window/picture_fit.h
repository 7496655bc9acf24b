// Where the PC's 720 x 400 picture goes in a window of any size: shown at the 4:3 of the PC's
// monitor (720 x 540 at scale 1), at the largest whole scale that fits, centred with black around
// it; a window too small for scale 1 gets the largest 4:3 picture that fits. Pixels are scaled by
// nearest neighbour, here rather than by the graphics driver, so that every pixel is known.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hosts {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

PictureRect FitPicture(int output_width, int output_height);

// The renderer's 720 x 400 RGB image scaled to width x height (RGB, rows from the top).
void ScalePicture(std::span<const std::uint8_t> image, int width, int height,
                  std::vector<std::uint8_t>& out);

}  // namespace hosts
