#include "screen_text.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/video.h"

namespace screen_text {
namespace {

constexpr std::string_view kMagic = "quillmar-screen 1";
constexpr std::size_t kHeaderBytes = 7;
constexpr char32_t kNulGlyph = 0x2400;  // byte 0 would otherwise read back as a blank

// Foreground colours 0-15; background colours 0-7 and the same with the blink bit.
constexpr std::string_view kForegroundLetters = ".bgcrmywKBGCRMYW";
constexpr std::string_view kBackgroundLetters = ".bgcrmyw:BGCRMYW";

constexpr std::string_view kComments =
    "# A Quillmar screen image, 80 x 25 cells; quillmar-screen compiles it.\n"
    "# glyphs: the characters as text (code page 437 in UTF-8); a line may stop early, the rest\n"
    "#   of it is blank; \xE2\x90\x80 stands for byte 0.\n"
    "# foreground, background: one letter per cell, the PC colours in their order\n"
    "#   . black  b blue  g green  c cyan  r red  m magenta  y brown  w light grey\n"
    "#   foreground K dark grey, then B G C R M Y W the bright ones (Y yellow, W white);\n"
    "#   background : B G C R M Y W are . b g c r m y w blinking.\n"
    "# header: marker, segment and offset in hex, then the image length in bytes.\n";

std::string Hex(unsigned value, int digits) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <typename T>
bool Number(std::string_view word, int base, T& out) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc() || end != word.data() + word.size() || value > T(~T(0))) return false;
  out = static_cast<T>(value);
  return true;
}

std::optional<Picture> Fail(Error* error, int line, std::string message) {
  if (error) *error = {line, std::move(message)};
  return std::nullopt;
}

// 256-colour palette entries nearest to the sixteen PC colours.
constexpr std::array<int, 16> kXtermColour = {16,  19, 34, 37, 124, 127, 130, 248,
                                              240, 63, 83, 87, 203, 207, 227, 231};

}  // namespace

std::string ToFileBytes(const Picture& p) {
  std::string out;
  out += static_cast<char>(p.marker);
  out += static_cast<char>(p.segment & 0xFF);
  out += static_cast<char>(p.segment >> 8);
  out += static_cast<char>(p.offset & 0xFF);
  out += static_cast<char>(p.offset >> 8);
  out += static_cast<char>(p.length & 0xFF);
  out += static_cast<char>(p.length >> 8);
  out.append(p.image.begin(), p.image.end());
  out.append(p.trailer.begin(), p.trailer.end());
  return out;
}

std::optional<Picture> FromFileBytes(std::string_view bytes, Error* error) {
  if (bytes.size() < kHeaderBytes + pc::kScreenBytes) {
    return Fail(error, 0,
                "not a whole screen image: " + std::to_string(bytes.size()) + " bytes, at least " +
                    std::to_string(kHeaderBytes + pc::kScreenBytes) + " expected");
  }
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  Picture p;
  p.marker = byte(0);
  p.segment = static_cast<std::uint16_t>(byte(1) | (byte(2) << 8));
  p.offset = static_cast<std::uint16_t>(byte(3) | (byte(4) << 8));
  p.length = static_cast<std::uint16_t>(byte(5) | (byte(6) << 8));
  for (std::size_t i = 0; i < pc::kScreenBytes; ++i) p.image[i] = byte(kHeaderBytes + i);
  for (std::size_t i = kHeaderBytes + pc::kScreenBytes; i < bytes.size(); ++i) {
    p.trailer.push_back(byte(i));
  }
  return p;
}

std::string ToText(const Picture& p) {
  std::string out(kMagic);
  out += '\n';
  out += kComments;
  out += "header " + Hex(p.marker, 2) + ' ' + Hex(p.segment, 4) + ' ' + Hex(p.offset, 4) + ' ' +
         std::to_string(p.length) + '\n';
  out += "glyphs\n";
  for (int r = 1; r <= pc::kRows; ++r) {
    int end = pc::kColumns;  // trailing blanks are left out
    while (end > 0 && p.image[pc::CellOffset(r, end)] == ' ') --end;
    for (int c = 1; c <= end; ++c) {
      const std::uint8_t ch = p.image[pc::CellOffset(r, c)];
      pc::AppendUtf8(out, ch == 0 ? kNulGlyph : pc::Cp437ToUnicode(ch));
    }
    out += '\n';
  }
  out += "foreground\n";
  for (int r = 1; r <= pc::kRows; ++r) {
    for (int c = 1; c <= pc::kColumns; ++c) {
      out += kForegroundLetters[p.image[pc::CellOffset(r, c) + 1] & 0x0F];
    }
    out += '\n';
  }
  out += "background\n";
  for (int r = 1; r <= pc::kRows; ++r) {
    for (int c = 1; c <= pc::kColumns; ++c) {
      out += kBackgroundLetters[p.image[pc::CellOffset(r, c) + 1] >> 4];
    }
    out += '\n';
  }
  if (!p.trailer.empty()) {
    out += "trailer\n";
    for (std::size_t i = 0; i < p.trailer.size(); ++i) {
      out += Hex(p.trailer[i], 2);
      out += (i % 32 == 31 || i + 1 == p.trailer.size()) ? '\n' : ' ';
    }
  }
  return out;
}

bool LooksLikeText(std::string_view bytes) {
  return bytes.substr(0, kMagic.size()) == kMagic;
}

