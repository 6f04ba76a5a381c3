// The register model of an 8250 UART (the 16450 and 16550 without their FIFO
// behave the same for the board's driver): receive buffer and transmit
// holding register, interrupt enable, interrupt identification with its
// priorities (line status, then received data, then transmit holding register
// empty, then modem status), line control with the divisor latch behind DLAB,
// modem control with OUT2 gating the interrupt line, line status and modem
// status with its delta bits.
//
// A 16550's FIFO control register is kept only so far as its enable bit
// shows in the identification register (the board never turns it on; a
// program before it may have). The far side is a line device. The model itself never calls the
// device: register accesses report what the device must be told in UartEffects, and the machine
// tells it after letting go of its lock. The model is not thread-safe; the machine serialises every
// access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/lines/line_device.h"

namespace platform {

namespace uart {
// Register offsets from the port's base address.
inline constexpr uint8_t kData = 0;             // RBR read, THR write, divisor low with DLAB
inline constexpr uint8_t kInterruptEnable = 1;  // divisor high with DLAB
inline constexpr uint8_t kInterruptId = 2;      // FIFO control on write (16550)
inline constexpr uint8_t kLineControl = 3;
inline constexpr uint8_t kModemControl = 4;
inline constexpr uint8_t kLineStatus = 5;
inline constexpr uint8_t kModemStatus = 6;
inline constexpr uint8_t kScratch = 7;

// Interrupt enable bits.
inline constexpr uint8_t kIerReceived = 0x01;
inline constexpr uint8_t kIerTransmitEmpty = 0x02;
inline constexpr uint8_t kIerLineStatus = 0x04;
inline constexpr uint8_t kIerModemStatus = 0x08;

// Interrupt identification values.
inline constexpr uint8_t kIirNone = 0x01;
inline constexpr uint8_t kIirLineStatus = 0x06;
inline constexpr uint8_t kIirReceived = 0x04;
inline constexpr uint8_t kIirTransmitEmpty = 0x02;
inline constexpr uint8_t kIirModemStatus = 0x00;

// FIFO control: bit 0 turns a 16550's FIFO on; the identification register
// then reads with bits 6-7 set.
inline constexpr uint8_t kFcrEnable = 0x01;
inline constexpr uint8_t kIirFifoOn = 0xC0;

// Line control bits.
inline constexpr uint8_t kLcrDlab = 0x80;
inline constexpr uint8_t kLcrStick = 0x20;
inline constexpr uint8_t kLcrEven = 0x10;
inline constexpr uint8_t kLcrParity = 0x08;
inline constexpr uint8_t kLcrTwoStop = 0x04;

// Modem control bits.
inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut1 = 0x04;
inline constexpr uint8_t kMcrOut2 = 0x08;

// Line status bits.
inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrThrEmpty = 0x20;
inline constexpr uint8_t kLsrIdle = 0x40;

// Modem status bits.
inline constexpr uint8_t kMsrDeltaCts = 0x01;
inline constexpr uint8_t kMsrDeltaDsr = 0x02;
inline constexpr uint8_t kMsrRingEnded = 0x04;
inline constexpr uint8_t kMsrDeltaDcd = 0x08;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRi = 0x40;
inline constexpr uint8_t kMsrDcd = 0x80;

// The crystal's rate divided by 16: the speed at divisor 1.
inline constexpr uint32_t kDivisorBase = 115200;
}  // namespace uart

// What a register access asks the machine to tell the line device.
struct UartEffects {
  std::optional<uint8_t> transmit;
  bool modem_control = false;
  bool dtr = false;
  bool rts = false;
  std::optional<LineSettings> line;
  bool receive_room_freed = false;  // the hold was full and a byte was taken
};

class Uart8250 {
 public:
  // Bytes the UART holds for the board beyond the one in the receive buffer
  // register: the line's side of the flow, so a device is never made to drop
  // what the board has not read yet. Held bytes still reach the driver after
  // it lowers RTS, so the hold must stay below the room its ring keeps above
  // its high-water mark (a quarter of the ring): with a deeper hold a caller
  // typing at full speed overflowed the 2048-byte ring and lost keys.
  static constexpr size_t kReceiveHold = 256;

  Uart8250();

  uint8_t Read(uint8_t offset, UartEffects& effects);
  void Write(uint8_t offset, uint8_t value, UartEffects& effects);

  // The device's side.
  void Receive(uint8_t byte);
  size_t ReceiveRoom() const;
  void SetModemStatus(ModemStatus status);

  // The value the identification register would read now, without the
  // side effect of reading it.
  uint8_t PendingInterrupt() const;
  // The UART's interrupt output as it reaches the bus: an enabled cause
  // pending and OUT2 set.
  bool InterruptLine() const;
  uint8_t ModemControl() const { return mcr_; }

 private:
  uint16_t Divisor() const;
  LineSettings Settings() const;

  std::deque<uint8_t> hold_;
  uint8_t rbr_ = 0;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = 0;
  uint8_t lsr_errors_ = 0;
  uint8_t msr_status_ = 0;
  uint8_t msr_deltas_ = 0;
  uint8_t divisor_low_ = 0x0C;  // 9600 bit/s, as the BIOS leaves it at start
  uint8_t divisor_high_ = 0;
  uint8_t scratch_ = 0;
  bool thr_empty_pending_ = true;
  bool fifo_on_ = false;
  std::optional<LineSettings> told_;
};

// The register accesses are defined here so that the machine's port access
// path compiles them in: a byte sent is a handful of them.
inline uint8_t Uart8250::PendingInterrupt() const {
  using namespace uart;
  if ((ier_ & kIerLineStatus) && lsr_errors_) return kIirLineStatus;
  if ((ier_ & kIerReceived) && !hold_.empty()) return kIirReceived;
  if ((ier_ & kIerTransmitEmpty) && thr_empty_pending_) return kIirTransmitEmpty;
  if ((ier_ & kIerModemStatus) && msr_deltas_) return kIirModemStatus;
  return kIirNone;
}

inline bool Uart8250::InterruptLine() const {
  using namespace uart;
  return (mcr_ & kMcrOut2) && PendingInterrupt() != kIirNone;
}

inline uint8_t Uart8250::Read(uint8_t offset, UartEffects& effects) {
  using namespace uart;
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

inline void Uart8250::Write(uint8_t offset, uint8_t value, UartEffects& effects) {
  using namespace uart;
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

}  // namespace platform
