#include "pc/machine.h"

namespace pc {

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
