// The text form of a picture, as a person edits it, on any text. What it accepts is a picture that
// goes to a file and back, and to text and back, unchanged; what it refuses has a reason and a
// line of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "screen_text.h"

namespace {

bool SamePicture(const screen_text::Picture& a, const screen_text::Picture& b) {
  return a.marker == b.marker && a.segment == b.segment && a.offset == b.offset &&
         a.length == b.length && a.image == b.image && a.trailer == b.trailer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  screen_text::Error error;
  const auto picture = screen_text::FromText(text, &error);
  if (!picture) {
    FUZZ_REQUIRE(!error.message.empty());
    // Line ends found by the library, not by a compare per byte in here that the fuzzer traces.
    std::size_t lines = 1;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
         nl = text.find('\n', nl + 1)) {
      ++lines;
    }
    FUZZ_REQUIRE(error.line >= 0 && static_cast<std::size_t>(error.line) <= lines + 1);
    return 0;
  }
  FUZZ_REQUIRE(screen_text::LooksLikeText(text));
  FUZZ_REQUIRE(picture->image.size() == 4000);

  const std::string file = screen_text::ToFileBytes(*picture);
  const auto from_file = screen_text::FromFileBytes(file, &error);
  FUZZ_REQUIRE(from_file && SamePicture(*from_file, *picture));

  // The text a picture gives reads back as that picture, and so (the text being made from the
  // picture's fields alone) gives that same text again: its one canonical form.
  const std::string again = screen_text::ToText(*picture);
  const auto from_text = screen_text::FromText(again, &error);
  FUZZ_REQUIRE(from_text && SamePicture(*from_text, *picture));
  return 0;
}
