// Damaged data files, every file the game reads, each tried on a whole run of the real main
// sequence with a player at the keyboard. A run either goes on (one turn is played and the players
// leave, the files then hold what the game wrote) or ends on the installation error screen or with
// a report naming the file. A crash, a hang or an access outside a buffer fails the case (the
// sanitizer build runs the same table).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/question_order.h"
#include "e2e/short_game.h"
#include "pc/files.h"
#include "support/fault_plan.h"
#include "support/temp_folder.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
namespace sg = short_game;

constexpr int kBank = 60;
constexpr std::size_t kHighScoreReadLimit = 64 * 1024;

enum class Ends { kPlays, kInstallError, kFatal };

// What the run showed, watched at every wait.
struct Seen {
  bool shuffled = false;       // "Shuffling questions" on row 25
  int question = -1;           // the number on row 14 at the answer wait (0: none)
  std::string lines;           // rows 14-16, columns 20-55, at the answer wait (code page 437)
  std::string reveal;          // row 8 of the screen that shows the right answer
  std::string high_score_row;  // row 2, columns 30-50, of the high-score box
};

struct Ran {
  const fs::path& folder;
  const game::GameState& g;
  const sg::Outcome& outcome;
  const Seen& seen;
};

struct Damage {
  std::string name;
  std::string file;                             // the damaged file
  std::function<void(const fs::path&)> damage;  // makes the damage in the folder
  Ends ends;
  std::string words = {};                      // in the report
  std::function<void(const Ran&)> check = {};  // further expectations
  bool reveal = false;      // the player asks for the right answer after the turn
  bool unreadable = false;  // the file may not be read (mode 000, run as a user who is not root)
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

std::string Cells(const hosts::HeadlessPc& pc, int row, int column, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) out += static_cast<char>(pc.CharAt(row, c));
  return out;
}

// ---- Ways to damage a file ----

std::function<void(const fs::path&)> Put(std::string file, std::string bytes) {
  return [file, bytes](const fs::path& folder) { sg::WriteFile(folder / file, bytes); };
}
std::function<void(const fs::path&)> Remove(std::string file) {
  return [file](const fs::path& folder) { fs::remove(folder / file); };
}
std::function<void(const fs::path&)> Folder(std::string file) {
  return [file](const fs::path& folder) {
    fs::remove(folder / file);
    fs::create_directory(folder / file);
    sg::WriteFile(folder / file / "inside", "x");
  };
}
// A file of another folder that a link in the game folder points at; no run may change it.
constexpr const char* kOutside = "outside/precious";
const std::string kPrecious = "a file of someone else's, " + std::string(200, 'p');

// A symbolic link under the name `file` to a file outside the game folder (and, with a saved
// cursor of 0, a start that shuffles, so that the order is rewritten at once).
std::function<void(const fs::path&)> Link(std::string file, bool shuffle = false) {
  return [file, shuffle](const fs::path& folder) {
    fs::create_directory(folder / "outside");
    sg::WriteFile(folder / kOutside, kPrecious);
    if (shuffle) sg::WriteFile(folder / "QUILLMAR.CFG", sg::CursorBytes(0));
    if (fs::exists(folder / file))
      fs::copy_file(folder / file, folder / kOutside, fs::copy_options::overwrite_existing);
    fs::remove(folder / file);
    fs::create_symlink(folder / kOutside, folder / file);
  };
}
// A hard link under the name `file` to a file outside the game folder, holding what the file
// held: neither the link nor the file's own checks can tell the two names apart.
std::function<void(const fs::path&)> HardLink(std::string file, bool shuffle = false) {
  return [file, shuffle](const fs::path& folder) {
    fs::create_directory(folder / "outside");
    if (shuffle) sg::WriteFile(folder / "QUILLMAR.CFG", sg::CursorBytes(0));
    fs::copy_file(folder / file, folder / kOutside, fs::copy_options::overwrite_existing);
    fs::remove(folder / file);
    fs::create_hard_link(folder / kOutside, folder / file);
  };
}
void ExpectOutsideUnchanged(const Ran& r, const std::string& before) {
  EXPECT_FALSE(fs::is_symlink(r.folder / kOutside));
  EXPECT_EQ(sg::ReadFile(r.folder / kOutside), before) << "a file outside the folder changed";
}
// A FIFO under the name `file`: opened the usual way, a read would wait for a writer for ever.
std::function<void(const fs::path&)> Fifo(std::string file) {
  return [file](const fs::path& folder) {
    fs::remove(folder / file);
    ASSERT_EQ(mkfifo((folder / file).c_str(), 0644), 0);
  };
}
// A device in place of the file (through a link, which needs no privilege to make).
std::function<void(const fs::path&)> Device(std::string file) {
  return [file](const fs::path& folder) {
    fs::remove(folder / file);
    fs::create_symlink("/dev/zero", folder / file);
  };
}
std::function<void(const fs::path&)> Keep() {
  return [](const fs::path&) {};
}

