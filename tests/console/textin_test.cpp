// The line editor, key by key: each case types a script into a field and checks the text handed
// back, how the field was left, where the cursor stopped and what the field's cells show.
#include "console/textin.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/cp437.h"

namespace {

using pc::Key;
using pc::Scan;

constexpr int kRow = 3;
constexpr int kColumn = 32;
constexpr int kAttribute = 112;

const Key kEnter = pc::CharKey(13);
const Key kEsc = pc::CharKey(27);
const Key kBackspace = pc::CharKey(8);
const Key kTab = pc::CharKey(9);
const Key kShiftTab = pc::ExtendedKey(Scan::kTab);
const Key kHome = pc::ExtendedKey(Scan::kHome);
const Key kEnd = pc::ExtendedKey(Scan::kEnd);
const Key kLeft = pc::ExtendedKey(Scan::kLeft);
const Key kRight = pc::ExtendedKey(Scan::kRight);
const Key kUp = pc::ExtendedKey(Scan::kUp);
const Key kDown = pc::ExtendedKey(Scan::kDown);
const Key kIns = pc::ExtendedKey(Scan::kIns);
const Key kDel = pc::ExtendedKey(Scan::kDel);
const Key kCtrlLeft = pc::ExtendedKey(Scan::kCtrlLeft);
const Key kCtrlRight = pc::ExtendedKey(Scan::kCtrlRight);
const Key kCtrlEnd = pc::ExtendedKey(Scan::kCtrlEnd);
const Key kAltC = pc::AltKey('c');
const Key kAltR = pc::AltKey('r');

// A key script written as a mix of typed text and single keys.
struct Part {
  Part(const char* typed) {
    for (const char* c = typed; *c; ++c) keys.push_back(pc::CharKey(static_cast<std::uint8_t>(*c)));
  }
  Part(Key key) : keys{key} {}
  std::vector<Key> keys;
};

std::vector<Key> Script(std::initializer_list<Part> parts) {
  std::vector<Key> out;
  for (const Part& p : parts) out.insert(out.end(), p.keys.begin(), p.keys.end());
  return out;
}

struct EditResult {
  std::string text;
  std::int16_t exit_code = -1;
  int column = 0;  // of the cursor after the edit
};

class LineEditorTest : public ::testing::Test {
 protected:
  LineEditorTest() { con.ClearScreen(); }  // blanks in light grey on black

  EditResult Edit(std::string text, const std::vector<Key>& keys, int max_length = 8,
                  bool digits_only = false, bool capitals = false) {
    for (const Key& k : keys) pc.Queue(k);
    con.MoveCursor(kRow, kColumn);
    EditResult r;
    console::EditLine(con, text, static_cast<std::int16_t>(max_length), digits_only, capitals,
                      r.exit_code, kAttribute, 3, [this] { ++toggles; });
    r.text = text;
    r.column = con.CursorColumn();
    return r;
  }
  // The field's cells as they stand on the screen.
  std::string Field(int width = 8) const {
    std::string bytes;
    for (int c = kColumn; c < kColumn + width; ++c) bytes += static_cast<char>(pc.CharAt(kRow, c));
    return bytes;
  }

