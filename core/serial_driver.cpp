// The serial driver: rings filled and emptied by ComInterrupt, which the
// machine runs as an interrupt (on its interrupt thread, or on the board's
// thread right after the port access that raised it); everything else is the
// board's main code. Between the two only the atomics of SerialDriver are
// shared.
//
// Busy-wait unit: the waits (a full transmit ring, a timed read) are the
// clock's WaitUntil in steps of one millisecond, the unit, testing the rings
// before each step; on the real clock they sleep until a handler or the line
// can have changed them. The unit is not calibrated against the BIOS tick
// count, since under the virtual clock the ticks move only inside Delay, so a
// calibration loop that spins until the tick changes would never end.
//
// Input flow control, hardware side: when the high-water mark is reached and
// the CTS or DSR switch is on, RTS is lowered (DTR would hang the modem up);
// the resume rule raises it again. An XOFF still held back by CTS or DSR when
// the ring has drained to the low-water mark is dropped: it would stop a
// caller that nothing would release, since the XON is owed only for an XOFF
// that went out.
//
// Output flow control: the caller's XOFF holds the output only while the
// caller is there. The modem-status interrupt that reports the carrier gone
// releases it, so a caller who stops the output and hangs up cannot leave
// every byte the board still sends waiting out its time-out (half a second
// each) before the call can end.
#include "core/serial_driver.h"

#include <algorithm>
#include <array>

#include "core/board.h"
#include "platform/ascii.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

