// The VGA renderer, the console-font loader and the blink clock, checked on pixels and times
// without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/common/blink_clock.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "pc/cp437.h"
#include "support/temp_folder.h"

namespace {

using hosts::BlinkPhase;
using hosts::vga::Font;
using hosts::vga::kPalette;
using hosts::vga::Rgb;

constexpr const char* kDebianFont = "/usr/share/consolefonts/default8x16.psf.gz";

// ---- Fonts ----

// A PSF2 font of `count` glyphs; glyph g has every row equal to g, and its table entry lists the
// code points in `table[g]`.
std::vector<std::uint8_t> Psf2(std::size_t count, const std::vector<std::vector<char32_t>>& table,
                               std::uint32_t width = 8, std::uint32_t height = 16) {
  std::vector<std::uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  le32(0);
  le32(32);
  le32(table.empty() ? 0 : 1);
  le32(static_cast<std::uint32_t>(count));
  le32(16);
  le32(height);
  le32(width);
  for (std::size_t g = 0; g < count; ++g) b.insert(b.end(), 16, static_cast<std::uint8_t>(g));
  for (const auto& entry : table) {
    std::string utf8;
    for (char32_t c : entry) pc::AppendUtf8(utf8, c);
    b.insert(b.end(), utf8.begin(), utf8.end());
    b.push_back(0xFF);
  }
  return b;
}

// Code page 437 in reverse glyph order: the byte b is glyph 255 - b.
std::vector<std::vector<char32_t>> ReversedTable() {
  std::vector<std::vector<char32_t>> table(256);
  for (int b = 0; b < 256; ++b) {
    table[static_cast<std::size_t>(255 - b)] = {pc::Cp437ToUnicode(static_cast<std::uint8_t>(b))};
  }
  return table;
}

TEST(VgaFont, EveryByteFindsItsGlyphThroughTheUnicodeTable) {
  const Font font = hosts::vga::ParseFont(Psf2(256, ReversedTable()), "test");
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(font.glyphs[static_cast<std::size_t>(b)][5], 255 - b) << "byte " << b;
  }
  EXPECT_EQ(font.glyphs[0], font.glyphs[' ']);  // byte 0 is a blank, as on the PC
}

TEST(VgaFont, Psf1WithItsSixteenBitTable) {
  // Two glyph slots swapped against the PC order: 'A' and 'B' trade places.
  std::vector<std::uint8_t> b = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g) b.insert(b.end(), 16, static_cast<std::uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    char32_t c = pc::Cp437ToUnicode(static_cast<std::uint8_t>(g));
    if (g == 'A') c = U'B';
    if (g == 'B') c = U'A';
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    if (g == 'A') {  // a sequence (A with a combining ring) is not a character of its own
      for (std::uint16_t unit : {0xFFFE, 0x0041, 0x030A}) {
        b.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        b.push_back(static_cast<std::uint8_t>(unit >> 8));
      }
    }
    b.push_back(0xFF);
    b.push_back(0xFF);
  }
  const Font font = hosts::vga::ParseFont(b, "test");
  EXPECT_EQ(font.glyphs['A'][0], 'B');
  EXPECT_EQ(font.glyphs['B'][0], 'A');
  EXPECT_EQ(font.glyphs[0xC4][0], 0xC4);
}

