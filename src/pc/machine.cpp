#include "pc/machine.h"

#include <algorithm>

namespace pc {

void Machine::Wait(Nanos deadline, bool wake_on_key) {
  ++waits_;
  in_wait_ = true;
  key_in_wait_ = false;
  wait_from_ = now_;
  wait_to_ = std::max(deadline, now_);
  if (observer != nullptr && wake_on_key) {
    const bool timed = deadline != kForever;
    if (!timed || prompt != last_key_wait_) observer->KeyWait(waits_, prompt, timed);
    last_key_wait_ = prompt;
  }
  host.Wait(*this, deadline, wake_on_key);
  in_wait_ = false;
  if (key_in_wait_ && wake_on_key) {
    now_ = last_key_at_;
  } else if (wake_on_key && keyboard.HasKey()) {
    // A key was waiting already: the wait only looked.
  } else if (host.Now() >= wait_to_) {
    now_ = wait_to_;
  } else {
    // The host came back early with nothing to show for it (no key, deadline not reached): the
    // program sees the host's time, and a record keeps it.
    now_ = std::clamp(host.Now(), wait_from_, wait_to_);
    if (observer != nullptr) observer->ClockSet(waits_, now_);
  }
}

void Machine::KeyEntered(const Key& key, bool caps_lock) {
  // A key stands at the host's time of its arrival, within the span of the wait it came in (a
  // late look past the deadline counts at the deadline). One that a host brought in outside any
  // wait is there when the next wait begins.
  Nanos at = now_;
  std::uint64_t wait = waits_ + 1;
  if (in_wait_) {
    at = std::clamp(host.Now(), wait_from_, wait_to_);
    wait = waits_;
    key_in_wait_ = true;
    last_key_at_ = at;
  }
  if (observer != nullptr) observer->KeyEntered(wait, at, key, caps_lock);
}

std::uint64_t Machine::TimeOfDay() {
  const std::uint64_t value = host.TimeOfDay();
  if (observer != nullptr) observer->TimeOfDay(waits_, value);
  return value;
}

std::uint8_t Machine::PeekByte(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
  switch (linear) {
    case 0x417: return keyboard.caps_lock ? 0x40 : 0x00;
    case 0x44C: return 0x00;  // page size 4096 bytes, low byte
    case 0x44D: return 0x10;
    case 0x463: return video.adapter.crtc_port_low;
    case 0x464: return 0x03;
    case 0x46C: return static_cast<std::uint8_t>(Ticks());
    default: break;
  }
  const std::uint32_t base = video.adapter.IsMonochromeController() ? 0xB0000 : 0xB8000;
  if (linear >= base && linear < base + kScreenBytes) return video.page0[linear - base];
  return 0;
}

}  // namespace pc