namespace {

using ascii::kXoff;
using ascii::kXon;

using namespace platform::uart;
using platform::pic::kMasterCommand;
using platform::pic::kMasterMask;
using platform::pic::kSlaveCommand;
using platform::pic::kSlaveMask;
constexpr uint8_t kEnableAll = 0x0F;
constexpr uint8_t kDtrRtsOut2 = kMcrDtr | kMcrRts | kMcrOut2;
constexpr uint8_t kEndOfInterrupt = platform::Pic8259::kEndOfInterrupt;

struct PortEntry {
  uint16_t base;
  uint8_t irq;
  uint8_t vector;
};
constexpr std::array<PortEntry, 2> kPortTable{{{0x3F8, 4, 0x0C}, {0x2F8, 3, 0x0B}}};

struct SpeedEntry {
  uint16_t speed;
  uint8_t code;
};
constexpr std::array<SpeedEntry, 8> kSpeedTable{{{110, 0x00},
                                                 {150, 0x20},
                                                 {300, 0x40},
                                                 {600, 0x60},
                                                 {1200, 0x80},
                                                 {2400, 0xA0},
                                                 {4800, 0xC0},
                                                 {9600, 0xE0}}};

constexpr int16_t kDefaultReceiveSize = 4096;
constexpr int16_t kDefaultTransmitSize = 1132;
constexpr uint16_t kSendTimeoutUnits = 500;
constexpr int kReadUnitsPerSecond = 1024;

platform::Machine& Hw(Board& board) {
  return board.platform.machine;
}

uint16_t Reg(const SerialDriver& s, uint16_t offset) {
  return static_cast<uint16_t>(s.base + offset);
}

bool On(const std::atomic<uint8_t>& flag) {
  return (flag.load() & 1) != 0;
}

uint16_t NextIndex(const SerialRing& ring, uint16_t index) {
  return index >= ring.last ? 0 : static_cast<uint16_t>(index + 1);
}

uint16_t MaskPort(const SerialDriver& s) {
  return s.irq < 8 ? kMasterMask : kSlaveMask;
}

uint8_t IrqBit(const SerialDriver& s) {
  return static_cast<uint8_t>(1u << (s.irq & 7));
}

void SendEndOfInterrupt(Board& board) {
  if (board.serial.irq >= 8) Hw(board).Out(kSlaveCommand, kEndOfInterrupt);
  Hw(board).Out(kMasterCommand, kEndOfInterrupt);
}

void EnableTransmitEmpty(Board& board) {
  const uint16_t ier = Reg(board.serial, kInterruptEnable);
  const uint8_t value = Hw(board).In(ier);
  if (!(value & kIerTransmitEmpty)) Hw(board).Out(ier, value | kIerTransmitEmpty);
}

void DisableTransmitEmpty(Board& board) {
  const uint16_t ier = Reg(board.serial, kInterruptEnable);
  Hw(board).Out(ier, Hw(board).In(ier) & ~kIerTransmitEmpty);
}

void SetModemControlBits(Board& board, uint8_t bits, bool on) {
  const uint16_t mcr = Reg(board.serial, kModemControl);
  const uint8_t value = Hw(board).In(mcr);
  Hw(board).Out(mcr, on ? value | bits : value & ~bits);
}

// Output is held while a switched-on modem line is down.
bool HeldByModem(Board& board) {
  const SerialDriver& s = board.serial;
  const uint8_t msr = Hw(board).In(Reg(s, kModemStatus));
  return (On(s.DsrSwitch) && !(msr & kMsrDsr)) || (On(s.CtsSwitch) && !(msr & kMsrCts));
}

void ReceivedData(Board& board) {
  SerialDriver& s = board.serial;
  EnableTransmitEmpty(board);
  const uint8_t byte = Hw(board).In(Reg(s, kData));
  if (On(s.XonXoffSwitch)) {
    if (byte == kXon) {
      s.transmit_held = false;
      EnableTransmitEmpty(board);
      return;
    }
    if (byte == kXoff) {
      s.transmit_held = true;
      return;
    }
  }
  SerialRing& ring = s.receive;
  if (!s.receive_full) {
    const uint16_t head = ring.head.load(std::memory_order_relaxed);
    const uint16_t next = NextIndex(ring, head);
    if (next == ring.tail.load(std::memory_order_acquire)) {
      s.receive_full = true;
    } else {
      ring.buffer[head] = byte;
      ring.head.store(next, std::memory_order_release);
      ring.count.fetch_add(1, std::memory_order_relaxed);
    }
  }
  const int16_t count = ring.count.load(std::memory_order_relaxed);
  if (count >= s.high_mark) {
    const bool was_open = s.receive_open.load();
    if (!s.xoff_sent || count == s.nine_tenths_mark) {
      s.xoff_pending = true;
      EnableTransmitEmpty(board);
      s.receive_open = false;
    }
    if (was_open && (On(s.CtsSwitch) || On(s.DsrSwitch)) && !s.pause_requested) {
      s.pause_requested = true;
      SetModemControlBits(board, kMcrRts, false);
    }
  }
}

void TransmitEmpty(Board& board) {
  SerialDriver& s = board.serial;
  if (s.xoff_pending) {
    if (HeldByModem(board)) {
      DisableTransmitEmpty(board);
    } else {
      Hw(board).Out(Reg(s, kData), kXoff);
      s.xoff_pending = false;
      s.xoff_sent = true;
    }
    return;
  }
  SerialRing& ring = s.transmit;
  const uint16_t tail = ring.tail.load(std::memory_order_relaxed);
  if (tail == ring.head.load(std::memory_order_acquire) || s.transmit_held || HeldByModem(board)) {
    DisableTransmitEmpty(board);
    return;
  }
  Hw(board).Out(Reg(s, kData), ring.buffer[tail]);
  ring.count.fetch_sub(1, std::memory_order_relaxed);
  ring.tail.store(NextIndex(ring, tail), std::memory_order_release);
}

// The handler at the port's vector; drains every pending cause.
void ComInterrupt(void* context) {
  Board& board = *static_cast<Board*>(context);
  const SerialDriver& s = board.serial;
  Hw(board).EnableInterrupts();
  for (;;) {
    const uint8_t id = Hw(board).In(Reg(s, kInterruptId));
    if (id & kIirNone) break;
    switch (id & 0x06) {
      case kIirReceived:
        ReceivedData(board);
        break;
      case kIirTransmitEmpty:
        TransmitEmpty(board);
        break;
      case kIirLineStatus:
        Hw(board).In(Reg(s, kLineStatus));
        break;
      default:
        // A caller who is gone cannot send the XON that would release its
        // XOFF: without a carrier the output goes on.
        if (!(Hw(board).In(Reg(s, kModemStatus)) & kMsrDcd)) board.serial.transmit_held = false;
        EnableTransmitEmpty(board);
        break;
    }
  }
  SendEndOfInterrupt(board);
}

// The caller may send again once the ring is back at the low-water mark.
void ResumeRule(Board& board) {
  SerialDriver& s = board.serial;
  s.receive_full = false;
  if (s.receive_open || s.receive.count.load() > s.low_mark) return;
  // RTS is raised with interrupts still off: a handler between reading and
  // writing the modem control register could lower it for a new pause that
  // the write would then undo.
  Hw(board).DisableInterrupts();
  s.xoff_pending = false;
  const bool owe_xon = s.xoff_sent.exchange(false);
  if (s.pause_requested.exchange(false) && s.open) SetModemControlBits(board, kMcrRts, true);
  s.receive_open = true;
  Hw(board).EnableInterrupts();
  if (owe_xon) ComSendByte(board, kXon);
}

// The free places in a ring: it holds one byte less than its size, so that
// a full ring and an empty one differ.
uint16_t TransmitRoom(const SerialRing& ring) {
  const int size = ring.last + 1;
  const int used = (ring.head.load(std::memory_order_relaxed) -
                    ring.tail.load(std::memory_order_acquire) + size) %
                   size;
  return static_cast<uint16_t>(size - 1 - used);
}

// Copies as many bytes as the transmit ring has room for behind its head, then
// moves the head past them in one store; the handler sees all or none.
size_t QueueBytes(SerialRing& ring, std::span<const uint8_t> bytes) {
  const size_t n = std::min<size_t>(TransmitRoom(ring), bytes.size());
  if (n == 0) return 0;
  const size_t size = static_cast<size_t>(ring.last) + 1;
  const size_t head = ring.head.load(std::memory_order_relaxed);
  const size_t first = std::min(n, size - head);
  std::copy_n(bytes.begin(), first, ring.buffer.begin() + static_cast<std::ptrdiff_t>(head));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), n - first, ring.buffer.begin());
  ring.head.store(static_cast<uint16_t>((head + n) % size), std::memory_order_release);
  ring.count.fetch_add(static_cast<int16_t>(n), std::memory_order_relaxed);
  return n;
}

