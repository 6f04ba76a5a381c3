/*
 * Checks an emulated 8250 UART from both of its sides: register reads and writes as a driver makes
 * them, and received bytes and modem lines as a device supplies them. Register accesses go through
 * two helpers that give each call a fresh effects record, which carries what the device must be
 * told. Many reads here change state, since reading a register can take an interrupt cause, a byte
 * or a status change, so the order of the checks is part of what they test.
 */
#include "platform/pc/uart8250.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ModemStatus;
using platform::Uart8250;
using platform::UartEffects;
namespace u = platform::uart;

// Drops the effects of the read, so a test that needs them, such as the one for freed receive
// room, calls Read directly.
uint8_t ReadReg(Uart8250& uart, uint8_t offset) {
  UartEffects fx;
  return uart.Read(offset, fx);
}

UartEffects WriteReg(Uart8250& uart, uint8_t offset, uint8_t value) {
  UartEffects fx;
  uart.Write(offset, value, fx);
  return fx;
}

TEST(Uart8250, InterruptIdentificationPriorities) {
  // The causes rank line status (0x06), received data (0x04), transmit-empty (0x02), modem status
  // (0x00); 0x01 means none is pending. Rows with one enable bit cleared, such as 0x0B without bit
  // 2, show that a disabled cause gives way to the next.
  struct Case {
    const char* name;
    uint8_t enable;
    bool line_error, data, transmit_empty, modem_delta;
    uint8_t expected;
  };
  const Case cases[] = {
      {"all four", 0x0F, true, true, true, true, 0x06},
      {"data above transmit-empty and modem", 0x0F, false, true, true, true, 0x04},
      {"transmit-empty above modem", 0x0F, false, false, true, true, 0x02},
      {"modem status alone", 0x0F, false, false, false, true, 0x00},
      {"nothing pending", 0x0F, false, false, false, false, 0x01},
      {"line status not enabled", 0x0B, true, true, false, false, 0x04},
      {"received data not enabled", 0x0E, false, true, false, true, 0x00},
      {"transmit-empty not enabled", 0x0D, false, false, true, false, 0x01},
      {"modem status not enabled", 0x07, false, false, false, true, 0x01},
      {"everything pending, nothing enabled", 0x00, true, true, true, true, 0x01},
  };
  for (const Case& c : cases) {
    Uart8250 uart;
    WriteReg(uart, u::kInterruptEnable, c.enable);
    // Enabling raised the transmit-empty cause; reading it takes it.
    if (c.enable & 0x02) {
      ASSERT_EQ(ReadReg(uart, u::kInterruptId), 0x02) << c.name;
    }
    // The baseline must be quiet before the causes are raised, or a leftover transmit-empty would
    // distort the result.
    ASSERT_EQ(ReadReg(uart, u::kInterruptId), 0x01) << c.name;
    if (c.line_error) {
      // One byte more than the UART holds: an overrun.
      for (size_t i = 0; i <= Uart8250::kReceiveHold; ++i)
        uart.Receive('e');
      if (!c.data) {
        while (uart.ReceiveRoom() < Uart8250::kReceiveHold)
          ReadReg(uart, u::kData);
      }
    } else if (c.data) {
      uart.Receive('d');
    }
    if (c.modem_delta) uart.SetModemStatus({true, false, false, false});
    // Sending a byte raises transmit-empty anew, because the earlier identification read already
    // took the one from enabling.
    if (c.transmit_empty) WriteReg(uart, u::kData, 'T');
    EXPECT_EQ(ReadReg(uart, u::kInterruptId), c.expected) << c.name;
  }
}

