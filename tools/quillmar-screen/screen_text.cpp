#include "screen_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "pc/cp437.h"
#include "pc/video.h"

namespace screen_text {
namespace {

constexpr std::string_view kMagic = "quillmar-screen 1";
constexpr std::size_t kHeaderBytes = 7;
constexpr char32_t kNulGlyph = 0x2400;  // byte 0 would otherwise read back as a blank
constexpr std::string_view kNulUtf8 = "\xE2\x90\x80";  // kNulGlyph in UTF-8

// Foreground colours 0-15; background colours 0-7 and the same with the blink bit.
constexpr std::string_view kForegroundLetters = ".bgcrmywKBGCRMYW";
constexpr std::string_view kBackgroundLetters = ".bgcrmyw:BGCRMYW";

// Each byte's colour value as a letter of a layer, kNoColour for every other byte: a table, so that
// reading a layer looks each letter up once instead of searching the letters for it.
constexpr std::uint8_t kNoColour = 0x80;
constexpr std::array<std::uint8_t, 256> ColourValues(std::string_view letters) {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNoColour);
  for (std::size_t v = letters.size(); v-- > 0;) {
    values[static_cast<std::uint8_t>(letters[v])] = static_cast<std::uint8_t>(v);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> kForegroundValues = ColourValues(kForegroundLetters);
constexpr std::array<std::uint8_t, 256> kBackgroundValues = ColourValues(kBackgroundLetters);

constexpr std::string_view kComments =
    "# A Quillmar screen image, 80 x 25 cells; quillmar-screen compiles it.\n"
    "# glyphs: the characters as text (code page 437 in UTF-8); a line may stop early, the rest\n"
    "#   of it is blank; \xE2\x90\x80 stands for byte 0.\n"
    "# foreground, background: one letter per cell, the PC colours in their order\n"
    "#   . black  b blue  g green  c cyan  r red  m magenta  y brown  w light grey\n"
    "#   foreground K dark grey, then B G C R M Y W the bright ones (Y yellow, W white);\n"
    "#   background : B G C R M Y W are . b g c r m y w blinking.\n"
    "# header: marker, segment and offset in hex, then the image length in bytes.\n";

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(128);  // a picture without a trailer has fewer
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The first word of `line` (words are separated by blanks), taken off it; empty when none is left.
std::string_view NextWord(std::string_view& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t start = i;
  while (i < line.size() && line[i] != ' ') ++i;
  const std::string_view word = line.substr(start, i - start);
  line.remove_prefix(i);
  return word;
}

// Where the glyph standing for byte 0 starts in `text`, or npos. Its first byte also leads the box
// and block characters, which a picture is full of, so the next two are compared by hand rather
// than with a library call for every one of them.
std::size_t FindNulGlyph(std::string_view text) {
  for (std::size_t at = text.find(kNulUtf8[0]); at != std::string_view::npos;
       at = text.find(kNulUtf8[0], at + 1)) {
    if (at + 2 < text.size() && text[at + 1] == kNulUtf8[1] && text[at + 2] == kNulUtf8[2]) {
      return at;
    }
  }
  return std::string_view::npos;
}

// A glyph line in code page 437, with the glyph that stands for byte 0 read as that byte; nullopt
// names the first character that is neither (in `bad`).
std::optional<std::string> GlyphLineBytes(std::string_view line, char32_t* bad) {
  std::optional<std::string> bytes;
  for (;;) {
    const std::size_t nul = FindNulGlyph(line);
    auto part = pc::Utf8ToCp437(line.substr(0, nul), bad);
    if (!part) return std::nullopt;
    if (bytes) {
      *bytes += *part;
    } else {
      bytes = std::move(part);
    }
    if (nul == std::string_view::npos) return bytes;
    *bytes += '\0';
    line.remove_prefix(nul + kNulUtf8.size());
  }
}

template <typename T>
bool Number(std::string_view word, int base, T& out) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc() || end != word.data() + word.size() || value > T(~T(0))) return false;
  out = static_cast<T>(value);
  return true;
}

// Every byte's glyph in UTF-8, padded to four bytes so that a row is written with one fixed-size
// copy per cell: a picture has 2000 glyphs, and adding them to a string a byte at a time cost more
// than the rest of the work. Byte 0 gets a glyph of its own in the text form.
struct Utf8Glyph {
  std::array<char, 4> bytes;
  std::size_t size;
};
using GlyphTable = std::array<Utf8Glyph, 256>;

GlyphTable MakeGlyphTable(char32_t nul_glyph) {
  GlyphTable table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    std::string utf8;
    pc::AppendUtf8(utf8, b == 0 ? nul_glyph : pc::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    std::copy(utf8.begin(), utf8.end(), table[b].bytes.begin());  // code page 437 is all in the BMP
    table[b].size = utf8.size();
  }
  return table;
}

// Appends the glyphs of `count` cells of `image` from `first` on, then a line end.
void AppendGlyphRow(std::string& out, const GlyphTable& glyphs, const std::uint8_t* first,
                    int count) {
  char row[4 * pc::kColumns + 1];
  char* at = row;
  for (int c = 0; c < count; ++c) {
    const Utf8Glyph& glyph = glyphs[first[2 * c]];
    std::copy(glyph.bytes.begin(), glyph.bytes.end(), at);
    at += glyph.size;
  }
  *at++ = '\n';
  out.append(row, at);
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
  out.reserve(kHeaderBytes + p.image.size() + p.trailer.size());
  out += static_cast<char>(p.marker);
  out += static_cast<char>(p.segment & 0xFF);
  out += static_cast<char>(p.segment >> 8);
  out += static_cast<char>(p.offset & 0xFF);
  out += static_cast<char>(p.offset >> 8);
  out += static_cast<char>(p.length & 0xFF);
  out += static_cast<char>(p.length >> 8);
  out.append(reinterpret_cast<const char*>(p.image.data()), p.image.size());
  out.append(reinterpret_cast<const char*>(p.trailer.data()), p.trailer.size());
  return out;
}

std::optional<Picture> FromFileBytes(std::string_view bytes, Error* error) {
  // Every command that reads the file form refuses alike what is no screen image: a bank, a text
  // file whose first line was damaged, anything else of that size.
  if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) != kMarker) {
    return Fail(error, 0, "not a screen image file (it does not begin with the byte FD)");
  }
  if (bytes.size() < kHeaderBytes + pc::kScreenBytes) {
    return Fail(error, 0,
                "not a whole screen image: " + std::to_string(bytes.size()) + " bytes, at least " +
                    std::to_string(kHeaderBytes + pc::kScreenBytes) + " expected");
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto byte = [&](std::size_t i) { return data[i]; };
  Picture p;
  p.marker = byte(0);
  p.segment = static_cast<std::uint16_t>(byte(1) | (byte(2) << 8));
  p.offset = static_cast<std::uint16_t>(byte(3) | (byte(4) << 8));
  p.length = static_cast<std::uint16_t>(byte(5) | (byte(6) << 8));
  p.image.assign(data + kHeaderBytes, data + kHeaderBytes + pc::kScreenBytes);
  p.trailer.assign(data + kHeaderBytes + pc::kScreenBytes, data + bytes.size());
  return p;
}

