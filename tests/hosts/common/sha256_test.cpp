// The page's own SHA-256 against nettle's, which the rest of the build uses: the lengths where
// the padding needs one block or two, a long message and a supplied data file, so that a record
// made in the page names the same digests as one made in the terminal.
#include "hosts/common/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/run_record.h"
#include "pc/files.h"

namespace {

std::string Hex(const hosts::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Bytes that differ from one place to the next (and are not all text), of a given length.
std::string Pattern(std::size_t length) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 131 + 7) % 256);
  return out;
}

TEST(PortableSha256, GivesTheStandardsExamples) {
  EXPECT_EQ(Hex(hosts::PortableSha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(hosts::PortableSha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(hosts::PortableSha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(PortableSha256, IsNettlesForEveryLengthAroundTheBlocks) {
  // 55 bytes leave room for the padding in their block, 56 do not; 64 fill one, and so on.
  for (const std::size_t length :
       {0u, 1u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 65536u}) {
    const std::string bytes = Pattern(length);
    EXPECT_EQ(Hex(hosts::PortableSha256(bytes)), Hex(hosts::Sha256(bytes))) << length << " bytes";
  }
  const std::string million(1'000'000, 'a');
  EXPECT_EQ(Hex(hosts::PortableSha256(million)),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Hex(hosts::Sha256(million)), Hex(hosts::PortableSha256(million)));
}

TEST(PortableSha256, IsNettlesForTheSuppliedFiles) {
  for (const char* name : {"QUILLMAR.ANS", "QUILLMAR.SCR", "QUILLMAR.OPN"}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(pc::TryReadFile(std::string("data/") + name, 16 * 1024 * 1024, bytes)) << name;
    ASSERT_FALSE(bytes.empty()) << name;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(Hex(hosts::PortableSha256(text)), hosts::Sha256Hex(text)) << name;
  }
}

}  // namespace