TEST(Uart8250, ReadingTheCauseAcknowledgesIt) {
  Uart8250 uart;
  WriteReg(uart, u::kInterruptEnable, 0x0F);
  uart.Receive('A');
  uart.SetModemStatus({false, false, false, true});
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x04);
  EXPECT_EQ(ReadReg(uart, u::kData), 'A');  // received data: read the buffer
  // This cause dates from enabling interrupts on an idle transmitter; it stayed pending behind the
  // received data.
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x02);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x00);  // transmit-empty: reading IIR took it
  EXPECT_EQ(ReadReg(uart, u::kModemStatus), 0x88);  // modem status: read MSR
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
  for (size_t i = 0; i <= Uart8250::kReceiveHold; ++i)
    uart.Receive('z');
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x06);
  EXPECT_EQ(ReadReg(uart, u::kLineStatus), 0x63);  // data ready, overrun, idle transmitter
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x04);
  // Reading line status cleared only the overrun bit, so 0x63 becomes 0x61 while the held bytes
  // keep data ready set.
  EXPECT_EQ(ReadReg(uart, u::kLineStatus), 0x61);
}

TEST(Uart8250, TransmitEmptyRaisedWhenEnabledWhileIdle) {
  Uart8250 uart;
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
  WriteReg(uart, u::kInterruptEnable, 0x01);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
  // Bit 1 going from 0 to 1 raises the cause, with no byte sent before.
  WriteReg(uart, u::kInterruptEnable, 0x03);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x02);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
  // A byte written leaves at once, and the register is empty again.
  const UartEffects fx = WriteReg(uart, u::kData, 'Q');
  ASSERT_TRUE(fx.transmit.has_value());
  EXPECT_EQ(*fx.transmit, 'Q');
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x02);
  EXPECT_EQ(ReadReg(uart, u::kLineStatus) & 0x60, 0x60);
}

TEST(Uart8250, DivisorLatchBehindDlab) {
  Uart8250 uart;
  // A nonzero value set before DLAB goes on, so that the later read can prove the divisor write at
  // the same offset left it alone.
  WriteReg(uart, u::kInterruptEnable, 0x05);
  WriteReg(uart, u::kLineControl, 0x80);
  EXPECT_FALSE(WriteReg(uart, u::kData, 0x30).transmit.has_value());
  WriteReg(uart, u::kInterruptEnable, 0x00);
  EXPECT_EQ(ReadReg(uart, u::kData), 0x30);
  EXPECT_EQ(ReadReg(uart, u::kInterruptEnable), 0x00);
  const UartEffects fx = WriteReg(uart, u::kLineControl, 0x1B);
  ASSERT_TRUE(fx.line.has_value());
  // Divisor 0x0030 is 48, and 115200 / 48 = 2400. In 0x1B the low bits 11 select 8 data bits, bit
  // 2 clear one stop bit, and bits 3 and 4 even parity.
  EXPECT_EQ(*fx.line, (platform::LineSettings{2400, 8, 'E', 1}));
  EXPECT_EQ(ReadReg(uart, u::kInterruptEnable), 0x05);
  EXPECT_TRUE(WriteReg(uart, u::kData, 'x').transmit.has_value());
  // The same settings again tell the device nothing new.
  EXPECT_FALSE(WriteReg(uart, u::kLineControl, 0x1B).line.has_value());
  // Bit 5 makes the parity bit constant: mark with bit 4 clear (0x2F), space with it set (0x3A).
  EXPECT_EQ(WriteReg(uart, u::kLineControl, 0x2F).line, (platform::LineSettings{2400, 8, 'M', 2}));
  EXPECT_EQ(WriteReg(uart, u::kLineControl, 0x3A).line, (platform::LineSettings{2400, 7, 'S', 1}));
  EXPECT_EQ(WriteReg(uart, u::kLineControl, 0x08).line, (platform::LineSettings{2400, 5, 'O', 1}));
}

TEST(Uart8250, Out2GatesTheInterruptLine) {
  struct Case {
    uint8_t modem_control;
    bool line;
  };
  // 0x07 sets the three bits below OUT2 and still leaves the line low; only bit 3 lets the pending
  // interrupt out.
  for (const Case c : {Case{0x00, false}, Case{0x07, false}, Case{0x08, true}, Case{0x0B, true}}) {
    Uart8250 uart;
    WriteReg(uart, u::kInterruptEnable, 0x01);
    uart.Receive('A');
    WriteReg(uart, u::kModemControl, c.modem_control);
    EXPECT_EQ(uart.InterruptLine(), c.line) << int{c.modem_control};
    ReadReg(uart, u::kData);
    EXPECT_FALSE(uart.InterruptLine());
  }
}