  hosts::HeadlessPc pc;
  console::Console con{pc.machine()};
  int toggles = 0;
};

struct KeyCase {
  const char* name;
  std::string initial;
  std::vector<Key> keys;
  std::string text;  // handed back
  std::int16_t exit_code;
  int column;         // where the cursor stopped
  std::string field;  // the field's eight cells afterwards
  int max_length = 8;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kBlanks(8, ' ');

const KeyCase kKeyCases[] = {
    {"TypingOverBlanksKeepsTheBlanksNotTypedOver", kBlanks, Script({"BOB", kEnter}), "BOB     ",
     console::kEditAccepted, 35, "BOB     "},
    {"TheEighthLetterFinishesTheEdit", kBlanks, Script({"ABCDEFGH"}), "ABCDEFGH",
     console::kEditAccepted, 40, "ABCDEFGH"},
    {"EndOnAFullFieldFinishesAtOnce", kBlanks, Script({kEnd}), kBlanks, console::kEditAccepted, 40,
     kBlanks},
    {"EndGoesJustPastTheText", "AB", Script({kEnd, "C", kEnter}), "ABC", console::kEditAccepted, 35,
     "ABC     "},
    {"HomeGoesToTheFirstCell", "ABC", Script({kEnd, kHome, "Z", kEnter}), "ZBC",
     console::kEditAccepted, 33, "ZBC     "},
    {"InsertPushesTheTextRight", "ABCDEF", Script({kHome, kIns, "X", kEnter}), "XABCDEF",
     console::kEditAccepted, 33, "XABCDEF "},
    {"InsertFillingTheFieldFinishes", "ABCDEF", Script({kHome, kIns, "XY"}), "XYABCDEF",
     console::kEditAccepted, 34, "XYABCDEF"},
    {"InsAgainGoesBackToOverwrite", "ABCD", Script({kHome, kIns, kIns, "X", kEnter}), "XBCD",
     console::kEditAccepted, 33, "XBCD    "},
    {"InsOnAFullFieldStaysOverwrite", "ABCDEFGH", Script({kHome, kIns, "X", kEnter}), "XBCDEFGH",
     console::kEditAccepted, 33, "XBCDEFGH"},
    {"InsertEndsWhenTheCursorLeavesTheText", "AB",
     Script({kHome, kIns, kEnd, "C", kHome, "Z", kEnter}), "ZBC", console::kEditAccepted, 33,
     "ZBC     "},
    {"CtrlEndInTheFirstCellEmptiesTheText", "AB", Script({kCtrlEnd, "X", kEnter}), "X",
     console::kEditAccepted, 33, "X       "},
    {"CtrlEndInTheMiddleKeepsWhatIsBefore", "ABCDEF", Script({kRight, kRight, kCtrlEnd, kEnter}),
     "AB", console::kEditAccepted, 34, "AB      "},
    {"CtrlEndPastTheTextDoesNothing", "AB", Script({kEnd, kCtrlEnd, kEnter}), "AB",
     console::kEditAccepted, 34, "AB      "},
    {"DelClosesTheGap", "ABC", Script({kRight, kDel, kEnter}), "AC", console::kEditAccepted, 33,
     "AC      "},
    {"BackspaceDeletesTheCharacterBefore", "ABC", Script({kRight, kDel, kBackspace, kEnter}), "C",
     console::kEditAccepted, 32, "C       "},
    {"DelPastTheTextDoesNothing", "AB", Script({kEnd, kDel, kEnter}), "AB", console::kEditAccepted,
     34, "AB      "},
    {"BackspaceInTheFirstCellDoesNothing", "AB", Script({kBackspace, kEnter}), "AB",
     console::kEditAccepted, 32, "AB      "},
    {"LeftMovesBackOneCell", "AB", Script({kEnd, kLeft, "Z", kEnter}), "AZ", console::kEditAccepted,
     34, "AZ      "},
    {"LeftInTheFirstCellGoesBack", "AB", Script({kLeft}), "AB", console::kEditBack, 32, "AB      "},
    {"UpGoesBack", "AB", Script({kRight, kUp}), "AB", console::kEditBack, 33, "AB      "},
    {"ShiftTabGoesBack", "AB", Script({kShiftTab}), "AB", console::kEditBack, 32, "AB      "},
    {"TabAccepts", "AB", Script({"X", kTab}), "XB", console::kEditAccepted, 33, "XB      "},
    {"DownAccepts", "AB", Script({kDown}), "AB", console::kEditAccepted, 32, "AB      "},
    {"RightPastTheLastCellAccepts", "ABC", Script({kRight, kRight, kRight}), "ABC",
     console::kEditAccepted, 35, "ABC     ", 3},
    {"CellsSkippedWithRightBecomeBlanksOfTheText", "", Script({kRight, kRight, "X", kEnter}), "  X",
     console::kEditAccepted, 35, "  X     "},
    {"EscCancelsButHandsBackTheTypedText", kBlanks, Script({"JO", kEsc}), "JO      ",
     console::kEditCancelled, 34, "JO      "},
    {"CtrlRightJumpsToTheNextWord", "AB  CD", Script({kCtrlRight, "X", kEnter}), "AB  XD",
     console::kEditAccepted, 37, "AB  XD  "},
    {"CtrlRightInTheLastWordDoesNothing", "AB  CD", Script({kCtrlRight, kCtrlRight, "X", kEnter}),
     "AB  XD", console::kEditAccepted, 37, "AB  XD  "},
    {"CtrlLeftFromAWordStartGoesToThePreviousWord", "AB  CD",
     Script({kCtrlRight, kCtrlLeft, "X", kEnter}), "XB  CD", console::kEditAccepted, 33,
     "XB  CD  "},
    {"CtrlLeftInsideAWordGoesToItsStart", "AB  CD",
     Script({kCtrlRight, kRight, kCtrlLeft, "X", kEnter}), "AB  XD", console::kEditAccepted, 37,
     "AB  XD  "},
    {"CtrlLeftInTheFirstCellDoesNothing", "AB", Script({kCtrlLeft, "X", kEnter}), "XB",
     console::kEditAccepted, 33, "XB      "},
    {"AltCBlanksTheFieldAndStartsOver", "ABC", Script({kRight, kRight, kAltC, kEnter}), "",
     console::kEditAccepted, 32, kBlanks},
    {"AltCThenTypingStartsAtTheFirstCell", "ABC", Script({kEnd, kAltC, "Z", kEnter}), "Z",
     console::kEditAccepted, 33, "Z       "},
    {"AltRBringsBackTheCallersText", "ABC", Script({"XYZW", kAltR, kEnter}), "ABC",
     console::kEditAccepted, 32, "ABC     "},
    {"AltRAfterAltC", "ABC", Script({kAltC, "Q", kAltR, kEnter}), "ABC", console::kEditAccepted, 32,
     "ABC     "},
    {"AltRLeavesInsertMode", "ABC", Script({kIns, kAltR, "Z", kEnter}), "ZBC",
     console::kEditAccepted, 33, "ZBC     "},
    {"UnknownKeysAndControlCharactersAreIgnored", "AB",
     Script({pc::ExtendedKey(Scan::kF3), pc::ExtendedKey(Scan::kPgUp), pc::CharKey(1),
             pc::CharKey(31), kEnter}),
     "AB", console::kEditAccepted, 32, "AB      "},
    {"CodePage437LettersAreTyped", "", Script({"\x82\x94", kEnter}), "\x82\x94",
     console::kEditAccepted, 34, "\x82\x94      "},
};

class EditorKeys : public LineEditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, TextExitCodeCursorAndField) {
  const KeyCase& c = GetParam();
  const EditResult r = Edit(c.initial, c.keys, c.max_length);
  EXPECT_EQ(r.text, c.text);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.column, c.column);
  EXPECT_EQ(con.CursorRow(), kRow);
  EXPECT_EQ(Field(), c.field);
  EXPECT_EQ(pc.QueuedKeys(), 0u) << "every key of the script is read";
  EXPECT_FALSE(pc.machine().video.cursor.visible);
}

