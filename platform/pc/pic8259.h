// One 8259 interrupt controller as the board programs it: the mask register
// (bit n masks line n) and the in-service register, set when a line's
// interrupt is delivered and cleared by an end of interrupt. A line is
// delivered only while no line of the same or higher priority (lower number)
// is in service.
#pragma once

#include <cstdint>

namespace platform {

namespace pic {
// The two controllers' command and mask ports.
inline constexpr uint16_t kMasterCommand = 0x20;
inline constexpr uint16_t kMasterMask = 0x21;
inline constexpr uint16_t kSlaveCommand = 0xA0;
inline constexpr uint16_t kSlaveMask = 0xA1;
}  // namespace pic

struct Pic8259 {
  static constexpr uint8_t kEndOfInterrupt = 0x20;
  static constexpr uint8_t kEndOfInterruptFor = 0x60;  // OR the line number

  uint8_t mask = 0xFF;
  uint8_t in_service = 0;

  bool CanDeliver(int line) const {
    if (mask & (1u << line)) return false;
    const unsigned same_or_higher = (2u << line) - 1;
    return (in_service & same_or_higher) == 0;
  }

  void Deliver(int line) { in_service = static_cast<uint8_t>(in_service | (1u << line)); }

  // A write to the command port: only the end-of-interrupt commands matter.
  void Command(uint8_t value) {
    if (value == kEndOfInterrupt) {
      in_service = static_cast<uint8_t>(in_service & (in_service - 1));  // lowest set bit
    } else if ((value & 0xF8) == kEndOfInterruptFor) {
      in_service = static_cast<uint8_t>(in_service & ~(1u << (value & 7)));
    }
  }
};

}  // namespace platform