TEST(Uart8250, ModemControlReportsDtrAndRts) {
  Uart8250 uart;
  const UartEffects fx = WriteReg(uart, u::kModemControl, 0x06);
  EXPECT_TRUE(fx.modem_control);
  EXPECT_FALSE(fx.dtr);
  EXPECT_TRUE(fx.rts);
  // OUT1 (0x04) is not among the reported outputs, yet it reads back with RTS.
  EXPECT_EQ(ReadReg(uart, u::kModemControl), 0x06);
  const UartEffects up = WriteReg(uart, u::kModemControl, 0x0B);
  EXPECT_TRUE(up.dtr);
  EXPECT_TRUE(up.rts);
}

TEST(Uart8250, ModemStatusDeltas) {
  struct Step {
    ModemStatus status;
    uint8_t first_read, second_read;
  };
  const Step steps[] = {
      {{true, false, false, false}, 0x11, 0x10},  // CTS up
      {{true, true, false, false}, 0x32, 0x30},   // DSR up
      {{true, true, true, false}, 0x70, 0x70},    // ring starts: no delta
      {{true, true, false, false}, 0x34, 0x30},   // ring ended
      {{true, true, false, true}, 0xB8, 0xB0},    // carrier up
      {{false, true, false, false}, 0x29, 0x20},  // CTS and carrier down
  };
  // One UART serves all steps, since each delta is relative to the status before it. Dropping CTS
  // and carrier gives 0x29: DSR still up (0x20) plus deltas 0x01 and 0x08.
  Uart8250 uart;
  WriteReg(uart, u::kInterruptEnable, 0x08);
  for (const Step& s : steps) {
    uart.SetModemStatus(s.status);
    const bool delta = s.first_read & 0x0F;
    // Must come before the modem status read, which clears the low four bits and with them the
    // cause.
    EXPECT_EQ(ReadReg(uart, u::kInterruptId), delta ? 0x00 : 0x01) << int{s.first_read};
    EXPECT_EQ(ReadReg(uart, u::kModemStatus), s.first_read);
    EXPECT_EQ(ReadReg(uart, u::kModemStatus), s.second_read);
    EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
  }
}

TEST(Uart8250, HoldsArrivingBytesInOrderAndPresentsOneAtATime) {
  Uart8250 uart;
  EXPECT_EQ(uart.ReceiveRoom(), Uart8250::kReceiveHold);
  for (const char c : std::string("ab"))
    uart.Receive(static_cast<uint8_t>(c));
  EXPECT_EQ(uart.ReceiveRoom(), Uart8250::kReceiveHold - 2);
  EXPECT_EQ(ReadReg(uart, u::kLineStatus) & 0x01, 0x01);
  EXPECT_EQ(ReadReg(uart, u::kData), 'a');
  EXPECT_EQ(ReadReg(uart, u::kData), 'b');
  EXPECT_EQ(ReadReg(uart, u::kLineStatus) & 0x01, 0x00);
  EXPECT_EQ(ReadReg(uart, u::kData), 'b') << "the buffer keeps the last byte";

  for (size_t i = 0; i < Uart8250::kReceiveHold; ++i)
    uart.Receive('f');
  EXPECT_EQ(uart.ReceiveRoom(), 0u);
  UartEffects fx;
  uart.Read(u::kData, fx);
  EXPECT_TRUE(fx.receive_room_freed);
  // Clears the effects first, so the earlier true cannot linger. Room is reported only when a read
  // ends the full state; here one place was already free.
  uart.Read(u::kData, fx = {});
  EXPECT_FALSE(fx.receive_room_freed);
}

}  // namespace

namespace {

TEST(Uart8250, A16550FifoLeftOnShowsInTheIdentificationRegister) {
  Uart8250 uart;
  // A write at this offset reaches FIFO control, not the identification register. With the FIFO
  // on, reads carry 0xC0 on top of the cause, so none pending is 0xC1.
  WriteReg(uart, u::kInterruptId, 0x01);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0xC1);
  WriteReg(uart, u::kInterruptId, 0x00);
  EXPECT_EQ(ReadReg(uart, u::kInterruptId), 0x01);
}

}  // namespace