INSTANTIATE_TEST_SUITE_P(, EditorKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineEditorTest, FieldIsDrawnInTheAttributeAndLeavesTheRestAlone) {
  pc.machine().video.Char(kRow, kColumn + 8) = '|';
  Edit("AB", Script({"C", kDel, kEnter}));
  for (int c = kColumn; c < kColumn + 8; ++c) EXPECT_EQ(pc.AttrAt(kRow, c), kAttribute) << c;
  EXPECT_EQ(pc.CharAt(kRow, kColumn + 8), '|');
  EXPECT_EQ(pc.AttrAt(kRow, kColumn - 1), 7);
}

TEST_F(LineEditorTest, TextLongerThanTheFieldReturnsAtOnceWithoutDrawing) {
  pc.Queue("X");
  con.MoveCursor(kRow, kColumn);
  std::string text = "ABCDEFGHI";
  std::int16_t exit_code = 7;
  console::EditLine(con, text, 8, false, false, exit_code, kAttribute, 3, {});
  EXPECT_EQ(text, "ABCDEFGHI");
  EXPECT_EQ(exit_code, console::kEditAccepted);
  EXPECT_EQ(con.CursorColumn(), kColumn);
  for (int c = kColumn; c < kColumn + 8; ++c) EXPECT_EQ(pc.AttrAt(kRow, c), 7) << c;
  EXPECT_EQ(pc.QueuedKeys(), 1u) << "no key was read";
}

TEST_F(LineEditorTest, DigitsOnlyRefusesOtherCharactersWithTheErrorBeep) {
  const EditResult r = Edit("", Script({"1", "a", "2", kEnter}), 8, true);
  EXPECT_EQ(r.text, "12");
  EXPECT_EQ(r.column, 34);
  EXPECT_EQ(Field(), "12      ");

  // The refused key plays exactly what the error beep's music string plays.
  hosts::HeadlessPc reference;
  console::Console(reference.machine()).PlayMusic("L16O3EC");
  ASSERT_EQ(pc.Tones().size(), reference.Tones().size());
  ASSERT_EQ(pc.Tones().size(), 2u);
  for (std::size_t i = 0; i < pc.Tones().size(); ++i) {
    EXPECT_EQ(pc.Tones()[i].divisor, reference.Tones()[i].divisor) << i;
    EXPECT_NEAR(pc.Tones()[i].duration_ms, reference.Tones()[i].duration_ms, 0.001) << i;
  }
  EXPECT_GT(pc.Tones()[0].frequency, pc.Tones()[1].frequency) << "E above C";
}

TEST_F(LineEditorTest, CapitalsTurnsLowerCaseLettersOnly) {
  const EditResult r = Edit("", Script({"qz1-\x82", kEnter}), 8, false, true);
  EXPECT_EQ(r.text, "QZ1-\x82");
  EXPECT_TRUE(pc.Tones().empty());
}

