// A screen image file (QUILLMAR.SCR, QUILLMAR.OPN) as any bytes. The game's loader takes as many
// screen bytes as the header's length says (at most a screen) or ends the run with a report, and
// never touches the rest of the picture; the monochrome rule changes only attributes, and only
// within the cells it is given. quillmar-screen takes a whole file apart and puts it back together
// byte for byte, through its text form too, and its terminal form holds no control byte but the
// escape sequences it means (checked for one input in eight while fuzzing, for all in a replay).
//
// Input: two bytes for the monochrome rule's cell count, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "data/screen_image.h"
#include "fuzz_support.h"
#include "hosts/headless/headless_pc.h"
#include "screen_text.h"

namespace {

constexpr std::string_view kName = "QUILLMAR.SCR";
constexpr std::size_t kHeader = 7;

bool SamePicture(const screen_text::Picture& a, const screen_text::Picture& b) {
  return a.marker == b.marker && a.segment == b.segment && a.offset == b.offset &&
         a.length == b.length && a.image == b.image && a.trailer == b.trailer;
}

// The checks below walk a whole picture cell by cell or byte by byte. Their comparisons hold for
// every input and tell the fuzzer nothing, yet tracing each of them took more time than the code
// under test; so these helpers are left out of the coverage with FUZZ_UNTRACED (that of the code
// they check stays).

// The monochrome rule worked out cell by cell: black and dark grey text stays, everything else
// becomes light grey or white on black with its blink bit, in the first `cells` cells only.
FUZZ_UNTRACED pc::ScreenImage Monochrome(const pc::ScreenImage& colour, int cells) {
  pc::ScreenImage mono = colour;
  for (std::size_t cell = 0; cell < mono.size() / 2; ++cell) {
    const std::uint8_t c = colour[2 * cell + 1];
    if (static_cast<int>(cell) < cells && (c & 7) != 0) {
      mono[2 * cell + 1] = static_cast<std::uint8_t>((c & 0x8F) | 7);
    }
  }
  return mono;
}

// Terminal output holds no control byte but line ends and its colour sequences (ESC [ digits and
// semicolons m).
FUZZ_UNTRACED void CheckTerminalForm(const std::string& ansi) {
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(ansi[i]);
    if (b == '\x1b') {
      FUZZ_REQUIRE(i + 1 < ansi.size() && ansi[i + 1] == '[');
      std::size_t end = i + 1;
      while (end < ansi.size() &&
             ((ansi[end] >= '0' && ansi[end] <= '9') || ansi[end] == ';' || ansi[end] == '[')) {
        ++end;
      }
      FUZZ_REQUIRE(end < ansi.size() && ansi[end] == 'm');
      i = end;
    } else {
      FUZZ_REQUIRE(b >= 0x20 || b == '\n');
      FUZZ_REQUIRE(b != 0x7F);
    }
  }
}

// What the loader must leave alone: a pattern no file is likely to hold.
const pc::ScreenImage kBefore = [] {
  pc::ScreenImage image;
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  const int cells = static_cast<std::int16_t>(in.Word());
  const std::string_view file = in.Rest();
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };

  // The game's loader.
  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  folder.Write(kName, file);
  hosts::HeadlessPc pc(folder.path());
  console::Console con(pc.machine());
  pc::ScreenImage image = kBefore;
  bool loaded = false;
  try {
    data::LoadScreenImage(con, kName, image);
    loaded = true;
  } catch (const pc::RunEnd& end) {
    FUZZ_REQUIRE(end.status != 0 && end.report.find("Bad file mode") != std::string::npos);
  }
  const std::size_t length = file.size() >= kHeader ? (byte(5) | (byte(6) << 8)) : 0;
  const std::size_t wanted = std::min(length, image.size());
  FUZZ_REQUIRE(loaded == (file.size() >= kHeader && file.size() - kHeader >= wanted));
  if (loaded) {
    // The screen bytes of the file over the picture as it was: compared whole, in one call.
    pc::ScreenImage expected = kBefore;
    std::memcpy(expected.data(), file.data() + kHeader, wanted);
    FUZZ_REQUIRE(image == expected);
  }

  // The monochrome rule.
  const pc::ScreenImage colour = image;
  data::MonoConvert(image, cells);
  FUZZ_REQUIRE(image == Monochrome(colour, cells));

  // quillmar-screen.
  screen_text::Error error;
  const auto picture = screen_text::FromFileBytes(file, &error);
  FUZZ_REQUIRE(picture.has_value() == (file.size() >= kHeader + pc::kScreenBytes &&
                                       static_cast<std::uint8_t>(file[0]) == screen_text::kMarker));
  if (!picture) {
    FUZZ_REQUIRE(!error.message.empty());
    return 0;
  }
  FUZZ_REQUIRE(screen_text::ToFileBytes(*picture) == file);
  // The text and terminal forms of a whole picture take far longer than all the rest.
  if (!fuzz::Thorough(file, 8)) return 0;
  const std::string text = screen_text::ToText(*picture);
  FUZZ_REQUIRE(screen_text::LooksLikeText(text));
  const auto back = screen_text::FromText(text, &error);
  if (!back) std::fprintf(stderr, "line %d: %s\n", error.line, error.message.c_str());
  FUZZ_REQUIRE(back && SamePicture(*back, *picture));
  CheckTerminalForm(screen_text::ToAnsi(*picture));
  return 0;
}
