#include "hosts/common/frame_pacing.h"

namespace hosts {

bool FramePacing::Due(pc::Nanos now, pc::Nanos wait_start, pc::Nanos deadline) const {
  const bool brief = deadline > wait_start && deadline - wait_start < kRefreshPeriod;
  return !brief || now - last_frame_ >= kRefreshPeriod;
}

bool FramePacing::Changed(const pc::VideoMemory& video, int blink_phase) const {
  const pc::Cursor& c = video.cursor;
  return !known_ || blink_phase != blink_phase_ || c.row != cursor_.row ||
         c.column != cursor_.column || c.start_line != cursor_.start_line ||
         c.end_line != cursor_.end_line || c.visible != cursor_.visible || video.page0 != page_;
}

void FramePacing::Shown(const pc::VideoMemory& video, int blink_phase) {
  page_ = video.page0;
  cursor_ = video.cursor;
  blink_phase_ = blink_phase;
  known_ = true;
}

}  // namespace hosts
