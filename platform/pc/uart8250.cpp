/*
 * Keeps bytes and modem status from the line device until the inline register reads collect them,
 * and decodes line control and divisor into the settings Write reports.
 */
#include "platform/pc/uart8250.h"

namespace platform {

using namespace uart;

Uart8250::Uart8250() = default;

uint16_t Uart8250::Divisor() const {
  return static_cast<uint16_t>(divisor_high_ << 8 | divisor_low_);
}

LineSettings Uart8250::Settings() const {
  LineSettings s;
  const uint16_t divisor = Divisor();
  // Divisor 12 gives 115200 / 12 = 9600; a zero divisor gives speed 0, which Write does not
  // report.
  s.speed = divisor == 0 ? 0 : kDivisorBase / divisor;
  s.data_bits = static_cast<uint8_t>(5 + (lcr_ & 0x03));
  s.stop_bits = (lcr_ & kLcrTwoStop) ? 2 : 1;
  if (!(lcr_ & kLcrParity)) {
    s.parity = 'N';
  } else if (lcr_ & kLcrStick) {
    s.parity = (lcr_ & kLcrEven) ? 'S' : 'M';
  } else {
    s.parity = (lcr_ & kLcrEven) ? 'E' : 'O';
  }
  return s;
}

void Uart8250::Receive(uint8_t byte) {
  if (hold_.size() >= kReceiveHold) {
    // The new byte is lost, the held ones stay, and the flag lasts until line status is read.
    lsr_errors_ |= kLsrOverrun;
    return;
  }
  hold_.push_back(byte);
}

size_t Uart8250::ReceiveRoom() const {
  return hold_.size() >= kReceiveHold ? 0 : kReceiveHold - hold_.size();
}

void Uart8250::SetModemStatus(ModemStatus status) {
  const uint8_t now = static_cast<uint8_t>((status.cts ? kMsrCts : 0) | (status.dsr ? kMsrDsr : 0) |
                                           (status.ri ? kMsrRi : 0) | (status.dcd ? kMsrDcd : 0));
  const uint8_t changed = now ^ msr_status_;
  if (changed & kMsrCts) msr_deltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) msr_deltas_ |= kMsrDeltaDsr;
  // Ring sets its delta only on ending; deltas accumulate until modem status is read.
  if ((changed & kMsrRi) && !(now & kMsrRi)) msr_deltas_ |= kMsrRingEnded;
  if (changed & kMsrDcd) msr_deltas_ |= kMsrDeltaDcd;
  msr_status_ = now;
}

}  // namespace platform
