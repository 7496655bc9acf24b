#include "pc/speaker.h"

namespace pc {

void Speaker::Set(Nanos at, bool on, std::uint16_t divisor) {
  if (on == on_ && divisor == divisor_) return;
  on_ = on;
  divisor_ = divisor;
  if (sink_) sink_->OnSpeaker({at, on, divisor});
}

}  // namespace pc