TEST(VgaFont, BadFontsAreRefusedWithAReason) {
  auto table = ReversedTable();
  table[255 - 0x41] = {U'\u263A'};  // nothing left for 'A' (the smiley's glyph twice)
  std::vector<std::uint8_t> cut = Psf2(256, ReversedTable());
  cut.resize(100);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"not a font", {'h', 'e', 'l', 'l', 'o'}, "is not a console font"},
      {"9 x 16", Psf2(256, ReversedTable(), 9, 16), "9 x 16 glyphs, not 8 x 16"},
      {"8 x 14", Psf2(256, ReversedTable(), 8, 14), "8 x 14 glyphs"},
      {"cut short", cut, "is cut short"},
      {"no A", Psf2(256, table), "no glyph for the PC's character 41h"},
  };
  for (const auto& c : cases) {
    try {
      hosts::vga::ParseFont(c.bytes, "F");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const hosts::vga::FontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(VgaFont, AMissingFileIsNamed) {
  try {
    hosts::vga::LoadFont("/nonexistent/font.psf.gz");
    FAIL() << "loaded";
  } catch (const hosts::vga::FontError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/font.psf.gz cannot be opened"),
              std::string::npos)
        << e.what();
  }
}

// A FIFO (or a folder) named as the font is refused at once: reading it would wait for a writer,
// or read nothing of a font.
TEST(VgaFont, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  testing_support::TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const char* name : {"fifo", "."}) {
    try {
      hosts::vga::LoadFont((folder / name).string());
      FAIL() << "loaded " << name;
    } catch (const hosts::vga::FontError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
  }
}

TEST(VgaFont, PlainPsfFileLoadsAsTheGzippedOneDoes) {
  testing_support::TempFolder folder;
  folder.Write("plain.psf", Psf2(256, ReversedTable()));
  const Font font = hosts::vga::LoadFont((folder / "plain.psf").string());
  EXPECT_EQ(font.glyphs['A'][0], 255 - 'A');
}

TEST(VgaFont, DebianConsoleFontHasThePcShapes) {
  if (!std::filesystem::exists(kDebianFont)) GTEST_SKIP() << kDebianFont << " (console-data)";
  const Font font = hosts::vga::LoadFont(kDebianFont);
  const auto lit = [&](std::uint8_t byte) {
    int n = 0;
    for (std::uint8_t row : font.glyphs[byte]) n += __builtin_popcount(row);
    return n;
  };
  EXPECT_EQ(lit(0x00), 0);
  EXPECT_EQ(lit(' '), 0);
  EXPECT_EQ(lit(0xFF), 0);
  EXPECT_EQ(lit(0xDB), 8 * 16);                                     // the full block
  for (std::uint8_t row : font.glyphs[0xDD]) EXPECT_EQ(row, 0xF0);  // the left half block
  // The double horizontal line reaches the right edge; the smiley and A do not fill the cell.
  int right_edge = 0;
  for (std::uint8_t row : font.glyphs[0xCD]) right_edge += row & 1;
  EXPECT_EQ(right_edge, 2);
  EXPECT_GT(lit('A'), 10);
  EXPECT_GT(lit(0x01), 10);
  EXPECT_NE(font.glyphs['A'], font.glyphs['B']);
  EXPECT_NE(font.glyphs[0xE1], font.glyphs['B']);  // sharp s has its own glyph
}

// ---- Rendering ----

// A font in which every glyph is the same pattern: the left column and the right column lit on
// row 0, nothing else.
Font EdgeFont() {
  Font font;
  for (auto& glyph : font.glyphs) glyph[0] = 0x81;
  return font;
}

Rgb PixelAt(const std::vector<std::uint8_t>& image, int x, int y) {
  const std::size_t at =
      (static_cast<std::size_t>(y) * hosts::vga::kWidth + static_cast<std::size_t>(x)) * 3;
  return {image[at], image[at + 1], image[at + 2]};
}

std::vector<std::uint8_t> Draw(const pc::VideoMemory& video, BlinkPhase phase = {},
                               const Font& font = EdgeFont()) {
  std::vector<std::uint8_t> image(hosts::vga::kImageBytes);
  hosts::vga::Render(video.page0, video.cursor, phase, font, image);
  return image;
}

pc::VideoMemory Blank() {
  pc::VideoMemory video;
  video.cursor.visible = false;
  return video;
}

TEST(VgaRender, CellsAreNineByOnesSixteenInTheirColours) {
  pc::VideoMemory video = Blank();
  video.Char(2, 3) = 'A';
  video.Attr(2, 3) = 0x1E;  // yellow on blue
  const auto image = Draw(video);
  const int x0 = 2 * 9, y0 = 1 * 16;
  EXPECT_EQ(PixelAt(image, x0, y0), (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(PixelAt(image, x0 + 7, y0), (Rgb{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(PixelAt(image, x0 + 1, y0), (Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(PixelAt(image, x0 + 8, y0), (Rgb{0x00, 0x00, 0xAA}));  // ninth column: background
  EXPECT_EQ(PixelAt(image, x0, y0 + 15), (Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(PixelAt(image, x0 + 9, y0), kPalette[0]);  // the next cell is byte 0 on black
  EXPECT_EQ(PixelAt(image, x0 - 1, y0 + 1), kPalette[0]);
}

TEST(VgaRender, NinthColumnRepeatsTheEighthOnlyForC0ToDF) {
  for (int byte : {0xBF, 0xC0, 0xC4, 0xDF, 0xE0, 0x41}) {
    pc::VideoMemory video = Blank();
    video.Char(1, 1) = static_cast<std::uint8_t>(byte);
    video.Attr(1, 1) = 0x6F;  // white on brown
    const Rgb ninth = PixelAt(Draw(video), 8, 0);
    const bool joins = byte >= 0xC0 && byte <= 0xDF;
    EXPECT_EQ(ninth, joins ? kPalette[15] : (Rgb{0xAA, 0x55, 0x00})) << "byte " << byte;
  }
}

TEST(VgaRender, BlinkingTextHidesInTheOffPhaseAndBackgroundsStayDark) {
  pc::VideoMemory video = Blank();
  video.Char(1, 1) = 'X';
  video.Attr(1, 1) = 0xCE;  // blinking yellow on red (bit 3 of the background is the blink)
  video.Char(1, 2) = 'Y';
  video.Attr(1, 2) = 0x4E;  // the same, not blinking
  const auto shown = Draw(video, {true, true});
  const auto hidden = Draw(video, {false, true});
  const Rgb red = kPalette[4], yellow = kPalette[14];
  EXPECT_EQ(PixelAt(shown, 0, 0), yellow);
  EXPECT_EQ(PixelAt(shown, 1, 0), red);
  EXPECT_EQ(PixelAt(hidden, 0, 0), red);
  EXPECT_EQ(PixelAt(hidden, 9, 0), yellow);  // the steady cell
  EXPECT_FALSE(hosts::vga::HasBlinkingText(Blank().page0));
  EXPECT_TRUE(hosts::vga::HasBlinkingText(video.page0));
}

TEST(VgaRender, CursorCoversItsLinesInTheCellsForeground) {
  pc::VideoMemory video = Blank();
  video.cursor = {3, 5, 6, 7, true};
  video.Attr(3, 5) = 0x2C;  // light red on green
  const int x0 = 4 * 9, y0 = 2 * 16;
  const auto on = Draw(video, {true, true});
  for (int line = 0; line < 16; ++line) {
    const bool covered = line == 13 || line == 14;
    EXPECT_EQ(PixelAt(on, x0 + 4, y0 + line), covered ? kPalette[12] : kPalette[2]) << line;
    EXPECT_EQ(PixelAt(on, x0 + 8, y0 + line), covered ? kPalette[12] : kPalette[2]) << line;
  }
  EXPECT_EQ(PixelAt(Draw(video, {true, false}), x0 + 4, y0 + 13), kPalette[2]);
}

TEST(VgaRender, ARangeOfRowsDrawsThoseRowsAndNothingElse) {
  pc::VideoMemory video = Blank();
  for (int row = 1; row <= 25; ++row) {
    video.Char(row, 1) = 'A';
    video.Attr(row, 1) = static_cast<std::uint8_t>(row);
  }
  video.cursor = {3, 1, 6, 7, true};
  std::vector<std::uint8_t> whole(hosts::vga::kIndexBytes);
  hosts::vga::RenderIndices(video.page0, video.cursor, {}, EdgeFont(), whole);
  std::vector<std::uint8_t> part(hosts::vga::kIndexBytes, 0xEE);
  hosts::vga::RenderIndices(video.page0, video.cursor, {}, EdgeFont(), part, 2, 3);
  const std::size_t row_bytes = 16 * 720;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const bool drawn = i >= row_bytes && i < 3 * row_bytes;
    ASSERT_EQ(part[i], drawn ? whole[i] : 0xEE) << "byte " << i;
  }
  // The RGB image is the same picture through the palette.
  const auto rgb = Draw(video);
  for (std::size_t i : {std::size_t{0}, 2 * row_bytes + 13 * 720 + 4, part.size() - 1}) {
    EXPECT_EQ(PixelAt(rgb, static_cast<int>(i % 720), static_cast<int>(i / 720)),
              kPalette[whole[i]]);
  }
}

TEST(VgaRender, CursorLinesOfShapes) {
  using hosts::vga::CursorLines;
  const struct {
    std::uint8_t start, end;
    bool visible;
    int row;
    std::optional<CursorLines> lines;
  } cases[] = {
      {6, 7, true, 1, CursorLines{13, 14}},  // the colour adapters' underline
      {0, 7, true, 1, CursorLines{0, 15}},   // their block
      {3, 5, true, 1, CursorLines{6, 11}},
      {12, 13, true, 1, CursorLines{12, 13}},  // a monochrome adapter's underline, as set
      {0, 13, true, 1, CursorLines{0, 13}},
      {0, 31, true, 1, CursorLines{0, 15}},
      {0x26, 7, true, 1, std::nullopt},  // bit 5 of the start line switches it off
      {6, 7, false, 1, std::nullopt},
      {7, 6, true, 1, std::nullopt},
      {6, 7, true, 26, std::nullopt},
  };
  for (const auto& c : cases) {
    const pc::Cursor cursor{c.row, 1, c.start, c.end, c.visible};
    EXPECT_EQ(hosts::vga::CursorLinesOf(cursor), c.lines)
        << int{c.start} << "-" << int{c.end} << " visible " << c.visible << " row " << c.row;
  }
}

// ---- The blink clock ----

TEST(BlinkClock, PhasesFollowTheSeventyHertzFrames) {
  constexpr pc::Nanos kFrame = 1'000'000'000 / 70;  // 14.29 ms, rounded down
  EXPECT_EQ(hosts::BlinkAt(0), (BlinkPhase{true, true}));
  EXPECT_EQ(hosts::BlinkAt(7 * kFrame), (BlinkPhase{true, true}));
  EXPECT_EQ(hosts::BlinkAt(8 * kFrame + kFrame / 2), (BlinkPhase{true, false}));
  EXPECT_EQ(hosts::BlinkAt(16 * kFrame + kFrame / 2), (BlinkPhase{false, true}));
  EXPECT_EQ(hosts::BlinkAt(24 * kFrame + kFrame / 2), (BlinkPhase{false, false}));
  EXPECT_EQ(hosts::BlinkAt(32 * kFrame + kFrame / 2), (BlinkPhase{true, true}));
}

TEST(BlinkClock, NextChangeIsExactlyWhereThePhaseFlips) {
  int cursor_changes = 0, text_changes = 0;
  for (pc::Nanos t = 0;;) {
    const pc::Nanos next = hosts::NextBlinkChange(t, true, true);
    ASSERT_GT(next, t);
    if (next >= 10'000'000'000) break;
    EXPECT_EQ(hosts::BlinkAt(next - 1), hosts::BlinkAt(t));
    const BlinkPhase before = hosts::BlinkAt(next - 1), after = hosts::BlinkAt(next);
    EXPECT_NE(before.cursor_shown, after.cursor_shown) << next;
    cursor_changes += 1;
    text_changes += before.text_shown != after.text_shown;
    t = next;
  }
  EXPECT_EQ(cursor_changes, 87);  // 700 frames / 8
  EXPECT_EQ(text_changes, 43);    // 700 frames / 16
  // Text alone wakes only for its own changes; nothing to blink never wakes.
  const pc::Nanos text = hosts::NextBlinkChange(5, false, true);
  EXPECT_NE(hosts::BlinkAt(text).text_shown, hosts::BlinkAt(5).text_shown);
  EXPECT_EQ(hosts::NextBlinkChange(5, false, false), pc::kForever);
  // Late in a long run the times still come out right.
  const pc::Nanos late = 40LL * 24 * 3600 * 1'000'000'000;
  EXPECT_GT(hosts::NextBlinkChange(late, true, false), late);
  EXPECT_LE(hosts::NextBlinkChange(late, true, false) - late, 8 * 1'000'000'000LL / 70 + 1);
}

}  // namespace
