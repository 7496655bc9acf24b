#include "pc/cp437.h"

#include <algorithm>
#include <array>

namespace pc {
namespace {

// Byte 0 shows as a blank, as it does on the PC screen.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Other code points that commonly stand for the same glyph.
struct Alias {
  char32_t code_point;
  std::uint8_t byte;
};
constexpr std::array<Alias, 6> kAliases = {{{0x03B2, 0xE1},    // beta for sharp s
                                            {0x03BC, 0xE6},    // mu for micro sign
                                            {0x2126, 0xEA},    // ohm sign for omega
                                            {0x2205, 0xED},    // empty set for phi
                                            {0x2208, 0xEE},    // element of for epsilon
                                            {0x2211, 0xE4}}};  // n-ary sum for sigma

// Every glyph beyond ASCII by code point, for a binary search. A code point listed twice keeps
// its first byte in the order 1-31, 128-255, aliases.
struct Glyph {
  char32_t code_point;
  std::uint8_t byte;
  int order;
};
constexpr std::size_t kGlyphCount = 31 + kHigh.size() + kAliases.size();

constexpr std::array<Glyph, kGlyphCount> MakeSortedGlyphs() {
  std::array<Glyph, kGlyphCount> g{};
  std::size_t n = 0;
  for (int b = 1; b < 32; ++b, ++n) {
    g[n] = {kLow[b], static_cast<std::uint8_t>(b), static_cast<int>(n)};
  }
  for (int b = 0; b < 128; ++b, ++n) {
    g[n] = {kHigh[b], static_cast<std::uint8_t>(128 + b), static_cast<int>(n)};
  }
  for (const Alias& a : kAliases) {
    g[n] = {a.code_point, a.byte, static_cast<int>(n)};
    ++n;
  }
  std::sort(g.begin(), g.end(), [](const Glyph& a, const Glyph& b) {
    return a.code_point != b.code_point ? a.code_point < b.code_point : a.order < b.order;
  });
  return g;
}

const std::array<Glyph, kGlyphCount>& SortedGlyphs() {
  static constexpr std::array<Glyph, kGlyphCount> kSorted = MakeSortedGlyphs();
  return kSorted;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;
  if (byte < 127) return byte;
  return kHigh[byte - 128];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  if (code_point == 0x2302) return 127;
  const auto& entries = SortedGlyphs();
  const auto* at = std::lower_bound(entries.begin(), entries.end(), code_point,
                                    [](const Glyph& g, char32_t c) { return g.code_point < c; });
  if (at == entries.end() || at->code_point != code_point) return std::nullopt;
  return at->byte;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

std::optional<Utf8Character> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  // Leads C0 and C1 could only start overlong forms, F5 and above values past U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return std::nullopt;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (text.size() < length) return std::nullopt;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Utf8Character{c, length};
}

std::vector<std::string> ShownSafely(std::string_view text, bool utf8, bool keep_layout) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;  // of a character that may go out as it is
    if ((b >= 0x20 && b < 0x7F) || (keep_layout && (b == '\n' || b == '\t'))) {
      length = 1;
    } else if (utf8 && b >= 0x80) {
      const auto c = DecodeUtf8(text.substr(i));
      if (c && c->code_point >= 0xA0) length = c->length;  // C1 controls are commands too
    }
    if (length > 0) {
      shown.emplace_back(text.substr(i, length));
      i += length;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown.push_back({'\\', 'x', kHex[b >> 4], kHex[b & 0xF]});
      ++i;
    }
  }
  return shown;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = DecodeUtf8(utf8.substr(i));
    if (!c) {
      if (bad) *bad = 0xFFFD;
      return std::nullopt;
    }
    i += c->length;
    // Control characters are not text; everything else must have a glyph.
    std::optional<std::uint8_t> byte;
    if (c->code_point >= 0x20) byte = UnicodeToCp437(c->code_point);
    if (!byte) {
      if (bad) *bad = c->code_point;
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace pc