std::string Junk(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string BankWithCount(int count, int records) {
  std::string out;
  sg::Put16(out, count);
  for (int n = 1; n <= records; ++n) out += sg::Record(n);
  return out;
}

// The bank with record 1 changed by `edit`.
std::string BankWithFirstRecord(const std::function<void(std::string&)>& edit) {
  std::string bank = sg::BankBytes(kBank);
  std::string record = bank.substr(2, 205);
  edit(record);
  bank.replace(2, 205, record);
  return bank;
}

std::string OrderWith(int position, float value) {
  std::string order = testing_support::IdentityOrder(kBank);
  order.replace(static_cast<std::size_t>(4 * (position - 1)), 4, sg::FloatBytes(value));
  return order;
}

// ---- Expectations shared by cases ----

void ExpectShuffled(const Ran& r) {
  EXPECT_TRUE(r.seen.shuffled) << "a new order is built";
  data::QuestionOrder q;
  q.count = r.g.order.count;
  const std::string bytes = sg::ReadFile(r.folder / "QUILLMAR.QUE");
  data::DecodeOrder(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    q);
  EXPECT_TRUE(data::IsPermutation(q)) << "the new order is saved whole";
  EXPECT_EQ(sg::ReadFile(r.folder / "QUILLMAR.CFG").substr(0, 2), sg::CursorBytes(2));
}
void ExpectResumedAt(const Ran& r, int cursor) {
  EXPECT_FALSE(r.seen.shuffled);
  EXPECT_EQ(r.seen.question, cursor);
  EXPECT_EQ(sg::ReadFile(r.folder / "QUILLMAR.CFG").substr(0, 2), sg::CursorBytes(cursor + 1));
}
void ExpectBlankQuestion(const Ran& r) {
  EXPECT_EQ(r.seen.question, 0);
  EXPECT_EQ(r.seen.lines, std::string(3 * 36, ' '));
  EXPECT_EQ(r.g.players[0].score, 0) << "a blank record has no right answer";
}
void ExpectTitleCells(const Ran& r, int cells) {
  for (int i = 0; i < 2000; ++i) {
    const std::uint8_t expected = i < cells ? 'O' : 0;
    ASSERT_EQ(r.g.opening_screen[static_cast<std::size_t>(2 * i)], expected) << "cell " << i;
  }
}

std::vector<Damage> Cases() {
  std::vector<Damage> cases;
  auto add = [&](Damage d) { cases.push_back(std::move(d)); };

  // ---- The pictures ----
  add({"FieldMissing", "QUILLMAR.SCR", Remove("QUILLMAR.SCR"), Ends::kFatal, "File not found"});
  add({"TitleMissing", "QUILLMAR.OPN", Remove("QUILLMAR.OPN"), Ends::kFatal, "File not found"});
  add({"FieldIsAFolder", "QUILLMAR.SCR", Folder("QUILLMAR.SCR"), Ends::kFatal, "File not found"});
  add({"TitleIsAFolder", "QUILLMAR.OPN", Folder("QUILLMAR.OPN"), Ends::kFatal, "File not found"});
  add({"TitleUnreadable", "QUILLMAR.OPN", Keep(), Ends::kFatal, "File not found", {}, false, true});
  add({"FieldUnreadable", "QUILLMAR.SCR", Keep(), Ends::kFatal, "File not found", {}, false, true});
  // Cut at each field of the header (marker, segment, offset, length), then inside the image.
  for (int cut : {0, 1, 3, 5, 6, 7}) {
    add({"FieldHeaderCutAt" + std::to_string(cut), "QUILLMAR.SCR",
         Put("QUILLMAR.SCR", sg::PictureBytes('S').substr(0, static_cast<std::size_t>(cut))),
         Ends::kFatal, "Bad file mode"});
  }
  for (int image : {1, 2000, 3999}) {
    add({"TitleImageCutAt" + std::to_string(image), "QUILLMAR.OPN",
         Put("QUILLMAR.OPN", sg::PictureBytes('O', 4000, image)), Ends::kFatal, "Bad file mode"});
  }
  add({"TitleLengthZero", "QUILLMAR.OPN", Put("QUILLMAR.OPN", sg::PictureBytes('O', 0)),
       Ends::kPlays, "", [](const Ran& r) { ExpectTitleCells(r, 0); }});
  add({"TitleLengthHalf", "QUILLMAR.OPN", Put("QUILLMAR.OPN", sg::PictureBytes('O', 2000)),
       Ends::kPlays, "", [](const Ran& r) { ExpectTitleCells(r, 1000); }});
  add({"TitleLengthOdd", "QUILLMAR.OPN", Put("QUILLMAR.OPN", sg::PictureBytes('O', 3)),
       Ends::kPlays, "", [](const Ran& r) {
         ExpectTitleCells(r, 2);
         EXPECT_EQ(r.g.opening_screen[3], 0) << "the second cell has only its character";
       }});
  add({"TitleLengthOversized", "QUILLMAR.OPN",
       Put("QUILLMAR.OPN", sg::PictureBytes('O', 0xFFFF, 4000) + Junk(100000)), Ends::kPlays, "",
       [](const Ran& r) { ExpectTitleCells(r, 2000); }});
  add({"TitleLengthOversizedNothingAfter", "QUILLMAR.OPN",
       Put("QUILLMAR.OPN", sg::PictureBytes('O', 0xFFFF, 4000)), Ends::kPlays, "",
       [](const Ran& r) { ExpectTitleCells(r, 2000); }});

  // ---- The saved cursor ----
  add({"CursorMissing", "QUILLMAR.CFG", Remove("QUILLMAR.CFG"), Ends::kInstallError});
  add({"CursorIsAFolder", "QUILLMAR.CFG", Folder("QUILLMAR.CFG"), Ends::kInstallError,
       " is a folder, not a regular file"});
  add({"CursorUnreadable",
       "QUILLMAR.CFG",
       Keep(),
       Ends::kFatal,
       "Permission denied",
       {},
       false,
       true});
  add({"CursorEmpty", "QUILLMAR.CFG", Put("QUILLMAR.CFG", ""), Ends::kPlays, "", ExpectShuffled});
  add({"CursorOneByte", "QUILLMAR.CFG", Put("QUILLMAR.CFG", "\x05"), Ends::kPlays, "",
       [](const Ran& r) { ExpectResumedAt(r, 5); }});
  add({"CursorNegative", "QUILLMAR.CFG", Put("QUILLMAR.CFG", "\xFF\xFF"), Ends::kPlays, "",
       ExpectShuffled});
  add({"CursorMostNegative", "QUILLMAR.CFG", Put("QUILLMAR.CFG", std::string("\x00\x80", 2)),
       Ends::kPlays, "", ExpectShuffled});
  add({"CursorBeyondTheBank", "QUILLMAR.CFG", Put("QUILLMAR.CFG", "\xFF\x7F"), Ends::kPlays, "",
       ExpectShuffled});
  add({"CursorAtTheLastGame", "QUILLMAR.CFG", Put("QUILLMAR.CFG", sg::CursorBytes(kBank - 40)),
       Ends::kPlays, "", ExpectShuffled});
  const std::string long_cfg = sg::CursorBytes(3) + Junk(1 << 20);
  add({"CursorFileOversized", "QUILLMAR.CFG", Put("QUILLMAR.CFG", long_cfg), Ends::kPlays, "",
       [long_cfg](const Ran& r) {
         ExpectResumedAt(r, 3);
         EXPECT_EQ(sg::ReadFile(r.folder / "QUILLMAR.CFG").substr(2), long_cfg.substr(2))
             << "only the first two bytes are the game's";
       }});

  // ---- The question bank ----
  add({"BankMissing", "QUILLMAR.ANS", Remove("QUILLMAR.ANS"), Ends::kInstallError});
  add({"BankIsAFolder", "QUILLMAR.ANS", Folder("QUILLMAR.ANS"), Ends::kInstallError,
       " is a folder, not a regular file"});
  add({"BankUnreadable",
       "QUILLMAR.ANS",
       Keep(),
       Ends::kFatal,
       "Permission denied",
       {},
       false,
       true});
  add({"BankEmpty", "QUILLMAR.ANS", Put("QUILLMAR.ANS", ""), Ends::kFatal, "holds 0 questions"});
  // One byte of the count: the count is 60, and no record is there.
  add({"BankCutInsideTheCount", "QUILLMAR.ANS", Put("QUILLMAR.ANS", "\x3C"), Ends::kPlays, "",
       ExpectBlankQuestion});
  for (int count : {39, 601, -1, -32768, 0}) {
    add({"BankCount" + std::string(count < 0 ? "Minus" : "") + std::to_string(std::abs(count)),
         "QUILLMAR.ANS", Put("QUILLMAR.ANS", BankWithCount(count, kBank)), Ends::kFatal,
         "holds " + std::to_string(count) + " questions"});
  }
  add({"BankOfForty", "QUILLMAR.ANS", Put("QUILLMAR.ANS", BankWithCount(40, 40)), Ends::kPlays, "",
       ExpectShuffled});
  add({"BankOfSixHundred", "QUILLMAR.ANS", Put("QUILLMAR.ANS", BankWithCount(600, 600)),
       Ends::kPlays, "", ExpectShuffled});
  add({"BankOversized", "QUILLMAR.ANS", Put("QUILLMAR.ANS", sg::BankBytes(kBank) + Junk(4 << 20)),
       Ends::kPlays, "", [](const Ran& r) { ExpectResumedAt(r, 1); }});
  // Cut at each field boundary of the first record: question lines, answers, letter.
  for (int cut : {0, 36, 72, 108, 132, 156, 180, 204}) {
    add({"BankRecordCutAt" + std::to_string(cut), "QUILLMAR.ANS",
         Put("QUILLMAR.ANS", BankWithCount(kBank, 1).substr(0, 2 + static_cast<std::size_t>(cut))),
         Ends::kPlays, "", ExpectBlankQuestion});
  }
  for (char letter : {'a', 'E', '\0', '\xFF', ' '}) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(letter));
    add({std::string("BankAnswerLetter") + hex, "QUILLMAR.ANS",
         Put("QUILLMAR.ANS",
             BankWithFirstRecord([letter](std::string& rec) { rec[204] = letter; })),
         Ends::kPlays, "",
         [letter](const Ran& r) {
           EXPECT_EQ(r.seen.question, 1);
           EXPECT_EQ(r.g.players[0].score, 0) << "no key matches a letter outside A-D";
           // The reveal names the stored letter and no answer text.
           EXPECT_EQ(r.seen.reveal.substr(19, 3), std::string(1, letter) + ". ");
           EXPECT_EQ(r.seen.reveal.substr(22, 24), std::string(24, ' '));
         },
         true});
  }
  // Every byte value in the texts of the question asked, shown cell by cell as stored.
  for (int first : {0, 52}) {
    add({"BankTextBytesFrom" + std::to_string(first), "QUILLMAR.ANS",
         Put("QUILLMAR.ANS", BankWithFirstRecord([first](std::string& rec) {
               for (int i = 0; i < 204; ++i)
                 rec[static_cast<std::size_t>(i)] = static_cast<char>(first + i);
             })),
         Ends::kPlays, "", [first](const Ran& r) {
           std::string expected;
           for (int i = 0; i < 108; ++i) expected += static_cast<char>(first + i);
           EXPECT_EQ(r.seen.lines, expected);
         }});
  }

  // ---- The stored order ----
  add({"OrderMissing", "QUILLMAR.QUE", Remove("QUILLMAR.QUE"), Ends::kInstallError});
  add({"OrderIsAFolder", "QUILLMAR.QUE", Folder("QUILLMAR.QUE"), Ends::kInstallError,
       " is a folder, not a regular file"});
  add({"OrderUnreadable",
       "QUILLMAR.QUE",
       Keep(),
       Ends::kFatal,
       "Permission denied",
       {},
       false,
       true});
  add({"OrderEmpty", "QUILLMAR.QUE", Put("QUILLMAR.QUE", ""), Ends::kPlays, "", ExpectShuffled});
  add({"OrderCutInsideAnEntry", "QUILLMAR.QUE",
       Put("QUILLMAR.QUE", testing_support::IdentityOrder(kBank).substr(0, 4 * kBank - 2)),
       Ends::kPlays, "", ExpectShuffled});
  add({"OrderCutAtAnEntry", "QUILLMAR.QUE",
       Put("QUILLMAR.QUE", testing_support::IdentityOrder(kBank).substr(0, 4 * 30)), Ends::kPlays,
       "", ExpectShuffled});
  const struct {
    const char* name;
    int position;
    float value;
  } entries[] = {
      {"Duplicate", 2, 1.0f},
      {"Zero", 7, 0.0f},
      {"NaN", 3, std::numeric_limits<float>::quiet_NaN()},
      {"Minus1", 1, -1.0f},
      {"BeyondTheBank", 60, 61.0f},
      {"Fraction", 5, 2.5f},
      {"Infinity", 4, std::numeric_limits<float>::infinity()},
      {"Huge", 9, 1e30f},
      {"MinusZero", 1, -0.0f},
      {"Tiny", 1, std::numeric_limits<float>::denorm_min()},
  };
  for (const auto& e : entries) {
    add({std::string("OrderEntry") + e.name, "QUILLMAR.QUE",
         Put("QUILLMAR.QUE", OrderWith(e.position, e.value)), Ends::kPlays, "", ExpectShuffled});
  }
  const std::string long_order = testing_support::IdentityOrder(kBank) + Junk(1 << 20);
  add({"OrderOversized", "QUILLMAR.QUE", Put("QUILLMAR.QUE", long_order), Ends::kPlays, "",
       [long_order](const Ran& r) {
         ExpectResumedAt(r, 1);
         EXPECT_EQ(sg::ReadFile(r.folder / "QUILLMAR.QUE"), long_order);
       }});

  // ---- The high scores ----
  add({"ScoresMissing", "QUILLMAR.WIN", Remove("QUILLMAR.WIN"), Ends::kPlays});
  add({"ScoresIsAFolder", "QUILLMAR.WIN", Folder("QUILLMAR.WIN"), Ends::kFatal,
       "QUILLMAR.WIN: a folder, not a regular file",
       [](const Ran& r) { EXPECT_TRUE(fs::exists(r.folder / "QUILLMAR.WIN" / "inside")); }});
  add({"ScoresUnreadable",
       "QUILLMAR.WIN",
       Keep(),
       Ends::kFatal,
       "Permission denied",
       {},
       false,
       true});
  add({"ScoresEmpty", "QUILLMAR.WIN", Put("QUILLMAR.WIN", ""), Ends::kPlays});

  // ---- Links planted in a shared folder, FIFOs and devices ----
  const auto kind = [](std::string_view file) -> std::string {
    if (file == "QUILLMAR.SCR") return "PlayingField";
    if (file == "QUILLMAR.OPN") return "Title";
    if (file == "QUILLMAR.ANS") return "Bank";
    if (file == "QUILLMAR.QUE") return "Order";
    if (file == "QUILLMAR.CFG") return "Cursor";
    return "Scores";
  };
  // Reads may follow a link (an installation may link the supplied files); no write does.
  for (const char* file : {"QUILLMAR.CFG", "QUILLMAR.QUE", "QUILLMAR.WIN"}) {
    const std::string name = kind(file);
    const bool shuffle = std::string(file) == "QUILLMAR.QUE";  // else the order is not written
    add({name + "IsALinkOutOfTheFolder", file, Link(file, shuffle), Ends::kFatal,
         std::string(file) + ": a symbolic link, not a regular file", [file](const Ran& r) {
           const std::string before = std::string(file) == "QUILLMAR.CFG" ? sg::CursorBytes(1)
                                      : std::string(file) == "QUILLMAR.QUE"
                                          ? testing_support::IdentityOrder(kBank)
                                          : sg::OldHighScores();
           ExpectOutsideUnchanged(r, before);
           EXPECT_TRUE(fs::is_symlink(r.folder / file)) << "the link itself stays";
         }});
  }
  // A hard link: the cursor and the order, rewritten in place, are refused; the table, replaced
  // by a new file, leaves the linked file as it was.
  for (const char* file : {"QUILLMAR.CFG", "QUILLMAR.QUE"}) {
    const bool shuffle = std::string(file) == "QUILLMAR.QUE";
    add({kind(file) + "IsAHardLinkOutOfTheFolder", file, HardLink(file, shuffle), Ends::kFatal,
         std::string(file) + ": a file with more than one link", [file](const Ran& r) {
           ExpectOutsideUnchanged(r, std::string(file) == "QUILLMAR.CFG"
                                         ? sg::CursorBytes(1)
                                         : testing_support::IdentityOrder(kBank));
         }});
  }
  add({"ScoresIsAHardLinkOutOfTheFolder", "QUILLMAR.WIN", HardLink("QUILLMAR.WIN"), Ends::kPlays,
       "", [](const Ran& r) {
         ExpectOutsideUnchanged(r, sg::OldHighScores());
         EXPECT_NE(sg::ReadFile(r.folder / "QUILLMAR.WIN"), sg::OldHighScores());
         EXPECT_EQ(fs::hard_link_count(r.folder / "QUILLMAR.WIN"), 1u);
       }});
  add({"TemporaryNameIsALinkOutOfTheFolder", "QUILLMAR.WIN", Link("QUILLMAR.WIN.tmp"), Ends::kPlays,
       "", [](const Ran& r) {
         ExpectOutsideUnchanged(r, kPrecious);
         EXPECT_FALSE(fs::exists(r.folder / "QUILLMAR.WIN.tmp")) << "the stale name is removed";
       }});
  for (const char* file : {"QUILLMAR.SCR", "QUILLMAR.OPN"}) {
    add({kind(file) + "IsAFifo", file, Fifo(file), Ends::kFatal,
         "File not found (a FIFO, not a regular file)"});
    add({kind(file) + "IsADevice", file, Device(file), Ends::kFatal,
         "File not found (a device, not a regular file)"});
  }
  // The files whose absence shows the installation error are not found when they are no files.
  for (const char* file : {"QUILLMAR.ANS", "QUILLMAR.QUE", "QUILLMAR.CFG"}) {
    add({kind(file) + "IsAFifo", file, Fifo(file), Ends::kInstallError,
         " is a FIFO, not a regular file"});
    add({kind(file) + "IsADevice", file, Device(file), Ends::kInstallError,
         " is a device, not a regular file"});
  }
  add({"ScoresIsAFifo", "QUILLMAR.WIN", Fifo("QUILLMAR.WIN"), Ends::kFatal,
       "QUILLMAR.WIN: a FIFO, not a regular file"});
  add({"ScoresIsADevice", "QUILLMAR.WIN", Device("QUILLMAR.WIN"), Ends::kFatal,
       "QUILLMAR.WIN: a symbolic link, not a regular file"});
  add({"ScoresNameLineBeyondTheReadLimit", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", std::string(100000, 'N') + "\r\n 900 \r\n"), Ends::kPlays});
  const std::string long_name(1000, 'L');
  add({"ScoresNameOfAThousandCharacters", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", long_name + "\r\n 3000 \r\n"), Ends::kPlays, "",
       [long_name](const Ran& r) {
         EXPECT_EQ(r.seen.high_score_row, std::string(15, 'L') + " 3,000")
             << "shown cut before the score column";
         EXPECT_EQ(sg::ReadFile(r.folder / "QUILLMAR.WIN").substr(0, 1002), long_name + "\r\n")
             << "kept whole in the file";
       }});
  add({"ScoresNotNumbers", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN",
           "ANN\r\nabc\r\nBOB\r\n 12x \r\nCY\r\n 99999 \r\nDEE\r\n-40000\r\nEVE\r\n\r\n"),
       Ends::kPlays});
  add({"ScoresOddNumbers", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", "A\r\n+5\r\nB\r\n--5\r\nC\r\n1e3\r\nD\r\n0x10\r\nE\r\n 32767 \r\n"),
       Ends::kPlays});
  add({"ScoresLineFeedsOnly", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", "ANN\n 900 \nBOB\n 800 \nCY\n 700 \nDEE\n 600 \nEVE\n 500 \n"),
       Ends::kPlays});
  add({"ScoresCarriageReturnsOnly", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", "ANN\r 900 \rBOB\r 800 \rCY\r 700 \rDEE\r 600 \rEVE\r 500 \r"),
       Ends::kPlays});
  add({"ScoresThreeLines", "QUILLMAR.WIN", Put("QUILLMAR.WIN", "ANN\r\n 900 \r\nBOB\r\n"),
       Ends::kPlays});
  add({"ScoresWithNulAndEndOfText", "QUILLMAR.WIN",
       Put("QUILLMAR.WIN", "A\0N\r\n 900 \r\nB\r\n 8\0 \r\nC\x1A\r\n 700 \r\n"s), Ends::kPlays});
  add({"ScoresOversized", "QUILLMAR.WIN", Put("QUILLMAR.WIN", sg::OldHighScores() + Junk(10 << 20)),
       Ends::kPlays});
  return cases;
}

