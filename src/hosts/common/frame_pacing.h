// When a host shows a new picture of video memory: only when something that can be seen changed
// (video memory, the cursor, a blink phase), and no more often than the VGA's 70 frames a second
// during the brief waits of the score's count-up.
//
//   FramePacing pacing;
//   if (pacing.Due(now, wait_start, deadline) && pacing.Changed(machine.video, phase)) {
//     ... draw ...;  pacing.Shown(machine.video, phase);  pacing.Sent(now);
//   }
#pragma once

#include "pc/clock.h"
#include "pc/video.h"

namespace hosts {

// A VGA display shows a new picture 70 times a second.
inline constexpr pc::Nanos kRefreshPeriod = 1'000'000'000 / 70;

class FramePacing {
 public:
  // Whether a frame may go out in a wait from `wait_start` to `deadline`: a wait shorter than a
  // refresh shows the screen only once the last frame is a refresh old, and what its steps drew
  // goes out at the next longer wait or look at the keyboard.
  bool Due(pc::Nanos now, pc::Nanos wait_start, pc::Nanos deadline) const;
  // Whether video memory, the cursor or the blink phase differs from the last frame shown (always
  // after Forget). A comparison of 4000 bytes: far cheaper than drawing.
  bool Changed(const pc::VideoMemory& video, int blink_phase) const;
  void Shown(const pc::VideoMemory& video, int blink_phase);
  // A frame went out to the display at `now`.
  void Sent(pc::Nanos now) { last_frame_ = now; }
  // When a frame held back by a brief wait goes out at the earliest: a refresh after the last.
  pc::Nanos NextFrame() const { return last_frame_ + kRefreshPeriod; }
  // The picture on the display is no longer known (a resize, a redraw after another program).
  void Forget() { known_ = false; }
  // The last frame shown, while it is known.
  bool known() const { return known_; }
  const pc::ScreenImage& page() const { return page_; }
  int blink_phase() const { return blink_phase_; }

 private:
  bool known_ = false;
  pc::ScreenImage page_{};
  pc::Cursor cursor_;
  int blink_phase_ = 0;
  pc::Nanos last_frame_ = -kRefreshPeriod;
};

}  // namespace hosts
