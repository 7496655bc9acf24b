// A game folder taken in from one file: what is checked before anything is written, and what the
// folder holds after.
#include "hosts/browser/folder_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
std::string Line(const std::string& name, const std::string& bytes) {
  return name + " " + std::to_string(bytes.size()) + " " + Hex(bytes) + "\n";
}
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An order of `count` questions: the single-precision numbers count, count - 1, ... 1.
std::string Order(int count, int first = 0) {
  std::string bytes;
  for (int i = count; i >= 1; --i) {
    float v = static_cast<float>(i == count && first ? first : i);
    char b[4];
    std::memcpy(b, &v, 4);  // the machines that build the page are little-endian
    bytes.append(b, 4);
  }
  return bytes;
}

class FolderTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bank of 50 questions: its count is all the check reads.
    std::ofstream(folder_.path() / "QUILLMAR.ANS", std::ios::binary) << std::string("\x32\x00", 2);
    std::ofstream(folder_.path() / "QUILLMAR.WIN", std::ios::binary) << kOldScores;
    std::ofstream(folder_.path() / "QUILLMAR.CFG", std::ios::binary)
        << std::string("\x05\x00xyz", 5);
  }
  hosts::TransferResult Import(const std::string& text) {
    return hosts::ImportFolder(text, folder_.path());
  }
  std::string File(const char* name) { return Contents(folder_.path() / name); }

  static constexpr const char* kOldScores =
      "OLD\r\n 5 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n";
  testing_support::TempFolder folder_;
};

TEST_F(FolderTransfer, TakesTheScoresTheOrderAndTheCursor) {
  const std::string scores = "JO\r\n 1200 \r\nSMITH,J\r\n 900 \r\n";  // ends early: as read
  const auto result =
      Import(std::string(hosts::kTransferHeader) + "\r\n" + Line("QUILLMAR.WIN", scores) +
             Line("QUILLMAR.QUE", Order(50)) + Line("QUILLMAR.CFG", std::string("\x07\x00", 2)));
  EXPECT_TRUE(result.taken) << result.message;
  EXPECT_EQ(File("QUILLMAR.WIN"),
            "JO\r\n 1200 \r\nSMITH,J\r\n 900 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  EXPECT_EQ(File("QUILLMAR.QUE"), Order(50));
  // The cursor's two bytes, and what follows them in the file kept.
  EXPECT_EQ(File("QUILLMAR.CFG"), std::string("\x07\x00xyz", 5));
}

TEST_F(FolderTransfer, RefusesWhatTheGameWouldNotTakeAndWritesNothing) {
  const std::string header = std::string(hosts::kTransferHeader) + "\n";
  const std::string scores = Line("QUILLMAR.WIN", "A\r\n 1 \r\n");
  const std::string cursor = Line("QUILLMAR.CFG", std::string("\x01\x00", 2));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"nothing", ""},
      {"another kind of file", "Some other file\n" + scores},
      {"no high scores", header + Line("QUILLMAR.QUE", Order(50)) + cursor},
      {"a file the game does not keep", header + scores + Line("QUILLMAR.ANS", "x")},
      {"a path for a name", header + scores + Line("../QUILLMAR.WIN", "x")},
      {"a file twice", header + scores + scores},
      {"a size that is not the bytes'", header + "QUILLMAR.WIN 3 4142\n"},
      {"bytes that are not hexadecimal", header + "QUILLMAR.WIN 1 zz\n"},
      {"a size too large", header + "QUILLMAR.WIN 99999999999999999999 00\n"},
      {"control bytes in the scores", header + Line("QUILLMAR.WIN", "A\x1b[2J\r\n 1 \r\n")},
      {"an order without its cursor", header + scores + Line("QUILLMAR.QUE", Order(50))},
      {"a text too long", header + scores + std::string(hosts::kTransferLimit, '\n')},
  };
  for (const auto& c : cases) {
    const auto result = Import(c.text);
    EXPECT_FALSE(result.taken) << c.what;
    EXPECT_EQ(result.message.rfind("Nothing was taken: ", 0), 0u)
        << c.what << ": " << result.message;
    EXPECT_EQ(File("QUILLMAR.WIN"), kOldScores) << c.what;
    EXPECT_FALSE(fs::exists(folder_.path() / "QUILLMAR.QUE")) << c.what;
    EXPECT_EQ(File("QUILLMAR.CFG"), std::string("\x05\x00xyz", 5)) << c.what;
  }
}

// The scores taken, and the folder's own order and cursor kept, when the game would not resume the
// ones of the file.
TEST_F(FolderTransfer, AnOrderTheGameWouldMakeAfreshIsLeftOut) {
  const std::string header = std::string(hosts::kTransferHeader) + "\n";
  const std::string scores = Line("QUILLMAR.WIN", "A\r\n 1 \r\n");
  const std::string cursor = Line("QUILLMAR.CFG", std::string("\x01\x00", 2));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"none made yet", header + scores + Line("QUILLMAR.QUE", "") +
                            Line("QUILLMAR.CFG", std::string("\x00\x00", 2))},
      {"one of a smaller bank", header + scores + Line("QUILLMAR.QUE", Order(40)) + cursor},
      {"no permutation", header + scores + Line("QUILLMAR.QUE", Order(50, 7)) + cursor},
      {"a cursor outside it", header + scores + Line("QUILLMAR.QUE", Order(50)) +
                                  Line("QUILLMAR.CFG", std::string("\x33\x00", 2))},
  };
  for (const auto& c : cases) {
    const auto result = Import(c.text);
    EXPECT_TRUE(result.taken) << c.what;
    EXPECT_EQ(result.message.rfind("Taken: the high scores; not the question order", 0), 0u)
        << c.what << ": " << result.message;
    EXPECT_EQ(File("QUILLMAR.WIN").substr(0, 8), "A\r\n 1 \r\n") << c.what;
    EXPECT_FALSE(fs::exists(folder_.path() / "QUILLMAR.QUE")) << c.what;
    EXPECT_EQ(File("QUILLMAR.CFG"), std::string("\x05\x00xyz", 5)) << c.what;
  }
}

TEST_F(FolderTransfer, TheScoresAloneLeaveTheOrderAsItIs) {
  const auto result =
      Import(std::string(hosts::kTransferHeader) + "\n" + Line("QUILLMAR.WIN", "AL\r\n 3 \r\n"));
  EXPECT_TRUE(result.taken) << result.message;
  EXPECT_EQ(File("QUILLMAR.WIN").substr(0, 9), "AL\r\n 3 \r\n");
  EXPECT_EQ(File("QUILLMAR.CFG"), std::string("\x05\x00xyz", 5));
}

}  // namespace
