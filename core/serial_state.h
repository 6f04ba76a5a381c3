// The serial driver's state: one instance per board, shared between the
// driver's main-line code and its interrupt handler. The main code writes only
// the receive tail and the transmit head, the handler only the receive head
// and the transmit tail; each index is one atomic store. A side reads its own
// index relaxed (nobody else moves it), stores it with release (the bytes it
// wrote or finished reading go with it) and reads the other side's with
// acquire, so a byte costs no fence. The counts are changed on both sides in
// indivisible steps but order nothing (the indexes do), so those are relaxed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

struct SerialRing {
  std::vector<uint8_t> buffer;
  uint16_t last = 0;  // size - 1
  std::atomic<uint16_t> head{0};
  std::atomic<uint16_t> tail{0};
  std::atomic<int16_t> count{0};
};

struct SerialDriver {
  // Port, as taken from the port table.
  uint8_t port = 1;
  uint16_t base = 0x3F8;
  uint8_t irq = 4;
  uint8_t vector = 0x0C;

  SerialRing receive;
  SerialRing transmit;
  int16_t low_mark = 0;
  int16_t high_mark = 0;
  int16_t nine_tenths_mark = 0;

  std::atomic<bool> open{false};
  std::atomic<bool> receive_open{false};
  std::atomic<bool> xoff_pending{false};
  std::atomic<bool> xoff_sent{false};
  std::atomic<bool> transmit_held{false};
  std::atomic<bool> receive_full{false};
  // RTS lowered to ask the modem to pause (the hardware side of input flow
  // control, used when the CTS or DSR switch is on).
  std::atomic<bool> pause_requested{false};

  // What ComOpen saved, put back by ComClose.
  uint8_t saved_line_control = 0;
  uint8_t saved_modem_control = 0;
  uint8_t saved_interrupt_enable = 0;
  uint8_t saved_divisor_low = 0;
  uint8_t saved_divisor_high = 0;
  uint8_t saved_pic_mask = 0;
  platform::InterruptVector saved_vector{};

  uint16_t current_speed = 0;
  // Milliseconds per busy-wait unit: waits go through the clock's Delay.
  uint32_t busy_wait_unit = 1;
  uint16_t send_timeout = 500;

  // The flow-control switches, toggled by the sysop and the file base; on
  // when the low bit is 1.
  std::atomic<uint8_t> CtsSwitch{1};
  std::atomic<uint8_t> DsrSwitch{1};
  std::atomic<uint8_t> XonXoffSwitch{1};
};
