// quillmar-screen png: a picture (either form) drawn as the VGA shows it, written as a PNG image,
// with no display: the renderer and the font of the window host, libpng for the file.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/screen_image.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "pc/exit_status.h"
#include "png_encode.h"
#include "screen_text.h"
#include "tool_io.h"

namespace {

constexpr const char* kPngUsage =
    "Usage: quillmar-screen png FILE OUT.png [--mono] [--scale N]\n"
    "Draws FILE (either form) as the VGA shows it, 720 x 400 pixels times N (1-8), into OUT.png\n"
    "(- for standard output); --mono as on a monochrome display. QUILLMAR_FONT names the font.\n";

constexpr int kMaxScale = 8;
// The largest file a picture's text form can sensibly be.
constexpr std::size_t kMaxInput = 1 << 20;

const tool_io::Tool kTool("quillmar-screen");

int Usage() {
  std::fputs(kPngUsage, stderr);
  return pc::kExitUsage;
}

}  // namespace

// quillmar-screen png FILE OUT [--mono] [--scale N]; argv[1] is "png".
int PngCommand(int argc, char** argv) {
  std::vector<std::string> files;
  bool mono = false;
  int scale = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mono") {
      mono = true;
    } else if (a == "--scale" && i + 1 < argc) {
      const std::string n = argv[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), scale);
      if (error != std::errc() || end != n.data() + n.size() || scale < 1 || scale > kMaxScale) {
        kTool.Say("--scale takes a whole number from 1 to " + std::to_string(kMaxScale));
        return pc::kExitUsage;
      }
    } else if (a == "--help" || a == "-h") {
      return kTool.Write("", kPngUsage) ? pc::kExitOk : pc::kExitFailure;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage();

  const auto read = kTool.Read(files[0], kMaxInput, "a picture");
  if (!read) return pc::kExitFailure;
  const std::string& bytes = *read;
  screen_text::Error error;
  const auto picture = screen_text::LooksLikeText(bytes)
                           ? screen_text::FromText(bytes, &error)
                           : screen_text::FromFileBytes(bytes, &error);
  if (!picture) {
    kTool.Say(tool_io::Shown(files[0]) +
              (error.line > 0 ? ":" + std::to_string(error.line) + ": " : ": ") + error.message);
    return pc::kExitFailure;
  }
  pc::ScreenImage page{};
  std::copy_n(picture->image.begin(), std::min(picture->image.size(), page.size()), page.begin());
  if (mono) data::MonoConvert(page, static_cast<int>(pc::kCells));

  hosts::vga::Font font;
  try {
    font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
  } catch (const hosts::vga::FontError& e) {
    kTool.Say(e.what());
    return pc::kExitFailure;
  }
  std::vector<std::uint8_t> image(hosts::vga::kImageBytes);
  pc::Cursor no_cursor;
  no_cursor.visible = false;
  hosts::vga::Render(page, no_cursor, {}, font, image);

  const int width = hosts::vga::kWidth * scale;
  const int height = hosts::vga::kHeight * scale;
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t from =
          (static_cast<std::size_t>(y / scale) * hosts::vga::kWidth + x / scale) * 3;
      const std::size_t to = (static_cast<std::size_t>(y) * width + x) * 3;
      std::memcpy(&scaled[to], &image[from], 3);
    }
  }
  const std::string png = screen_png::EncodePng(scaled, width, height);
  if (png.empty()) {
    kTool.Say("the PNG encoder failed for " + tool_io::Shown(files[1]));
    return pc::kExitFailure;
  }
  // "-" is the standard output; a file is replaced whole, a device or FIFO written directly.
  return kTool.Write(files[1] == "-" ? std::string() : files[1], png) ? pc::kExitOk
                                                                      : pc::kExitFailure;
}