void ResetRing(SerialRing& ring, size_t size) {
  ring.buffer.assign(size, 0);
  ring.last = static_cast<uint16_t>(size == 0 ? 0 : size - 1);
  ring.head = 0;
  ring.tail = 0;
  ring.count = 0;
}

}  // namespace

void ComInit(Board& board, int16_t receive_size, int16_t transmit_size, int16_t high_mark,
             int16_t nine_tenths_mark, int16_t low_mark) {
  SerialDriver& s = board.serial;
  // Re-initialising under a live handler would pull the rings from under it.
  if (s.open) ComClose(board, false);
  s.open = false;
  s.receive_open = false;
  s.xoff_pending = false;
  s.xoff_sent = false;
  s.transmit_held = false;
  s.receive_full = false;
  s.pause_requested = false;
  s.send_timeout = kSendTimeoutUnits;

  const int16_t rsize = receive_size > 0 ? receive_size : kDefaultReceiveSize;
  const int16_t tsize = transmit_size > 0 ? transmit_size : kDefaultTransmitSize;
  const int16_t last = static_cast<int16_t>(rsize - 1);
  s.low_mark = low_mark > 0 ? low_mark : static_cast<int16_t>(last / 4);
  s.high_mark = high_mark > 0 ? high_mark : static_cast<int16_t>(last / 4 * 3);
  s.nine_tenths_mark =
      nine_tenths_mark > 0 ? nine_tenths_mark : static_cast<int16_t>(last / 10 * 9);

  ResetRing(s.receive, static_cast<size_t>(rsize));
  ResetRing(s.transmit, static_cast<size_t>(tsize));

  const PortEntry& entry = kPortTable[SerialPortNumber(s.port) - 1];
  s.base = entry.base;
  s.irq = entry.irq;
  s.vector = entry.vector;
  s.busy_wait_unit = 1;
}