// The cursor shape before each key is read, and after the edit.
TEST_F(LineEditorTest, CursorShapeShowsTheMode) {
  std::vector<std::pair<int, int>> shapes;
  pc.OnWait([&shapes](hosts::HeadlessPc& p) {
    const pc::Cursor& c = p.machine().video.cursor;
    EXPECT_TRUE(c.visible);
    shapes.emplace_back(c.start_line, c.end_line);
  });
  Edit("ABC", Script({kIns, kIns, kIns, kEnd, kEnter}));
  const std::vector<std::pair<int, int>> expected = {{6, 7}, {0, 7}, {6, 7}, {0, 7}, {6, 7}};
  EXPECT_EQ(shapes, expected);
  EXPECT_EQ(pc.machine().video.cursor.start_line, 6);
  EXPECT_EQ(pc.machine().video.cursor.end_line, 7);
}

// After Ctrl+End at the first cell there is no text for insert mode to push aside.
TEST_F(LineEditorTest, InsNeedsACharacterUnderTheCursor) {
  std::vector<std::pair<int, int>> shapes;
  pc.OnWait([&shapes](hosts::HeadlessPc& p) {
    const pc::Cursor& c = p.machine().video.cursor;
    shapes.emplace_back(c.start_line, c.end_line);
  });
  const EditResult r = Edit("AB", Script({kCtrlEnd, kIns, kEnter}));
  EXPECT_EQ(r.text, "");
  const std::vector<std::pair<int, int>> expected = {{6, 7}, {6, 7}, {6, 7}};
  EXPECT_EQ(shapes, expected);
}

TEST_F(LineEditorTest, MonochromeAdapterHasItsOwnCursorShapes) {
  pc.SetMonochrome(true);
  std::vector<std::pair<int, int>> shapes;
  pc.OnWait([&shapes](hosts::HeadlessPc& p) {
    const pc::Cursor& c = p.machine().video.cursor;
    shapes.emplace_back(c.start_line, c.end_line);
  });
  Edit("ABC", Script({kIns, "X"}), 4);  // the insert fills the field and finishes
  const std::vector<std::pair<int, int>> expected = {{12, 13}, {0, 13}};
  EXPECT_EQ(shapes, expected);
  EXPECT_EQ(pc.machine().video.cursor.start_line, 12);
  EXPECT_EQ(pc.machine().video.cursor.end_line, 13);
}

TEST_F(LineEditorTest, F2TogglesTheSoundAndPutsTheCursorBack) {
  int calls = 0;
  pc.Queue("A");
  pc.QueueF(2);
  pc.Queue("B");
  pc.Queue(kEnter);
  con.MoveCursor(kRow, kColumn);
  std::string text;
  std::int16_t exit_code = -1;
  console::EditLine(con, text, 8, false, false, exit_code, kAttribute, 3, [&] {
    ++calls;
    con.MoveCursor(25, 71);  // the sound field is written elsewhere on the screen
    con.PrintText("Sound OFF");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(Field(), "AB      ");
}

TEST_F(LineEditorTest, F1ShowsTheCallersHelpPageAndComesBackToTheSameCell) {
  bool help_seen = false;
  pc.OnWait([&help_seen](hosts::HeadlessPc& p) {
    if (p.Row(1).find("Player name help") != std::string::npos) help_seen = true;
  });
  const EditResult r = Edit(kBlanks, Script({"AB", pc::ExtendedKey(Scan::kF1), "x", "C", kEnter}));
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(r.text, "ABC     ");
  EXPECT_EQ(r.column, 35);
  EXPECT_EQ(Field(), "ABC     ");
  EXPECT_FALSE(pc.ScreenContains("Player name help")) << "the page is gone again";
}

// Keys that arrive while the editor waits: it sleeps until each one instead of polling in a loop.
TEST_F(LineEditorTest, WaitsForKeysWithoutSpinning) {
  pc.PressAt(50, pc::CharKey('A'));
  pc.PressAt(90, pc::CharKey(13));
  int waits = 0;
  pc.OnWait([&waits](hosts::HeadlessPc&) {
    if (++waits > 100) throw std::runtime_error("the editor is polling in a loop");
  });
  const EditResult r = Edit("", {});
  EXPECT_EQ(r.text, "A");
  EXPECT_EQ(pc.Tick(), 90);
  EXPECT_LT(waits, 10);
}

TEST_F(LineEditorTest, KeysTypedAheadAreAllReadInOrder) {
  for (char c : std::string("SAM"))
    pc.machine().keyboard.Press(pc::CharKey(static_cast<std::uint8_t>(c)));
  pc.machine().keyboard.Press(kEnter);
  const EditResult r = Edit("", {});
  EXPECT_EQ(r.text, "SAM");
}

}  // namespace
