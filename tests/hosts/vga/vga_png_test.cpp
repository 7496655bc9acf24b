// quillmar-screen png: the picture it writes is the renderer's image of the file, pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/screen_image.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

Png ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) out.rgb.clear();
  return out;
}

class ScreenPngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(hosts::vga::DefaultFontPath())) GTEST_SKIP() << "no console font";
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    std::ifstream in(title_, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 7 + page_.size()) << title_;
    std::copy_n(bytes.begin() + 7, page_.size(), page_.begin());
    font_ = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
  }
  std::vector<std::uint8_t> Expected(const pc::ScreenImage& page) const {
    std::vector<std::uint8_t> image(hosts::vga::kImageBytes);
    pc::Cursor none;
    none.visible = false;
    hosts::vga::Render(page, none, {}, font_, image);
    return image;
  }

  fs::path tool_ = fs::path("tools") / "quillmar-screen" / "quillmar-screen";
  fs::path title_ = fs::path("data") / "QUILLMAR.OPN";
  pc::ScreenImage page_{};
  hosts::vga::Font font_;
  testing_support::TempFolder out_;
};

TEST_F(ScreenPngTest, TheTitleAsTheRendererDrawsIt) {
  ASSERT_EQ(RunTool({tool_, "png", title_, out_ / "t.png"}), 0);
  const Png png = ReadPng(out_ / "t.png");
  EXPECT_EQ(png.width, 720);
  EXPECT_EQ(png.height, 400);
  EXPECT_TRUE(png.rgb == Expected(page_)) << "the PNG differs from the renderer's image";
}

TEST_F(ScreenPngTest, ScaledAndMonochrome) {
  ASSERT_EQ(RunTool({tool_, "png", "--mono", title_, out_ / "m.png", "--scale", "3"}), 0);
  const Png png = ReadPng(out_ / "m.png");
  ASSERT_EQ(png.width, 2160);
  ASSERT_EQ(png.height, 1200);
  pc::ScreenImage mono = page_;
  data::MonoConvert(mono, static_cast<int>(pc::kCells));
  const auto expected = Expected(mono);
  ASSERT_FALSE(expected == Expected(page_));  // the title has colours to lose
  int wrong = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const auto got = png.rgb[(static_cast<std::size_t>(y) * png.width + x) * 3 + c];
        const auto want = expected[(static_cast<std::size_t>(y / 3) * 720 + x / 3) * 3 + c];
        wrong += got != want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScreenPngTest, BadRequestsAreRefusedAndWriteNothing) {
  EXPECT_EQ(RunTool({tool_, "png", title_, out_ / "a.png", "--scale", "0"}), 2);
  EXPECT_EQ(RunTool({tool_, "png", title_, out_ / "a.png", "--scale", "x"}), 2);
  EXPECT_EQ(RunTool({tool_, "png", title_}), 2);
  EXPECT_EQ(RunTool({tool_, "png", out_ / "missing.scr", out_ / "a.png"}), 1);
  EXPECT_EQ(RunTool({tool_, "png", title_, out_ / "no-such-folder" / "a.png"}), 1);
  EXPECT_FALSE(fs::exists(out_ / "a.png"));
  EXPECT_TRUE(fs::is_empty(out_.path()));
}

}  // namespace