bool ComOpen(Board& board, int port, uint16_t speed, char parity, int data_bits, int stop_bits) {
  SerialDriver& s = board.serial;
  platform::Machine& hw = Hw(board);
  if (s.open) ComClose(board, false);

  const auto number = static_cast<uint8_t>(SerialPortNumber(port));
  const PortEntry& entry = kPortTable[number - 1];

  // Presence test: an 8250 reads 0 in bits 3-7 of its identification
  // register; no UART (or a 16550 with its FIFO on) does not.
  if (hw.In(static_cast<uint16_t>(entry.base + kInterruptId)) & 0xF8) return false;

  s.port = number;
  s.base = entry.base;
  s.irq = entry.irq;
  s.vector = entry.vector;

  hw.DisableInterrupts();
  s.saved_pic_mask = hw.In(MaskPort(s));
  hw.Out(MaskPort(s), s.saved_pic_mask | IrqBit(s));
  s.saved_line_control = hw.In(Reg(s, kLineControl));
  s.saved_modem_control = hw.In(Reg(s, kModemControl));
  s.saved_interrupt_enable = hw.In(Reg(s, kInterruptEnable));
  hw.Out(Reg(s, kLineControl), kLcrDlab);
  s.saved_divisor_low = hw.In(Reg(s, kData));
  s.saved_divisor_high = hw.In(Reg(s, kInterruptEnable));
  s.saved_vector = hw.GetVector(s.vector);
  hw.SetVector(s.vector, {&ComInterrupt, &board});
  hw.EnableInterrupts();

  ComSetLine(board, port, speed, parity, data_bits, stop_bits);
  s.open = true;
  return true;
}

void ComSetLine(Board& board, int port, uint16_t speed, char parity, int data_bits, int stop_bits) {
  SerialDriver& s = board.serial;
  platform::Machine& hw = Hw(board);

  hw.DisableInterrupts();
  if (speed < kSpeedTable.front().speed) speed = kSpeedTable.front().speed;
  if (speed > kSpeedTable.back().speed) speed = kSpeedTable.back().speed;
  s.current_speed = speed;

  uint8_t parameter = kSpeedTable.back().code;
  for (size_t i = 0; i + 1 < kSpeedTable.size(); ++i) {
    if (kSpeedTable[i].speed == speed) parameter = kSpeedTable[i].code;
  }
  const char letter = (parity >= 'a' && parity <= 'z') ? static_cast<char>(parity - 32) : parity;
  if (letter == 'E') parameter |= 0x18;
  if (letter == 'O') parameter |= 0x08;
  const int length = (data_bits - 5 >= 0 && data_bits - 5 <= 3) ? data_bits - 5 : 3;
  parameter = static_cast<uint8_t>(parameter | length);
  const uint8_t stop = stop_bits == 2 ? 0x04 : 0x00;
  parameter |= stop;

  hw.BiosSerialInit(static_cast<uint8_t>(SerialPortNumber(port) - 1), parameter);

  // Mark and space parity, which the BIOS does not offer.
  if (letter == 'M' || letter == 'S') {
    hw.Out(Reg(s, kLineControl), kLcrDlab);
    hw.Out(Reg(s, kLineControl),
           static_cast<uint8_t>(stop + length + (letter == 'M' ? 0x28 : 0x38)));
  }
  hw.EnableInterrupts();
  s.receive_open = true;

  hw.DisableInterrupts();
  hw.Out(Reg(s, kLineControl), hw.In(Reg(s, kLineControl)) & 0x7F);
  hw.In(Reg(s, kLineStatus));
  hw.In(Reg(s, kData));
  hw.Out(MaskPort(s), hw.In(MaskPort(s)) & ~IrqBit(s));
  hw.Out(Reg(s, kModemControl), hw.In(Reg(s, kModemControl)) | kDtrRtsOut2);
  hw.Out(Reg(s, kInterruptEnable), kEnableAll);
  SendEndOfInterrupt(board);
  hw.EnableInterrupts();
}

void ComClose(Board& board, bool drop_dtr) {
  SerialDriver& s = board.serial;
  platform::Machine& hw = Hw(board);
  if (!s.open) return;
  hw.DisableInterrupts();
  hw.Out(MaskPort(s), s.saved_pic_mask);
  hw.Out(Reg(s, kLineControl), kLcrDlab);
  hw.Out(Reg(s, kData), s.saved_divisor_low);
  hw.Out(Reg(s, kInterruptEnable), s.saved_divisor_high);
  hw.Out(Reg(s, kLineControl), s.saved_line_control & 0x7F);
  hw.Out(Reg(s, kInterruptEnable), s.saved_interrupt_enable);
  hw.Out(Reg(s, kLineControl), s.saved_line_control);
  hw.Out(Reg(s, kModemControl),
         drop_dtr ? s.saved_modem_control & ~kMcrDtr : s.saved_modem_control | kMcrDtr);
  hw.SetVector(s.vector, s.saved_vector);
  hw.EnableInterrupts();
  s.open = false;
  s.xoff_sent = false;
  s.receive_open = false;
}