// Runs as user and group `id` while alive (the game folder is theirs), when the test runs as root,
// who may read any file.
class RunAs {
 public:
  RunAs(const fs::path& folder, uid_t id) {
    if (geteuid() != 0) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (lchown(entry.path().c_str(), id, id) != 0) return;
    }
    if (chown(folder.c_str(), id, id) != 0 || setegid(id) != 0) return;
    if (seteuid(id) != 0) {
      setegid(0);
      return;
    }
    switched_ = true;
  }
  ~RunAs() {
    if (switched_) {
      seteuid(0);
      setegid(0);
    }
  }
  RunAs(const RunAs&) = delete;
  RunAs& operator=(const RunAs&) = delete;
  bool ok() const { return switched_ || geteuid() != 0; }

 private:
  bool switched_ = false;
};

class BadFile : public ::testing::TestWithParam<Damage> {};

TEST_P(BadFile, TheRunGoesOnOrEndsAsItShould) {
  const Damage& c = GetParam();
  testing_support::TempFolder folder;
  sg::SetUpFolder(folder.path(), kBank);
  c.damage(folder.path());
  auto snapshot = [&](const char* name) {
    std::error_code ec;
    const fs::path p = folder / name;
    return fs::is_regular_file(p, ec) ? std::optional(sg::ReadFile(p)) : std::nullopt;
  };
  const auto bank_before = snapshot("QUILLMAR.ANS");
  const auto cursor_before = snapshot("QUILLMAR.CFG");
  const auto order_before = snapshot("QUILLMAR.QUE");
  const auto scores_before = snapshot("QUILLMAR.WIN");

  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(11);
  sg::Player player;
  sg::AddStart(player);
  sg::AddTurn(player, c.reveal);
  sg::AddEnd(player);
  Seen seen;
  player.Watch([&](const hosts::HeadlessPc& p) {
    seen.shuffled |= sg::RowHas(p, 25, "Shuffling questions");
    if (seen.question < 0 && sg::AtFreshBar(p)) {
      seen.question = sg::QuestionOnScreen(p);
      for (int row = 14; row <= 16; ++row) seen.lines += Cells(p, row, 20, 36);
    }
    if (sg::RowHas(p, 7, "The correct answer is:")) seen.reveal = Cells(p, 8, 1, 80);
    if (sg::RowHas(p, 1, "High Scores to date.")) seen.high_score_row = Cells(p, 2, 30, 21);
  });
  player.Attach(pc);

  sg::Outcome o;
  {
    std::optional<RunAs> as_nobody;
    if (c.unreadable) {
      as_nobody.emplace(folder.path(), 65534);
      if (!as_nobody->ok()) GTEST_SKIP() << "cannot run as another user";
      ASSERT_EQ(chmod((folder / c.file).c_str(), 0), 0);
    }
    o = sg::Run(g, "");
  }
  ASSERT_FALSE(o.stalled) << "waited for a key at step \"" << player.pending() << "\":\n"
                          << *o.stalled;
  ASSERT_TRUE(o.end.has_value());
  const std::string& report = o.end->report;
  const Ran ran{folder.path(), g, o, seen};

  switch (c.ends) {
    case Ends::kPlays: {
      EXPECT_EQ(o.end->status, 0) << report;
      EXPECT_EQ(report, "");
      EXPECT_TRUE(player.done()) << "stopped before: " << player.pending();
      EXPECT_TRUE(seen.question >= 0) << "a question was asked";
      EXPECT_EQ(snapshot("QUILLMAR.ANS"), bank_before) << "the bank is only read";
      // The table written is the stored one (as far as it could be read) merged with the game.
      std::string stored = scores_before.value_or("").substr(0, kHighScoreReadLimit);
      const data::HighScoreTable expected = data::MergeHighScores(
          data::ParseHighScores(stored), {data::ScoreEntry{"JO", g.players[0].score}});
      EXPECT_EQ(snapshot("QUILLMAR.WIN"), data::FormatHighScores(expected));
      break;
    }
    case Ends::kInstallError:
      EXPECT_EQ(o.end->status, 0);
      // What stands there instead of the file is said to be what it is.
      EXPECT_NE(report.find("not been properly installed: " + c.file +
                            (c.words.empty() ? " is missing" : c.words)),
                std::string::npos)
          << report;
      EXPECT_EQ(Cells(pc, 2, 19, 41), "QUILLMAR has not been properly installed.");
      break;
    case Ends::kFatal:
      EXPECT_EQ(o.end->status, pc::kFileErrorStatus) << report;
      EXPECT_NE(report.find(c.words), std::string::npos) << report;
      EXPECT_NE(report.find((folder / c.file).string()), std::string::npos)
          << "names the file: " << report;
      break;
  }
  if (c.ends != Ends::kPlays) {
    // A run that stops for a file writes nothing, except the cursor saved just before the high
    // scores fail.
    EXPECT_EQ(snapshot("QUILLMAR.ANS"), bank_before);
    EXPECT_EQ(snapshot("QUILLMAR.QUE"), order_before);
    EXPECT_EQ(snapshot("QUILLMAR.WIN"), scores_before);
    if (c.file != "QUILLMAR.WIN") {
      EXPECT_EQ(snapshot("QUILLMAR.CFG"), cursor_before);
    }
    EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
  }
  if (c.check) c.check(ran);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, BadFile, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// The bank rebuilt with fewer questions between two turns, as a player adding and removing
// questions while a game runs would: the next turn asks a question the new bank holds, and the
// order is made anew for it.
TEST(BankChangedWhileTheGameRuns, TheNextTurnAsksARealQuestionOfTheNewBank) {
  testing_support::TempFolder folder;
  sg::SetUpFolder(folder.path(), kBank);
  // The order 60, 59, ...: the second turn would ask question 59, which a bank of 41 lacks.
  std::string reversed;
  for (int n = kBank; n >= 1; --n) reversed += sg::FloatBytes(static_cast<float>(n));
  sg::WriteFile(folder / "QUILLMAR.QUE", reversed);
  constexpr int kSmaller = 41;

  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(3);
  sg::Player player;
  sg::AddStart(player);
  sg::AddTurn(player);
  player.On("rebuild the bank, then start the spinner", sg::AtTurnPrompt,
            [&](const hosts::HeadlessPc&) {
              sg::WriteFile(folder / "QUILLMAR.ANS", sg::BankBytes(kSmaller));
              return std::vector<pc::Key>{sg::kSpace};
            });
  std::vector<int> asked;
  std::vector<std::string> answers;
  player.OnKey("stop the spinner", sg::AtSpinner, sg::kSpace)
      .On("answer the second question", sg::AtFreshBar, [&](const hosts::HeadlessPc& p) {
        asked.push_back(sg::QuestionOnScreen(p));
        answers.push_back(p.Row(7));
        return std::vector<pc::Key>{sg::AnswerKey(p)};
      });
  sg::AddEnd(player);
  player.Attach(pc);
  const sg::Outcome o = sg::Run(g, "");
  ASSERT_FALSE(o.stalled) << player.pending() << "\n" << *o.stalled;
  EXPECT_EQ(o.end->status, 0) << o.end->report;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_GE(asked[0], 1);
  EXPECT_LE(asked[0], kSmaller) << "a question of the new bank";
  EXPECT_NE(answers[0].find("Answer " + std::to_string(asked[0]) + "A"), std::string::npos)
      << answers[0];
  EXPECT_EQ(g.order.count, kSmaller);
  // The order on disk is a whole order of the new bank, and the cursor follows it.
  data::QuestionOrder q;
  q.count = kSmaller;
  const std::string order = sg::ReadFile(folder / "QUILLMAR.QUE");
  data::DecodeOrder(std::span(reinterpret_cast<const std::uint8_t*>(order.data()), order.size()),
                    q);
  EXPECT_TRUE(data::IsPermutation(q));
}

// The same bank written again (a second start after an upgrade copies it anew): only its date and
// identity change, so the game goes on in the order it has, and nothing on disk is reshuffled.
TEST(BankChangedWhileTheGameRuns, TheSameBytesDatedAnewKeepTheOrder) {
  testing_support::TempFolder folder;
  sg::SetUpFolder(folder.path(), kBank);
  std::string reversed;
  for (int n = kBank; n >= 1; --n) reversed += sg::FloatBytes(static_cast<float>(n));
  sg::WriteFile(folder / "QUILLMAR.QUE", reversed);
  const std::string bank = sg::ReadFile(folder / "QUILLMAR.ANS");

  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(3);
  sg::Player player;
  sg::AddStart(player);
  sg::AddTurn(player);
  player.On("copy the bank anew, then start the spinner", sg::AtTurnPrompt,
            [&](const hosts::HeadlessPc&) {
              std::filesystem::remove(folder / "QUILLMAR.ANS");
              sg::WriteFile(folder / "QUILLMAR.ANS", bank);
              return std::vector<pc::Key>{sg::kSpace};
            });
  std::vector<int> asked;
  player.OnKey("stop the spinner", sg::AtSpinner, sg::kSpace)
      .On("answer the second question", sg::AtFreshBar, [&](const hosts::HeadlessPc& p) {
        asked.push_back(sg::QuestionOnScreen(p));
        return std::vector<pc::Key>{sg::AnswerKey(p)};
      });
  sg::AddEnd(player);
  player.Attach(pc);
  const sg::Outcome o = sg::Run(g, "");
  ASSERT_FALSE(o.stalled) << player.pending() << "\n" << *o.stalled;
  EXPECT_EQ(o.end->status, 0) << o.end->report;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kBank - 1) << "the next question of the order the game had";
  EXPECT_EQ(sg::ReadFile(folder / "QUILLMAR.QUE"), reversed) << "no new order written";
}

}  // namespace
