// The Open Trivia Database import's HTML decoding: every named reference of HTML5, numbers in
// decimal and hexadecimal, and text that only looks like a reference.
#include "opentdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using tools::bank::DecodeHtmlEntities;

TEST(OpenTdbTest, DecodesEveryKindOfReference) {
  struct Case {
    const char* text;
    const char* decoded;  // nullptr: refused as a name of no character
  };
  const Case cases[] = {
      {"&quot;Tom&#039;s&quot; &amp; more", "\"Tom's\" & more"},
      {"Pel&eacute; &ndash; S&atilde;o Paulo&hellip;",
       "Pel\xC3\xA9 \xE2\x80\x93 S\xC3\xA3o Paulo\xE2\x80\xA6"},
      // Names HTML 4 never had.
      {"&Lstrok;&oacute;d&zacute;",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"&apos;&bigstar;&NewLine;", "'\xE2\x98\x85\n"},
      // One name, two characters.
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},
      // The old names are read without their ";" too, the longest that fits.
      {"&copy 1999, &notit; &ampx", "\xC2\xA9 1999, \xC2\xACit; &x"},
      // Numbers, with and without ";", in either case of "x".
      {"&#65;&#x42;&#X43 &#68", "ABC D"},
      // What HTML5 makes of numbers that name no character, and of the Windows-1252 range.
      {"&#150;&#x80;&#0;&#x110000;&#xD800;",
       "\xE2\x80\x93\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#99999999999999999999;", "\xEF\xBF\xBD"},
      // Text that is no reference stays as it is.
      {"Q&A, AT&T, & alone, &#; &#x; &", "Q&A, AT&T, & alone, &#; &#x; &"},
      {"&no such;", "&no such;"},
      // As in HTML5, an old name at the start of a longer one is read as that old name.
      {"&notanentity;",
       "\xC2\xAC"
       "anentity;"},
      // A name of no character is a fault of the text.
      {"&bogus;", nullptr},
      {"&T;", nullptr},
  };
  for (const Case& c : cases) {
    std::string unknown;
    const auto decoded = DecodeHtmlEntities(c.text, &unknown);
    if (c.decoded) {
      ASSERT_TRUE(decoded.has_value()) << c.text << " (unknown " << unknown << ")";
      EXPECT_EQ(*decoded, c.decoded) << c.text;
    } else {
      EXPECT_FALSE(decoded.has_value()) << c.text;
      EXPECT_FALSE(unknown.empty()) << c.text;
    }
  }
}

// The table is HTML5's whole set as Python's standard library holds it: made again from there, it
// is the same file.
TEST(OpenTdbTest, TheEntityTableIsTheWholeSetOfHtml5) {
  const char* source_dir = std::getenv("QUILLMAR_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const auto tool_dir = std::filesystem::path(source_dir) / "tools" / "quillmar-bank";
  std::ifstream committed_file(tool_dir / "html_entities.inc");
  std::stringstream committed;
  committed << committed_file.rdbuf();
  EXPECT_NE(committed.str().find("(2231 names)"), std::string::npos);
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  testing_support::TempFolder folder;
  const auto made = testing_support::RunProgram(
      {"/usr/bin/python3", (tool_dir / "make_html_entities.py").string()}, folder.path());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, committed.str());
}

}  // namespace
