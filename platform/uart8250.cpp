#include "platform/uart8250.h"

namespace platform {

using namespace uart;

Uart8250::Uart8250() = default;

uint16_t Uart8250::Divisor() const {
  return static_cast<uint16_t>(divisor_high_ << 8 | divisor_low_);
}

LineSettings Uart8250::Settings() const {
  LineSettings s;
  const uint16_t divisor = Divisor();
  // The initial divisor 0x000C gives 115200 / 12 = 9600; zero gives speed 0, which Write does not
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

uint8_t Uart8250::PendingInterrupt() const {
  if ((ier_ & kIerLineStatus) && lsr_errors_) return kIirLineStatus;
  if ((ier_ & kIerReceived) && !hold_.empty()) return kIirReceived;
  if ((ier_ & kIerTransmitEmpty) && thr_empty_pending_) return kIirTransmitEmpty;
  if ((ier_ & kIerModemStatus) && msr_deltas_) return kIirModemStatus;
  return kIirNone;
}

bool Uart8250::InterruptLine() const {
  return (mcr_ & kMcrOut2) && PendingInterrupt() != kIirNone;
}

uint8_t Uart8250::Read(uint8_t offset, UartEffects& effects) {
  const bool dlab = lcr_ & kLcrDlab;
  switch (offset & 7) {
    case kData:
      if (dlab) return divisor_low_;
      if (!hold_.empty()) {
        const bool was_full = hold_.size() >= kReceiveHold;
        rbr_ = hold_.front();
        hold_.pop_front();
        effects.receive_room_freed = was_full;
      }
      return rbr_;
    case kInterruptEnable:
      return dlab ? divisor_high_ : ier_;
    case kInterruptId: {
      const uint8_t id = PendingInterrupt();
      if (id == kIirTransmitEmpty) thr_empty_pending_ = false;
      return fifo_on_ ? static_cast<uint8_t>(id | kIirFifoOn) : id;
    }
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus: {
      const uint8_t lsr = static_cast<uint8_t>((hold_.empty() ? 0 : kLsrDataReady) | lsr_errors_ |
                                               kLsrThrEmpty | kLsrIdle);
      lsr_errors_ = 0;
      return lsr;
    }
    case kModemStatus: {
      const uint8_t msr = static_cast<uint8_t>(msr_status_ | msr_deltas_);
      msr_deltas_ = 0;
      return msr;
    }
    default:
      return scratch_;
  }
}

void Uart8250::Write(uint8_t offset, uint8_t value, UartEffects& effects) {
  const bool dlab = lcr_ & kLcrDlab;
  switch (offset & 7) {
    case kData:
      if (dlab) {
        divisor_low_ = value;
      } else {
        // The byte leaves at once, so the holding register is empty again.
        effects.transmit = value;
        thr_empty_pending_ = true;
      }
      break;
    case kInterruptEnable:
      if (dlab) {
        divisor_high_ = value;
      } else {
        // Enabling the transmit-empty interrupt while the transmitter is idle
        // raises it at once; the driver starts sending this way.
        ier_ = value & 0x0F;
        if (ier_ & kIerTransmitEmpty) thr_empty_pending_ = true;
      }
      break;
    case kInterruptId:
      fifo_on_ = value & kFcrEnable;
      break;
    case kLineControl:
      lcr_ = value;
      if (!(lcr_ & kLcrDlab)) {
        const LineSettings now = Settings();
        if (now.speed != 0 && (!told_ || !(*told_ == now))) {
          told_ = now;
          effects.line = now;
        }
      }
      break;
    case kModemControl:
      mcr_ = value & 0x1F;
      effects.modem_control = true;
      effects.dtr = mcr_ & kMcrDtr;
      effects.rts = mcr_ & kMcrRts;
      break;
    case kScratch:
      scratch_ = value;
      break;
    default:  // the line status and modem status registers take no writes here
      break;
  }
}

void Uart8250::Receive(uint8_t byte) {
  if (hold_.size() >= kReceiveHold) {
    // The new byte is lost and the held ones stay.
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
  // Only the falling edge latches; a ring's start shows in kMsrRi alone.
  if ((changed & kMsrRi) && !(now & kMsrRi)) msr_deltas_ |= kMsrRingEnded;
  if (changed & kMsrDcd) msr_deltas_ |= kMsrDeltaDcd;
  msr_status_ = now;
}

}  // namespace platform
