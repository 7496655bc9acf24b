#include "hosts/common/blink_clock.h"

namespace hosts {
namespace {

constexpr pc::Nanos kSecond = 1'000'000'000;

// The display frame running at time `t` (t >= 0), without overflowing for any time.
std::int64_t FrameAt(pc::Nanos t) {
  return t / kSecond * kVgaFramesPerSecond + t % kSecond * kVgaFramesPerSecond / kSecond;
}

// When frame `frame` starts: the first nanosecond whose FrameAt is `frame`.
pc::Nanos FrameStart(std::int64_t frame) {
  const std::int64_t seconds = frame / kVgaFramesPerSecond;
  const std::int64_t rest = frame % kVgaFramesPerSecond;
  return seconds * kSecond + (rest * kSecond + kVgaFramesPerSecond - 1) / kVgaFramesPerSecond;
}

}  // namespace

BlinkPhase BlinkAt(pc::Nanos t) {
  const std::int64_t frame = FrameAt(t < 0 ? 0 : t);
  return {(frame / kTextBlinkFrames) % 2 == 0, (frame / kCursorBlinkFrames) % 2 == 0};
}

pc::Nanos NextBlinkChange(pc::Nanos t, bool cursor, bool text) {
  if (!cursor && !text) return pc::kForever;
  const std::int64_t step = cursor ? kCursorBlinkFrames : kTextBlinkFrames;
  const std::int64_t frame = FrameAt(t < 0 ? 0 : t);
  return FrameStart((frame / step + 1) * step);
}

}  // namespace hosts
