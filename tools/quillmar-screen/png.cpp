// quillmar-screen png: a picture (either form) drawn as the VGA shows it, written as a PNG image,
// with no display: the renderer and the font of the window host, libpng for the file.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/screen_image.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "screen_text.h"

namespace {

constexpr const char* kPngUsage =
    "Usage: quillmar-screen png FILE OUT.png [--mono] [--scale N]\n"
    "Draws FILE (either form) as the VGA shows it, 720 x 400 pixels times N (1-8), into OUT.png\n"
    "(- for standard output); --mono as on a monochrome display. QUILLMAR_FONT names the font.\n";

constexpr int kMaxScale = 8;
// The largest file a picture's text form can sensibly be.
constexpr std::streamsize kMaxInput = 1 << 20;

int Usage() {
  std::fputs(kPngUsage, stderr);
  return 2;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// The image as PNG bytes, or an empty string when libpng failed.
std::string EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png,
                  rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteOut(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
  }
  // Written whole under a temporary name and renamed, so that a picture is never half there.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wbx");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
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
        std::fprintf(stderr, "quillmar-screen: --scale takes a whole number from 1 to %d\n",
                     kMaxScale);
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::fputs(kPngUsage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage();
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage();

  std::ifstream in(files[0], std::ios::binary);
  std::string bytes;
  if (in) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!in && !in.eof()) {
    std::fprintf(stderr, "quillmar-screen: cannot read %s\n", files[0].c_str());
    return 1;
  }
  if (static_cast<std::streamsize>(bytes.size()) > kMaxInput) {
    std::fprintf(stderr, "quillmar-screen: %s: too large for a picture\n", files[0].c_str());
    return 1;
  }
  screen_text::Error error;
  const auto picture = screen_text::LooksLikeText(bytes)
                           ? screen_text::FromText(bytes, &error)
                           : screen_text::FromFileBytes(bytes, &error);
  if (!picture) {
    if (error.line > 0) {
      std::fprintf(stderr, "%s:%d: %s\n", files[0].c_str(), error.line, error.message.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", files[0].c_str(), error.message.c_str());
    }
    return 1;
  }
  pc::ScreenImage page{};
  std::copy_n(picture->image.begin(), std::min(picture->image.size(), page.size()), page.begin());
  if (mono) data::MonoConvert(page, static_cast<int>(pc::kCells));

  hosts::vga::Font font;
  try {
    font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
  } catch (const hosts::vga::FontError& e) {
    std::fprintf(stderr, "quillmar-screen: %s\n", e.what());
    return 1;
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
  const std::string png = EncodePng(scaled, width, height);
  if (png.empty() || !WriteOut(files[1], png)) {
    std::fprintf(stderr, "quillmar-screen: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
