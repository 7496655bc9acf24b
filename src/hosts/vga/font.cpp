#include "hosts/vga/font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pc/cp437.h"

namespace hosts::vga {
namespace {

constexpr const char* kDebianFont = "/usr/share/consolefonts/default8x16.psf.gz";
// Console fonts are a few kilobytes (a 512-glyph font with its table is under 20 KB); anything far
// larger is not one.
constexpr std::size_t kMaxFontBytes = 1 << 20;

struct Parsed {
  std::size_t glyph_count = 0;
  std::size_t glyph_bytes = 0;  // bytes per glyph
  std::size_t first_glyph = 0;  // offset of glyph 0
  std::size_t table = 0;        // offset of the Unicode table; 0 when there is none
  bool utf8_table = false;      // PSF2 keeps its table in UTF-8, PSF1 in 16-bit units
};

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

FontError Bad(const std::string& name, const std::string& why) {
  return FontError("the font " + name + " " + why);
}

Parsed ReadHeader(std::span<const std::uint8_t> b, const std::string& name) {
  Parsed p;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    const std::uint8_t mode = b[2];
    p.glyph_count = (mode & 0x01) ? 512 : 256;
    p.glyph_bytes = b[3];
    p.first_glyph = 4;
    if (p.glyph_bytes != kGlyphHeight) {
      throw Bad(name, "has glyphs " + std::to_string(p.glyph_bytes) + " lines high, not 16");
    }
    if (mode & 0x06) p.table = p.first_glyph + p.glyph_count * p.glyph_bytes;
    return p;
  }
  if (b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86) {
    const std::uint32_t header = Le32(b, 8);
    const std::uint32_t flags = Le32(b, 12);
    const std::uint32_t count = Le32(b, 16);
    const std::uint32_t bytes = Le32(b, 20);
    const std::uint32_t height = Le32(b, 24);
    const std::uint32_t width = Le32(b, 28);
    if (width != kGlyphWidth || height != kGlyphHeight || bytes != kGlyphHeight) {
      throw Bad(name, "has " + std::to_string(width) + " x " + std::to_string(height) +
                          " glyphs, not 8 x 16");
    }
    if (count == 0 || count > 65536 || header < 32 || header > b.size()) {
      throw Bad(name, "has a damaged header");
    }
    p.glyph_count = count;
    p.glyph_bytes = bytes;
    p.first_glyph = header;
    p.utf8_table = true;
    if (flags & 0x01) p.table = p.first_glyph + p.glyph_count * p.glyph_bytes;
    return p;
  }
  throw Bad(name, "is not a console font (PSF)");
}

// The code points each glyph stands for, from the font's Unicode table. Sequences (a character
// with combining marks) are skipped: the code page has single characters only.
std::map<char32_t, std::size_t> ReadTable(std::span<const std::uint8_t> b, const Parsed& p) {
  std::map<char32_t, std::size_t> glyph_of;
  std::size_t at = p.table;
  for (std::size_t glyph = 0; glyph < p.glyph_count && at < b.size(); ++glyph) {
    bool in_sequence = false;
    if (p.utf8_table) {
      while (at < b.size() && b[at] != 0xFF) {
        if (b[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        // One UTF-8 character; a malformed one is skipped byte by byte.
        const auto c = pc::DecodeUtf8(
            std::string_view(reinterpret_cast<const char*>(b.data()) + at, b.size() - at));
        if (!c) {
          ++at;
          continue;
        }
        at += c->length;
        if (!in_sequence) glyph_of.emplace(c->code_point, glyph);
      }
      ++at;
    } else {
      while (at + 1 < b.size()) {
        const char32_t unit = static_cast<char32_t>(b[at] | b[at + 1] << 8);
        at += 2;
        if (unit == 0xFFFF) break;
        if (unit == 0xFFFE) {
          in_sequence = true;
        } else if (!in_sequence) {
          glyph_of.emplace(unit, glyph);
        }
      }
    }
  }
  return glyph_of;
}

}  // namespace

std::string DefaultFontPath() {
  const char* own = std::getenv("QUILLMAR_FONT");
  return own != nullptr && *own != '\0' ? own : kDebianFont;
}

Font ParseFont(std::span<const std::uint8_t> b, const std::string& name) {
  const Parsed p = ReadHeader(b, name);
  if (p.first_glyph + p.glyph_count * p.glyph_bytes > b.size()) {
    throw Bad(name, "is cut short");
  }
  const auto glyph_of = p.table != 0 ? ReadTable(b, p) : std::map<char32_t, std::size_t>{};
  Font font;
  for (int byte = 0; byte < 256; ++byte) {
    std::optional<std::size_t> glyph;
    if (p.table == 0) {
      // Without a table a 256-glyph font is taken to be in the PC's own order.
      glyph = static_cast<std::size_t>(byte);
    } else if (auto found = glyph_of.find(pc::Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
               found != glyph_of.end()) {
      glyph = found->second;
    } else if (byte == 0 || byte == 0xFF) {
      // Both are blanks on the PC (byte 0 shows as a space, FFh is a no-break space).
      const auto space = glyph_of.find(U' ');
      if (space != glyph_of.end()) glyph = space->second;
    }
    if (!glyph) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", byte);
      throw Bad(name, std::string("has no glyph for the PC's character ") + hex);
    }
    const std::size_t start = p.first_glyph + *glyph * p.glyph_bytes;
    for (int row = 0; row < kGlyphHeight; ++row) {
      font.glyphs[static_cast<std::size_t>(byte)][static_cast<std::size_t>(row)] =
          b[start + static_cast<std::size_t>(row)];
    }
  }
  return font;
}

Font LoadFont(const std::string& path) {
  // Opened without blocking (a FIFO would wait for a writer before the window opens), and read
  // only when it is a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    throw FontError("the font " + path + " cannot be opened: " + std::strerror(errno) +
                    (path == kDebianFont ? " (it comes with Debian's console-data package)" : ""));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Bad(path, "is not a regular file");
  }
  // gzread reads a file that is not gzipped as it is, so one reader serves both.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzdopen(fd, "rb"), gzclose);
  if (!file) {
    ::close(fd);
    throw FontError("the font " + path + " cannot be opened: " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  for (;;) {
    const int n = gzread(file.get(), chunk, sizeof chunk);
    if (n < 0) {
      int code = 0;
      throw FontError("the font " + path + " cannot be read: " + gzerror(file.get(), &code));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxFontBytes) throw Bad(path, "is too large for a console font");
  }
  return ParseFont(bytes, path);
}

}  // namespace hosts::vga