std::optional<Picture> FromText(std::string_view text, Error* error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::size_t i = 0;
  auto line_no = [&] { return static_cast<int>(i + 1); };
  if (lines.empty() || lines[0] != kMagic) {
    return Fail(error, 1, "the first line must be \"" + std::string(kMagic) + "\"");
  }
  ++i;
  auto skip_comments = [&] {
    while (i < lines.size() && (lines[i].empty() || lines[i][0] == '#')) ++i;
  };
  auto expect = [&](std::string_view word) {
    skip_comments();
    return i < lines.size() && lines[i] == word;
  };

  Picture p;
  skip_comments();
  {
    const auto words = i < lines.size() ? Words(lines[i]) : std::vector<std::string_view>{};
    if (words.size() != 5 || words[0] != "header" || !Number(words[1], 16, p.marker) ||
        !Number(words[2], 16, p.segment) || !Number(words[3], 16, p.offset) ||
        !Number(words[4], 10, p.length)) {
      return Fail(error, line_no(),
                  "expected \"header MARKER SEGMENT OFFSET LENGTH\" (hex, hex, hex, decimal)");
    }
    ++i;
  }

  if (!expect("glyphs")) return Fail(error, line_no(), "expected \"glyphs\"");
  ++i;
  for (int r = 1; r <= pc::kRows; ++r, ++i) {
    if (i >= lines.size()) return Fail(error, line_no(), "the glyph layer needs 25 lines");
    std::string bytes;
    std::string_view rest = lines[i];
    // Byte 0 has a glyph of its own here; everything else is code page 437.
    static const std::string kNul = [] {
      std::string s;
      pc::AppendUtf8(s, kNulGlyph);
      return s;
    }();
    for (;;) {
      const std::size_t nul = rest.find(kNul);
      char32_t bad = 0;
      const auto part = pc::Utf8ToCp437(rest.substr(0, nul), &bad);
      if (!part) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(bad));
        return Fail(error, line_no(),
                    std::string("character ") + buf + " is not in code page 437 (or bad UTF-8)");
      }
      bytes += *part;
      if (nul == std::string_view::npos) break;
      bytes += '\0';
      rest.remove_prefix(nul + kNul.size());
    }
    if (bytes.size() > pc::kColumns) {
      return Fail(error, line_no(),
                  "glyph line has " + std::to_string(bytes.size()) + " characters, at most 80");
    }
    bytes.resize(pc::kColumns, ' ');
    for (int c = 1; c <= pc::kColumns; ++c) {
      p.image[pc::CellOffset(r, c)] =
          static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(c - 1)]);
    }
  }

  struct Layer {
    std::string_view name;
    std::string_view letters;
    int shift;
  };
  for (const Layer& layer :
       {Layer{"foreground", kForegroundLetters, 0}, Layer{"background", kBackgroundLetters, 4}}) {
    const std::string name(layer.name);
    const std::string_view letters = layer.letters;
    const int shift = layer.shift;
    if (!expect(name)) return Fail(error, line_no(), "expected \"" + std::string(name) + "\"");
    ++i;
    for (int r = 1; r <= pc::kRows; ++r, ++i) {
      if (i >= lines.size()) {
        return Fail(error, line_no(), "the " + std::string(name) + " layer needs 25 lines");
      }
      const std::string_view row = lines[i];
      if (row.size() != pc::kColumns) {
        return Fail(error, line_no(),
                    std::string(name) + " line has " + std::to_string(row.size()) +
                        " letters, 80 expected");
      }
      for (int c = 1; c <= pc::kColumns; ++c) {
        const char letter = row[static_cast<std::size_t>(c - 1)];
        const std::size_t value = letters.find(letter);
        if (value == std::string_view::npos) {
          return Fail(error, line_no(),
                      std::string("column ") + std::to_string(c) + ": '" + letter + "' is no " +
                          std::string(name) + " colour (" + std::string(letters) + ")");
        }
        p.image[pc::CellOffset(r, c) + 1] |= static_cast<std::uint8_t>(value << shift);
      }
    }
  }

  skip_comments();
  if (i < lines.size() && lines[i] == "trailer") {
    for (++i; i < lines.size(); ++i) {
      for (std::string_view word : Words(lines[i])) {
        std::uint8_t b = 0;
        if (word.size() != 2 || !Number(word, 16, b)) {
          return Fail(error, line_no(), "trailer bytes are two hex digits each");
        }
        p.trailer.push_back(b);
      }
    }
  }
  skip_comments();
  if (i < lines.size()) return Fail(error, line_no(), "unexpected text after the picture");
  return p;
}

std::string ToAnsi(const Picture& p) {
  std::string out;
  for (int r = 1; r <= pc::kRows; ++r) {
    int last = -1;
    for (int c = 1; c <= pc::kColumns; ++c) {
      const std::size_t at = pc::CellOffset(r, c);
      const int attribute = p.image[at + 1];
      if (attribute != last) {
        out += "\x1b[0;38;5;" + std::to_string(kXtermColour[attribute & 0x0F]) + ";48;5;" +
               std::to_string(kXtermColour[(attribute >> 4) & 0x07]) +
               ((attribute & 0x80) ? ";5m" : "m");
        last = attribute;
      }
      pc::AppendUtf8(out, pc::Cp437ToUnicode(p.image[at]));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace screen_text