std::string ToText(const Picture& p) {
  std::string out;
  // Room for the longest glyphs (three bytes each) and the trailer, so that it grows only once.
  out.reserve(kMagic.size() + kComments.size() + 64 + pc::kRows * (3 * pc::kColumns + 1) +
              2 * pc::kRows * (pc::kColumns + 1) + 3 * p.trailer.size());
  out += kMagic;
  out += '\n';
  out += kComments;
  out += "header ";
  AppendHex(out, p.marker, 2);
  out += ' ';
  AppendHex(out, p.segment, 4);
  out += ' ';
  AppendHex(out, p.offset, 4);
  out += ' ';
  out += std::to_string(p.length);
  out += '\n';
  out += "glyphs\n";
  static const GlyphTable kTextGlyphs = MakeGlyphTable(kNulGlyph);
  for (int r = 1; r <= pc::kRows; ++r) {
    int end = pc::kColumns;  // trailing blanks are left out
    while (end > 0 && p.image[pc::CellOffset(r, end)] == ' ') --end;
    AppendGlyphRow(out, kTextGlyphs, &p.image[pc::CellOffset(r, 1)], end);
  }
  // A layer's rows are written whole: a letter per cell, then the line end.
  auto layer = [&](std::string_view letters, int shift) {
    for (int r = 1; r <= pc::kRows; ++r) {
      char row[pc::kColumns + 1];
      for (int c = 1; c <= pc::kColumns; ++c) {
        row[c - 1] = letters[(p.image[pc::CellOffset(r, c) + 1] >> shift) & 0x0F];
      }
      row[pc::kColumns] = '\n';
      out.append(row, sizeof row);
    }
  };
  out += "foreground\n";
  layer(kForegroundLetters, 0);
  out += "background\n";
  layer(kBackgroundLetters, 4);
  if (!p.trailer.empty()) {
    out += "trailer\n";
    for (std::size_t i = 0; i < p.trailer.size(); ++i) {
      AppendHex(out, p.trailer[i], 2);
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
    std::string_view rest = i < lines.size() ? lines[i] : std::string_view();
    std::array<std::string_view, 6> words;  // one more than a header has, to find one too many
    for (std::string_view& word : words) word = NextWord(rest);
    if (words[0] != "header" || !Number(words[1], 16, p.marker) ||
        !Number(words[2], 16, p.segment) || !Number(words[3], 16, p.offset) ||
        !Number(words[4], 10, p.length) || !words[5].empty()) {
      return Fail(error, line_no(),
                  "expected \"header MARKER SEGMENT OFFSET LENGTH\" (hex, hex, hex, decimal)");
    }
    ++i;
  }

  if (!expect("glyphs")) return Fail(error, line_no(), "expected \"glyphs\"");
  ++i;
  for (int r = 1; r <= pc::kRows; ++r, ++i) {
    if (i >= lines.size()) return Fail(error, line_no(), "the glyph layer needs 25 lines");
    char32_t bad = 0;
    std::optional<std::string> decoded = GlyphLineBytes(lines[i], &bad);
    if (!decoded) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(bad));
      return Fail(error, line_no(),
                  std::string("character ") + buf + " is not in code page 437 (or bad UTF-8)");
    }
    std::string& bytes = *decoded;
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
    const std::array<std::uint8_t, 256>& values;
    int shift;
  };
  for (const Layer& layer : {Layer{"foreground", kForegroundLetters, kForegroundValues, 0},
                             Layer{"background", kBackgroundLetters, kBackgroundValues, 4}}) {
    const std::string_view name = layer.name;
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
      // Every letter is looked up and the row judged once at its end: a refusal is rare, and
      // then the row is searched again for the first wrong letter.
      std::uint8_t seen = 0;
      for (int c = 1; c <= pc::kColumns; ++c) {
        const std::uint8_t value =
            layer.values[static_cast<std::uint8_t>(row[static_cast<std::size_t>(c - 1)])];
        seen |= value;
        p.image[pc::CellOffset(r, c) + 1] |= static_cast<std::uint8_t>((value & 0x0F) << shift);
      }
      if (seen & kNoColour) {
        std::size_t c = 0;
        while (layer.values[static_cast<std::uint8_t>(row[c])] != kNoColour) ++c;
        return Fail(error, line_no(),
                    "column " + std::to_string(c + 1) + ": '" + row[c] + "' is no " +
                        std::string(name) + " colour (" + std::string(letters) + ")");
      }
    }
  }

  skip_comments();
  if (i < lines.size() && lines[i] == "trailer") {
    for (++i; i < lines.size(); ++i) {
      std::string_view rest = lines[i];
      for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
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
  static const GlyphTable kTerminalGlyphs = MakeGlyphTable(pc::Cp437ToUnicode(0));
  constexpr std::size_t kLongestSequence = 24;  // "\x1b[0;38;5;NNN;48;5;NNN;5m"
  std::string out;
  out.reserve(pc::kRows * (3 * pc::kColumns + 8) + 512);  // the glyphs and a few colour changes
  // A row is put together in place, then added whole: it may change colour at every cell.
  std::string row(pc::kColumns * (kLongestSequence + 4) + 8, '\0');
  for (int r = 1; r <= pc::kRows; ++r) {
    char* end = row.data();
    auto put = [&](std::string_view s) { end = std::copy(s.begin(), s.end(), end); };
    int last = -1;
    for (int c = 1; c <= pc::kColumns; ++c) {
      const std::size_t at = pc::CellOffset(r, c);
      const int attribute = p.image[at + 1];
      if (attribute != last) {
        put("\x1b[0;38;5;");
        end = std::to_chars(end, end + 3, kXtermColour[attribute & 0x0F]).ptr;
        put(";48;5;");
        end = std::to_chars(end, end + 3, kXtermColour[(attribute >> 4) & 0x07]).ptr;
        put((attribute & 0x80) ? ";5m" : "m");
        last = attribute;
      }
      const Utf8Glyph& glyph = kTerminalGlyphs[p.image[at]];
      std::copy(glyph.bytes.begin(), glyph.bytes.end(), end);
      end += glyph.size;
    }
    put("\x1b[0m\n");
    out.append(row.data(), end);
  }
  return out;
}

}  // namespace screen_text

namespace screen_text {

std::string ToPlain(const Picture& p) {
  static const GlyphTable kPlainGlyphs = MakeGlyphTable(U' ');
  std::string out;
  for (int r = 1; r <= pc::kRows; ++r) {
    int end = pc::kColumns;
    while (end > 0 &&
           (p.image[pc::CellOffset(r, end)] == ' ' || p.image[pc::CellOffset(r, end)] == 0)) {
      --end;
    }
    AppendGlyphRow(out, kPlainGlyphs, &p.image[pc::CellOffset(r, 1)], end);
  }
  return out;
}

}  // namespace screen_text
