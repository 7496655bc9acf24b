// The spinner: a light runs down the column of point values at column 68 until a key stops it,
// then slows down over nine more slots. Each spin starts afresh at the top slot.
#include "game/spinner.h"

#include <array>
#include <string>

#include "game/sound_cues.h"

namespace game {
namespace {

struct Slot {
  const char* text;  // four cells, right-aligned
  std::int16_t value;
};

// Cheap values fill most of the column; the one 1000 sits in the middle.
constexpr std::array<Slot, 18> kSlots = {{{" 100", 100},
                                          {" 250", 250},
                                          {" 100", 100},
                                          {" 500", 500},
                                          {" 100", 100},
                                          {" 750", 750},
                                          {" 250", 250},
                                          {" 100", 100},
                                          {"1000", 1000},
                                          {" 100", 100},
                                          {" 500", 500},
                                          {" 100", 100},
                                          {" 250", 250},
                                          {" 100", 100},
                                          {" 750", 750},
                                          {" 100", 100},
                                          {" 500", 500},
                                          {" 250", 250}}};

constexpr int kSlotCount = static_cast<int>(kSlots.size());
constexpr int kColumn = 68;
constexpr int kLit = 112;  // black on light grey
constexpr int kUnlit = 7;  // light grey on black
constexpr int kSlowSteps = 9;

const Slot& SlotAt(int slot) {
  return kSlots[static_cast<std::size_t>(slot - 1)];
}

void DrawSlot(console::Console& con, int slot, int attribute) {
  con.PrintAt(SlotAt(slot).text, slot + 3, kColumn, attribute);
}

int Following(int slot) {
  return slot == kSlotCount ? 1 : slot + 1;
}

}  // namespace

SpinOutcome Spin(GameState& g) {
  console::Console& con = g.con;
  con.MoveCursor(3, 20);
  con.SetColour(15, 0);
  con.PrintText("Hit any key to stop spinner.");

  // `next` is the slot the coming step lights; `previous` the one it puts out again.
  int next = 1;
  int previous = kSlotCount;
  const console::PromptScope prompt(con, pc::Prompt::kSpinner);
  for (;;) {
    DrawSlot(con, next, kLit);
    DrawSlot(con, previous, kUnlit);
    con.PauseTicks(1);
    SpinTick(g);
    next = Following(next);
    previous = Following(previous);
    const std::string key = con.PollKey();
    if (key.empty()) continue;
    if (key == "\x1b") return SpinOutcome::kEscape;
    break;  // any other key, function and cursor keys included, stops the light
  }

  con.PrintAt(std::string(39, ' '), 3, 19, 0);
  for (int slot = 1; slot <= kSlotCount; ++slot) DrawSlot(con, slot, kUnlit);
  for (int t = 1; t <= kSlowSteps; ++t) {
    SpinTick(g);
    DrawSlot(con, next, kLit);
    DrawSlot(con, previous, kUnlit);
    con.PauseTicks(t);
    next = Following(next);
    previous = Following(previous);
  }
  // The light stays on the slot the last slow step lit, which is now `previous`.
  g.spun_value = SlotAt(previous).value;
  return SpinOutcome::kStopped;
}

}  // namespace game
