// The VGA's blinking on the PC's clock: the display shows 70 pictures a second, the cursor changes
// phase every 8 of them and blinking text every 16 (about 114 ms and 229 ms a phase). A host asks
// which phase is showing now and when the next change comes, so that it wakes only for that.
#pragma once

#include "pc/clock.h"

namespace hosts {

struct BlinkPhase {
  bool text_shown = true;    // characters with the blink attribute are drawn
  bool cursor_shown = true;  // the cursor is drawn
  bool operator==(const BlinkPhase&) const = default;
};

inline constexpr int kVgaFramesPerSecond = 70;
inline constexpr int kCursorBlinkFrames = 8;
inline constexpr int kTextBlinkFrames = 16;

// A whole period (both phases) of blinking text and of the cursor, for a host that animates them
// itself (the page).
inline constexpr double kTextBlinkPeriodMs = 2.0 * kTextBlinkFrames * 1000 / kVgaFramesPerSecond;
inline constexpr double kCursorBlinkPeriodMs =
    2.0 * kCursorBlinkFrames * 1000 / kVgaFramesPerSecond;

BlinkPhase BlinkAt(pc::Nanos t);

// The first time after `t` at which the phase of the cursor (`cursor`) or of blinking text
// (`text`) changes; pc::kForever when neither is asked for.
pc::Nanos NextBlinkChange(pc::Nanos t, bool cursor, bool text);

}  // namespace hosts
