// The PC speaker: a gate and a timer divisor (frequency = 1193182 / divisor). Every change carries
// the time it takes effect, so a music string can be queued ahead as future changes. Hosts listen:
// the audio host synthesises the wave, the headless host logs tones.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

struct SpeakerChange {
  Nanos at = 0;
  bool on = false;
  std::uint16_t divisor = 0;
  double Frequency() const { return divisor ? static_cast<double>(kPitHz) / divisor : 0.0; }
};

class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  // Changes arrive in time order; `at` may lie in the future (queued notes).
  virtual void OnSpeaker(const SpeakerChange& change) = 0;
};

class Speaker {
 public:
  void Attach(SpeakerSink* sink) { sink_ = sink; }
  // The gate and the divisor from time `at` on. A divisor of 0 counts as 65536, as on the timer.
  void Set(Nanos at, bool on, std::uint16_t divisor);
  void Off(Nanos at) { Set(at, false, divisor_); }
  bool on() const { return on_; }
  std::uint16_t divisor() const { return divisor_; }

 private:
  SpeakerSink* sink_ = nullptr;
  bool on_ = false;
  std::uint16_t divisor_ = 0;
};

}  // namespace pc