void ComShutdown(Board& board) {
  SerialDriver& s = board.serial;
  ComClose(board, false);
  ResetRing(s.receive, 0);
  ResetRing(s.transmit, 0);
  s.receive.buffer.shrink_to_fit();
  s.transmit.buffer.shrink_to_fit();
}

void ComSendByte(Board& board, uint8_t byte) {
  ComSendBytes(board, std::span<const uint8_t>(&byte, 1));
}

void ComSendBytes(Board& board, std::span<const uint8_t> bytes) {
  SerialDriver& s = board.serial;
  SerialRing& ring = s.transmit;
  // After ComShutdown there is no ring to queue into.
  if (ring.buffer.empty()) return;
  while (!bytes.empty()) {
    bytes = bytes.subspan(QueueBytes(ring, bytes));
    if (bytes.empty()) break;
    // The ring is full: the transmitter runs while the next byte waits for
    // room, and a byte that finds none in time is dropped.
    if (s.open) EnableTransmitEmpty(board);
    board.platform.clock.WaitUntil(s.send_timeout * s.busy_wait_unit, s.busy_wait_unit,
                                   [&] { return TransmitRoom(ring) > 0 || board.Ending; });
    if (TransmitRoom(ring) == 0) bytes = bytes.subspan(1);
  }
  if (s.open) EnableTransmitEmpty(board);
}

uint16_t ComTransmitRoom(Board& board) {
  const SerialRing& ring = board.serial.transmit;
  return ring.buffer.empty() ? 0 : TransmitRoom(ring);
}

bool ComByteReady(Board& board) {
  const SerialRing& ring = board.serial.receive;
  return ring.head.load(std::memory_order_acquire) != ring.tail.load(std::memory_order_relaxed);
}

bool ComReadByte(Board& board, uint8_t& byte) {
  SerialRing& ring = board.serial.receive;
  byte = 0;
  if (ring.buffer.empty() || !ComByteReady(board)) return false;
  const uint16_t tail = ring.tail.load(std::memory_order_relaxed);
  byte = ring.buffer[tail];
  ring.tail.store(NextIndex(ring, tail), std::memory_order_release);
  ring.count.fetch_sub(1, std::memory_order_relaxed);
  ResumeRule(board);
  return true;
}

bool ComPeekByte(Board& board, size_t ahead, uint8_t& byte) {
  const SerialRing& ring = board.serial.receive;
  byte = 0;
  if (ring.buffer.empty()) return false;
  const size_t size = static_cast<size_t>(ring.last) + 1;
  const size_t tail = ring.tail.load(std::memory_order_relaxed);
  const size_t head = ring.head.load(std::memory_order_acquire);
  if ((head + size - tail) % size <= ahead) return false;
  byte = ring.buffer[(tail + ahead) % size];
  return true;
}

uint16_t ComReadTimed(Board& board, int seconds) {
  const uint32_t units = static_cast<uint32_t>(std::max(seconds, 0)) * kReadUnitsPerSecond;
  const uint32_t unit = board.serial.busy_wait_unit;
  board.platform.clock.WaitUntil(units * unit, unit,
                                 [&board] { return ComByteReady(board) || board.Ending; });
  uint8_t byte = 0;
  return ComReadByte(board, byte) ? byte : 256;
}

void ComFlushInput(Board& board) {
  const uint16_t speed = board.serial.current_speed;
  uint32_t pause = speed == 0 ? 0 : 10000u / speed;
  if (pause == 0) pause = 3;
  uint8_t byte = 0;
  do {
    board.platform.clock.Delay(pause);
  } while (ComReadByte(board, byte) && !board.Ending);
}

void ComFlushOutput(Board& board) {
  SerialRing& ring = board.serial.transmit;
  Hw(board).DisableInterrupts();
  ring.head.store(ring.tail.load());
  ring.count = 0;
  Hw(board).EnableInterrupts();
}

bool ComRinging(Board& board) {
  return (Hw(board).In(Reg(board.serial, kModemStatus)) & kMsrRi) != 0;
}
