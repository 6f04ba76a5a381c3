/*
 * Drives the serial driver against an emulated PC, checking both what reaches the far end of the
 * line and which port writes the driver makes. Nearly every test builds a LineRig, opens the port,
 * changes the modem's signals or feeds it bytes, then compares the text sent, the driver's
 * counters or the recorded writes. Switches and ring sizes are set before the port is opened. Time
 * is read from the rig's clock, so waits are compared as exact milliseconds. Where a test counts
 * port writes, recording starts just before the call under test, so that earlier set-up stays out
 * of the list.
 */
#include "core/serial_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/uart8250.h"
#include "tests/line/line_rig.h"

namespace {

// The ASCII control characters DC1 and DC3: XON lets the other side send again, XOFF asks it to
// pause.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// The default filler is an ordinary letter, so each of the n bytes counts towards the marks; an
// XON or XOFF as filler would be taken as flow control while that switch is on.
std::string Bytes(size_t n, char c = 'a') {
  return std::string(n, c);
}

// The port writes recorded up to the handler's first one: it answers the
// transmit-empty interrupt that enabling every cause (0x0F) raises by turning
// that cause off again (0x0D).
std::vector<platform::PortWrite> WritesBeforeTheHandler(LineRig& rig) {
  std::vector<platform::PortWrite> writes;
  for (const platform::PortWrite& w : rig.port_writes.Take()) {
    // Port 0x3F9 is also the divisor's high byte while DLAB is set, so this works only for speeds
    // whose divisor has a high byte other than 0x0D. The divisors used with it, 48 and 96, have 0.
    if (w.port == 0x3F9 && w.value == 0x0D) break;
    writes.push_back(w);
  }
  return writes;
}

// The expected marks fit integer arithmetic on the size less one: a quarter for the low mark,
// three times that for the high mark, and nine times a tenth for the last. For 2048: 2047 / 4 =
// 511, 511 * 3 = 1533, 2047 / 10 * 9 = 204 * 9 = 1836. A size of zero or below gives 4096 for
// receive, and zero gives 1132 for transmit.
TEST(ComInit, MarksFollowTheReceiveSizeAndZeroTakesTheDefaults) {
  struct Case {
    int16_t receive, transmit;
    size_t receive_bytes, transmit_bytes;
    int16_t low, high, nine_tenths;
  };
  const Case cases[] = {
      {2048, 2048, 2048, 2048, 511, 1533, 1836},
      {0, 0, 4096, 1132, 1023, 3069, 3681},
      {-5, 100, 4096, 100, 1023, 3069, 3681},
      {100, 0, 100, 1132, 24, 72, 81},
  };
  for (const Case& c : cases) {
    LineRig rig;
    ComInit(rig.board, c.receive, c.transmit, 0, 0, 0);
    const SerialDriver& s = rig.board.serial;
    EXPECT_EQ(s.receive.buffer.size(), c.receive_bytes) << c.receive;
    EXPECT_EQ(s.transmit.buffer.size(), c.transmit_bytes) << c.transmit;
    EXPECT_EQ(s.low_mark, c.low) << c.receive;
    EXPECT_EQ(s.high_mark, c.high) << c.receive;
    EXPECT_EQ(s.nine_tenths_mark, c.nine_tenths) << c.receive;
    EXPECT_FALSE(s.open);
  }
  LineRig rig;
  // Marks that are not zero are taken as given, in the order high, nine tenths, low.
  ComInit(rig.board, 2048, 2048, 1000, 1500, 100);
  EXPECT_EQ(rig.board.serial.high_mark, 1000);
  EXPECT_EQ(rig.board.serial.nine_tenths_mark, 1500);
  EXPECT_EQ(rig.board.serial.low_mark, 100);
}

// A port below 1 acts as COM1 and one above 2 as COM2. The rig puts its modem on the port expected
// after clamping, so the final byte arrives only if the driver picked the right UART.
TEST(ComOpen, PortNumbersAreClampedToComOneAndComTwo) {
  struct Case {
    int port, com;
    uint16_t base;
    uint8_t vector, irq_bit;
  };
  const Case cases[] = {
      {0, 1, 0x3F8, 0x0C, 0x10},
      {1, 1, 0x3F8, 0x0C, 0x10},
      {2, 2, 0x2F8, 0x0B, 0x08},
      {3, 2, 0x2F8, 0x0B, 0x08},
  };
  for (const Case& c : cases) {
    LineRig rig(c.com);
    ASSERT_TRUE(rig.Open(c.port)) << c.port;
    EXPECT_EQ(rig.board.serial.base, c.base);
    EXPECT_NE(rig.machine.GetVector(c.vector).handler, nullptr);
    // A set bit in the interrupt controller's mask blocks that IRQ, so the bit must read 0 here.
    EXPECT_EQ(rig.machine.In(0x21) & c.irq_bit, 0) << "IRQ unmasked";
    // Modem control 0x0B is DTR (1), RTS (2) and OUT2 (8); on a PC, OUT2 gates the UART's
    // interrupt line, so without it the handler would not run.
    EXPECT_EQ(rig.machine.In(c.base + 4), 0x0B);
    EXPECT_EQ(rig.machine.In(c.base + 1), 0x0D) << "transmit-empty off while idle";
    ComSendByte(rig.board, 'Z');
    EXPECT_EQ(rig.Sent(), "Z") << c.port;
  }
}

// The failure must come before the first port write and before the vector is set, so a failed open
// leaves nothing to undo.
TEST(ComOpen, NoUartAtThePortFailsAndChangesNothing) {
  LineRig rig(2);  // the modem is on COM2; COM1 has no UART
  ComInit(rig.board, 2048, 2048, 0, 0, 0);
  rig.port_writes.Start();
  EXPECT_FALSE(ComOpen(rig.board, 1, 2400, 'N', 8, 1));
  EXPECT_TRUE(rig.port_writes.Take().empty());
  EXPECT_EQ(rig.machine.GetVector(0x0C).handler, nullptr);
  EXPECT_FALSE(rig.board.serial.open);
}

TEST(ComOpen, A16550WithItsFifoLeftOnFailsThePresenceTest) {
  LineRig rig;
  // Bit 0 of this register turns the FIFOs on; a 16550 then reads back the top two bits of its
  // interrupt identification register as ones.
  rig.machine.Out(0x3FA, 0x01);
  ComInit(rig.board, 2048, 2048, 0, 0, 0);
  rig.port_writes.Start();
  EXPECT_FALSE(ComOpen(rig.board, 1, 2400, 'N', 8, 1));
  EXPECT_TRUE(rig.port_writes.Take().empty());
  EXPECT_EQ(rig.machine.GetVector(0x0C).handler, nullptr);
}

TEST(ComSetLine, SpeedTableAndParameterByte) {
  struct Case {
    uint16_t speed;
    char parity;
    int data_bits, stop_bits;
    // The speed as the driver records it, which can differ from the line's real one: 2000 is
    // recorded as 2000 while the line runs at 9600. In contrast, 19200 is recorded as 9600 and 50
    // as 110.
    uint16_t recorded;
    platform::LineSettings line;
    // Bits 0-1 hold the data bits less five, 0x04 a second stop bit, 0x08 parity on, 0x10 even and
    // 0x20 stick parity. So 7E1 is 0x02 + 0x08 + 0x10 = 0x1A, and 8S2 sets all six bits, 0x3F.
    // Nine data bits come out as eight.
    uint8_t line_control;
  };
  const Case cases[] = {
      {2400, 'N', 8, 1, 2400, {2400, 8, 'N', 1}, 0x03},
      {19200, 'N', 8, 1, 9600, {9600, 8, 'N', 1}, 0x03},
      {2000, 'N', 8, 1, 2000, {9600, 8, 'N', 1}, 0x03},
      {50, 'N', 8, 1, 110, {110, 8, 'N', 1}, 0x03},
      {300, 'e', 7, 1, 300, {300, 7, 'E', 1}, 0x1A},
      {1200, 'O', 7, 2, 1200, {1200, 7, 'O', 2}, 0x0E},
      {4800, 'N', 9, 1, 4800, {4800, 8, 'N', 1}, 0x03},
      {600, 'N', 5, 1, 600, {600, 5, 'N', 1}, 0x00},
      {2400, 'M', 7, 1, 2400, {2400, 7, 'M', 1}, 0x2A},
      {2400, 'S', 8, 2, 2400, {2400, 8, 'S', 2}, 0x3F},
  };
  for (const Case& c : cases) {
    LineRig rig;
    ASSERT_TRUE(rig.Open());
    ComSetLine(rig.board, 1, c.speed, c.parity, c.data_bits, c.stop_bits);
    EXPECT_EQ(rig.board.serial.current_speed, c.recorded) << c.speed;
    EXPECT_EQ(rig.modem.Line(), c.line) << c.speed << c.parity;
    EXPECT_EQ(rig.machine.In(0x3FB), c.line_control) << c.speed << c.parity;
  }
}

TEST(ComSetLine, ProgramsTheLineThroughTheBiosAndEnablesTheInterrupts) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  // Lets the interrupts raised by opening run out first; their writes would otherwise land in the
  // recording.
  rig.machine.Settle();
  rig.port_writes.Start();
  ComSetLine(rig.board, 1, 1200, 'N', 8, 1);
  // The divisor is 115200 / 1200 = 96. The mask 0xA8 has bit 4 clear, which lets IRQ 4 through.
  const std::vector<platform::PortWrite> expected = {
      {0x3FB, 0x80}, {0x3F8, 96},  {0x3F9, 0},     // divisor for 1200
      {0x3FB, 0x03},                               // BIOS parameter 0x83: 8N1
      {0x3FB, 0x03}, {0x21, 0xA8}, {0x3FC, 0x0B},  // DLAB off, IRQ 4 on, DTR RTS OUT2
      {0x3F9, 0x0F}, {0x20, 0x20},                 // all causes, end of interrupt
  };
  EXPECT_EQ(WritesBeforeTheHandler(rig), expected);
}

TEST(ComClose, RestoresWhatOpenFoundAndDropsDtrOnlyWhenAsked) {
  for (const bool drop : {true, false}) {
    LineRig rig;
    // The unary plus turns the lambda into a plain function pointer, which can be compared with
    // the vector found after closing.
    const platform::InterruptVector bios{+[](void*) {}, nullptr};
    rig.machine.SetVector(0x0C, bios);
    // Sets up a line for the driver to find: with DLAB on, divisor 0x30 = 48 gives 2400, then 0x1A
    // turns DLAB off and selects 7E1. Modem control 0x03 is DTR and RTS without OUT2.
    rig.machine.Out(0x3FB, 0x80);
    rig.machine.Out(0x3F8, 0x30);
    rig.machine.Out(0x3F9, 0x00);
    rig.machine.Out(0x3FB, 0x1A);
    rig.machine.Out(0x3FC, 0x03);
    rig.machine.Out(0x21, 0xB8);
    ASSERT_TRUE(rig.Open());
    // Moves the line to a different speed and format, so a divisor or line control that was not
    // restored would show in the checks below.
    ComSetLine(rig.board, 1, 9600, 'N', 8, 1);
    ComClose(rig.board, drop);
    EXPECT_FALSE(rig.board.serial.open);
    EXPECT_EQ(rig.machine.GetVector(0x0C), bios);
    EXPECT_EQ(rig.machine.In(0x21), 0xB8);
    EXPECT_EQ(rig.machine.In(0x3FB), 0x1A);
    EXPECT_EQ(rig.machine.In(0x3F9), 0x00);  // interrupt enable as found
    // Dropping DTR clears only bit 0 of the value found: 0x03 becomes 0x02 and RTS stays up.
    EXPECT_EQ(rig.machine.In(0x3FC), drop ? 0x02 : 0x03);
    EXPECT_EQ(rig.modem.Dtr(), !drop);
    EXPECT_EQ(rig.modem.Line(), (platform::LineSettings{2400, 7, 'E', 1}));
  }
}

TEST(ComOpen, SavesTheControllerAndUartBeforeSettingTheLine) {
  LineRig rig;
  // IRQ 4 starts unmasked here (0xA0), so the list shows it being masked (0xB0) and then let
  // through again.
  rig.machine.Out(0x21, 0xA0);
  ComInit(rig.board, 2048, 2048, 0, 0, 0);
  rig.port_writes.Start();
  ASSERT_TRUE(ComOpen(rig.board, 1, 2400, 'N', 8, 1));
  const std::vector<platform::PortWrite> expected = {
      {0x21, 0xB0},                                // IRQ 4 masked while the port is set up
      {0x3FB, 0x80},                               // DLAB, to save the divisor
      {0x3FB, 0x80}, {0x3F8, 48},   {0x3F9, 0},    // divisor for 2400
      {0x3FB, 0x03}, {0x3FB, 0x03}, {0x21, 0xA0},  // 8N1, DLAB off, IRQ 4 on
      {0x3FC, 0x0B}, {0x3F9, 0x0F}, {0x20, 0x20},
  };
  EXPECT_EQ(WritesBeforeTheHandler(rig), expected);
}

// Port 0x3F9 is the divisor's high byte while DLAB is on and the interrupt enable register once it
// is off. Line control 0x1A therefore has to go out between the two writes to it; otherwise 0x05
// would overwrite the divisor. The set-up gives the two different values, 0x01 and 0x05, so that a
// mix-up shows.
TEST(ComClose, PutsTheSavedStateBackInOrder) {
  for (const bool drop : {true, false}) {
    LineRig rig;
    rig.machine.Out(0x3FB, 0x80);
    rig.machine.Out(0x3F8, 0x30);
    rig.machine.Out(0x3F9, 0x01);
    rig.machine.Out(0x3FB, 0x1A);
    rig.machine.Out(0x3F9, 0x05);
    rig.machine.Out(0x3FC, 0x03);
    rig.machine.Out(0x21, 0xB8);
    ASSERT_TRUE(rig.Open());
    rig.machine.Settle();
    rig.port_writes.Start();
    ComClose(rig.board, drop);
    const std::vector<platform::PortWrite> expected = {
        {0x21, 0xB8},  {0x3FB, 0x80}, {0x3F8, 0x30}, {0x3F9, 0x01},
        {0x3FB, 0x1A}, {0x3F9, 0x05}, {0x3FB, 0x1A}, {0x3FC, static_cast<uint8_t>(drop ? 2 : 3)},
    };
    EXPECT_EQ(rig.port_writes.Take(), expected) << drop;
  }
}

TEST(ComShutdown, LeavesDtrOnAndReleasesTheRings) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  ComShutdown(rig.board);
  EXPECT_TRUE(rig.modem.Dtr());
  EXPECT_FALSE(rig.board.serial.open);
  EXPECT_TRUE(rig.board.serial.receive.buffer.empty());
  EXPECT_TRUE(rig.board.serial.transmit.buffer.empty());
  // Output after the end of the call has nowhere to go and is dropped.
  ComSendByte(rig.board, 'x');
  // Starts at a value other than zero to show that a failed read clears the caller's byte.
  uint8_t byte = 1;
  EXPECT_FALSE(ComReadByte(rig.board, byte));
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(rig.Sent(), "");
  ComClose(rig.board, true);  // not open: nothing happens
  EXPECT_TRUE(rig.modem.Dtr());
}

TEST(SerialDriver, SendsAndReceivesInOrder) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  for (const char c : std::string("Welcome\r\n"))
    ComSendByte(rig.board, static_cast<uint8_t>(c));
  EXPECT_EQ(rig.Sent(), "Welcome\r\n");
  EXPECT_FALSE(ComByteReady(rig.board));
  rig.Receive("JOHN\r");
  EXPECT_TRUE(ComByteReady(rig.board));
  EXPECT_EQ(rig.board.serial.receive.count.load(), 5);
  EXPECT_EQ(rig.ReadAll(), "JOHN\r");
  uint8_t byte = 7;
  EXPECT_FALSE(ComReadByte(rig.board, byte));
  EXPECT_EQ(byte, 0);
}

// With 2048 bytes sent to a 2048-byte ring, the last one is lost. The running alphabet makes a gap
// or a swap visible in the final comparison.
TEST(SerialDriver, ReceiveRingHoldsOneByteLessThanItsSize) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  std::string sent;
  for (int i = 0; i < 2048; ++i)
    sent.push_back(static_cast<char>('A' + i % 26));
  rig.Receive(sent);
  EXPECT_EQ(rig.board.serial.receive.count.load(), 2047);
  // Bytes arriving while the ring is full are dropped, and reception
  // resumes once the system takes a byte.
  rig.Receive("!");
  uint8_t byte = 0;
  ASSERT_TRUE(ComReadByte(rig.board, byte));
  // The read above freed one place, so this byte is kept while the earlier "!" is not.
  rig.Receive("?");
  const std::string held = rig.ReadAll();
  EXPECT_EQ(static_cast<char>(byte) + held, sent.substr(0, 2047) + "?");
}

// XOFF goes out as the count arrives at a mark, not for every byte above it: at 1533, again at
// 1836, and not at 1846.
TEST(SerialDriver, XoffAtTheHighAndNineTenthsMarksXonAtTheLowMark) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.Receive(Bytes(1532));
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_TRUE(rig.modem.Rts());
  rig.Receive(Bytes(1));  // 1533 held
  // Sent() gives only what has left since it was last called, so each check covers just the step
  // before it.
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff));
  EXPECT_FALSE(rig.modem.Rts()) << "RTS asks the modem to pause";
  rig.Receive(Bytes(302));  // 1835 held
  EXPECT_EQ(rig.Sent(), "");
  rig.Receive(Bytes(1));  // exactly 1836 held
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff));
  rig.Receive(Bytes(10));
  EXPECT_EQ(rig.Sent(), "");

  uint8_t byte = 0;
  // Stops one byte above the low mark of 511, where the pause must still hold.
  while (rig.board.serial.receive.count.load() > 512)
    ASSERT_TRUE(ComReadByte(rig.board, byte));
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_FALSE(rig.modem.Rts());
  ASSERT_TRUE(ComReadByte(rig.board, byte));  // 511 held
  EXPECT_EQ(rig.Sent(), std::string(1, kXon));
  EXPECT_TRUE(rig.modem.Rts());
  ASSERT_TRUE(ComReadByte(rig.board, byte));
  EXPECT_EQ(rig.Sent(), "") << "one XON for the throttling";
}

// Both switches are cleared together, so this shows that RTS stays up without either, not which
// one governs it. XOFF is still sent at the high mark.
TEST(SerialDriver, NoHardwarePauseWithTheCtsAndDsrSwitchesOff) {
  LineRig rig;
  rig.board.serial.CtsSwitch = 0;
  rig.board.serial.DsrSwitch = 0;
  ASSERT_TRUE(rig.Open());
  rig.Receive(Bytes(1533));
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff));
  EXPECT_TRUE(rig.modem.Rts());
}

// The XON alone restarts the output: the two queued bytes leave without another send call.
TEST(SerialDriver, ReceivedXonXoffStopAndRestartOutputWhenTheSwitchIsOn) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.Receive(std::string(1, kXoff));
  ComSendByte(rig.board, 'h');
  ComSendByte(rig.board, 'i');
  EXPECT_EQ(rig.Sent(), "");
  rig.Receive(std::string(1, kXon));
  EXPECT_EQ(rig.Sent(), "hi");
  EXPECT_FALSE(ComByteReady(rig.board)) << "neither is stored";
}

// The caller's XOFF holds the output while the caller is there; once the
// carrier is gone nothing would ever send the XON, so the output goes on.
TEST(SerialDriver, TheCallersXoffHoldsOutputOnlyWhileItsCarrierIsUp) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.modem.SetCarrier(true);
  rig.Receive(std::string(1, kXoff));
  ComSendByte(rig.board, 'h');
  ComSendByte(rig.board, 'i');
  // A CTS change raises a modem status interrupt, which can restart held output; it must not do so
  // while the caller's XOFF is in force.
  rig.modem.SetCts(false);
  rig.modem.SetCts(true);
  EXPECT_EQ(rig.Sent(), "") << "held through a modem-status change with the caller there";
  rig.modem.SetCarrier(false);
  EXPECT_EQ(rig.Sent(), "hi");
  // Waiting for room in the ring would advance the rig's clock, so an unchanged time shows that
  // the byte went straight in.
  const uint64_t before = rig.clock.MonotonicMs();
  ComSendByte(rig.board, '!');
  EXPECT_EQ(rig.clock.MonotonicMs(), before) << "no wait for room";
  EXPECT_EQ(rig.Sent(), "!");
}

// The caller's XOFF stops queued data but not the driver's own flow control: the XOFF for the
// filling receive ring overtakes the waiting 'a'. Otherwise two sides that had both paused could
// not regulate each other.
TEST(SerialDriver, XoffGoesOutWhileTheCallerHoldsOutput) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.Receive(std::string(1, kXoff));
  ComSendByte(rig.board, 'a');
  rig.Receive(Bytes(1533));
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff));
  rig.Receive(std::string(1, kXon));
  EXPECT_EQ(rig.Sent(), "a");
}

// A line that hands bytes over without asking for room, as a UART's far side
// does: more than the UART holds makes an overrun.
struct FloodLine final : platform::LineDevice {
  // Set when the machine attaches the line; the test pushes bytes through it directly, and does
  // not own it.
  platform::LinePort* port = nullptr;
  void Attach(platform::LinePort* p) override { port = p; }
  void Transmit(uint8_t) override {}
  void ModemControl(bool, bool) override {}
  void SetLine(const platform::LineSettings&) override {}
};

TEST(SerialDriver, AReceiveErrorIsAcknowledgedAndReceptionGoesOn) {
  // Declared before the rig, whose machine is given its address, so it is destroyed after the rig.
  FloodLine line;
  LineRig rig;
  rig.machine.ConnectLine(1, &line);
  ASSERT_TRUE(rig.Open());
  // With interrupts off the handler cannot empty the UART, so the last ten bytes of the loop find
  // it full and are lost.
  rig.machine.DisableInterrupts();
  for (size_t i = 0; i < platform::Uart8250::kReceiveHold + 10; ++i)
    line.port->ReceiveByte('x');
  EXPECT_EQ(rig.machine.In(0x3FA), 0x06) << "a line status interrupt is pending";
  rig.machine.EnableInterrupts();
  line.port->ReceiveByte('o');
  line.port->ReceiveByte('k');
  rig.machine.Settle();
  EXPECT_EQ(rig.ReadAll(), Bytes(platform::Uart8250::kReceiveHold, 'x') + "ok");
  // 0x60 is the two transmitter-empty bits; the overrun bit, 0x02, is clear again.
  EXPECT_EQ(rig.machine.In(0x3FD), 0x60) << "the overrun was read off";
}

TEST(SerialDriver, XonXoffAreDataWithTheSwitchOff) {
  LineRig rig;
  rig.board.serial.XonXoffSwitch = 0;
  ASSERT_TRUE(rig.Open());
  rig.Receive(std::string{kXoff, 'A', kXon});
  ComSendByte(rig.board, 'x');
  EXPECT_EQ(rig.Sent(), "x");
  EXPECT_EQ(rig.ReadAll(), (std::string{kXoff, 'A', kXon}));
}

// CTS stops everything, unlike the caller's XOFF, which lets the driver's own XOFF pass. At 1600
// bytes the high mark is crossed, so an XOFF is left pending; when CTS returns it leaves ahead of
// the 'a' queued before it.
TEST(SerialDriver, CtsDownHoldsEvenAPendingXoffUntilTheModemStatusInterrupt) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.modem.SetCts(false);
  ComSendByte(rig.board, 'a');
  rig.Receive(Bytes(1600));
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_TRUE(rig.board.serial.xoff_pending);
  rig.modem.SetCts(true);
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff) + "a");
}

TEST(SerialDriver, DsrDownHoldsOutputOnlyWithTheDsrSwitchOn) {
  for (const uint8_t dsr_switch : {1, 0}) {
    LineRig rig;
    rig.board.serial.DsrSwitch = dsr_switch;
    ASSERT_TRUE(rig.Open());
    rig.modem.SetDsr(false);
    ComSendByte(rig.board, 'q');
    EXPECT_EQ(rig.Sent(), dsr_switch ? "" : "q");
    rig.modem.SetDsr(true);
    // With the switch off the byte has already left and been collected by the check above, so
    // nothing is left to come.
    EXPECT_EQ(rig.Sent(), dsr_switch ? "q" : "");
  }
}

TEST(SerialDriver, XoffStillHeldWhenTheRingDrainsIsDropped) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.modem.SetCts(false);
  rig.Receive(Bytes(1533));
  // Reading everything takes the count below the low mark while the XOFF is still waiting for CTS,
  // which cancels it.
  rig.ReadAll();
  EXPECT_FALSE(rig.board.serial.xoff_pending);
  rig.modem.SetCts(true);
  EXPECT_EQ(rig.Sent(), "") << "no XOFF went out, so none and no XON is owed";
  rig.Receive(Bytes(1533));
  EXPECT_EQ(rig.Sent(), std::string(1, kXoff)) << "throttling works again";
}

// A 16-byte ring holds 15 bytes, 'a' to 'o'. The sixteenth, 'Z', waits 500 ms on the rig's clock
// and is then given up, leaving the queued bytes untouched.
TEST(ComSendByte, FullRingWaitsFiveHundredUnitsThenDropsTheByte) {
  LineRig rig;
  ComInit(rig.board, 2048, 16, 0, 0, 0);
  ASSERT_TRUE(ComOpen(rig.board, 1, 2400, 'N', 8, 1));
  rig.modem.SetCts(false);
  for (int i = 0; i < 15; ++i)
    ComSendByte(rig.board, static_cast<uint8_t>('a' + i));
  const uint64_t before = rig.clock.MonotonicMs();
  ComSendByte(rig.board, 'Z');
  EXPECT_EQ(rig.clock.MonotonicMs() - before, 500u);
  rig.modem.SetCts(true);
  EXPECT_EQ(rig.Sent(), "abcdefghijklmno");
}

// Returns a copy, which as a temporary lives only until the end of the statement that makes the
// call.
std::vector<uint8_t> Span(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The 1500 bytes fit in the 2047 free places, so the block is queued without waiting. The pattern
// runs from the space to 'y' and so contains no control characters.
TEST(ComSendBytes, ABlockLeavesInOrderInOneHandlerPass) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  std::string text;
  for (int i = 0; i < 1500; ++i)
    text.push_back(static_cast<char>(' ' + i % 90));
  // Throws away anything sent while opening, so the next call returns the block alone.
  rig.Sent();
  rig.port_writes.Start();
  ComSendBytes(rig.board, Span(text));
  EXPECT_EQ(rig.Sent(), text);
  std::string data;
  std::vector<uint8_t> enables;
  int ends_of_interrupt = 0;
  for (const platform::PortWrite& w : rig.port_writes.Take()) {
    if (w.port == 0x3F8) data.push_back(static_cast<char>(w.value));
    if (w.port == 0x3F9) enables.push_back(w.value);
    if (w.port == 0x20) ++ends_of_interrupt;
  }
  EXPECT_EQ(data, text);
  EXPECT_EQ(enables, (std::vector<uint8_t>{0x0F, 0x0D}))
      << "transmit-empty enabled once, turned off once the ring is empty";
  EXPECT_EQ(ends_of_interrupt, 1);
  EXPECT_EQ(ComTransmitRoom(rig.board), 2047);
}

// A 16-byte ring holds 15; the line is held by CTS, so every further byte
// waits for room.
TEST(ComSendBytes, BytesThatFindTheRingFullWaitThenAreDropped) {
  struct Case {
    const char* what;
    bool ending;
    int cts_back_after;  // delays; 0: CTS stays down
    uint64_t waited_ms;
    std::string sent;
  };
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  // Of 17 bytes, 15 fit and two wait 500 ms each, 1000 in all; an ending board drops the same two
  // at once. In the last case all 26 bytes are offered, and the sixteenth waits 100 ms until CTS
  // returns and the ring drains.
  for (const Case& c : {Case{"two bytes wait out the time-out", false, 0, 1000, text.substr(0, 15)},
                        Case{"an ending board does not wait", true, 0, 0, text.substr(0, 15)},
                        Case{"room comes while the byte waits", false, 100, 100, text}}) {
    LineRig rig;
    ComInit(rig.board, 2048, 16, 0, 0, 0);
    ASSERT_TRUE(ComOpen(rig.board, 1, 2400, 'N', 8, 1));
    rig.modem.SetCts(false);
    rig.board.Ending = c.ending;
    int delays = 0;
    rig.script = [&] {
      // The count is raised before the comparison, so it starts at 1 and a setting of 0 never
      // matches.
      if (++delays == c.cts_back_after) rig.modem.SetCts(true);
    };
    const uint64_t before = rig.clock.MonotonicMs();
    ComSendBytes(rig.board, Span(c.cts_back_after ? text : text.substr(0, 17)));
    EXPECT_EQ(rig.clock.MonotonicMs() - before, c.waited_ms) << c.what;
    EXPECT_EQ(ComTransmitRoom(rig.board), c.cts_back_after ? 15 : 0) << c.what;
    rig.modem.SetCts(true);
    EXPECT_EQ(rig.Sent(), c.sent) << c.what;
  }
}

// Single bytes and blocks share one ring, so they keep their order. The three calls queue 5 + 1 +
// 5 = 11 bytes.
TEST(ComSendBytes, TheCallersXoffHoldsTheBlock) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.Receive(std::string(1, kXoff));
  ComSendBytes(rig.board, Span("held "));
  ComSendByte(rig.board, '+');
  ComSendBytes(rig.board, Span(" back"));
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_EQ(ComTransmitRoom(rig.board), 2047 - 11);
  rig.Receive(std::string(1, kXon));
  EXPECT_EQ(rig.Sent(), "held + back");
}

TEST(ComSendBytes, AfterShutdownNothingIsQueued) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  ComShutdown(rig.board);
  const uint64_t before = rig.clock.MonotonicMs();
  ComSendBytes(rig.board, Span("lost"));
  EXPECT_EQ(rig.clock.MonotonicMs(), before);
  // A released ring reports no room at all, not its size less one.
  EXPECT_EQ(ComTransmitRoom(rig.board), 0);
  EXPECT_EQ(rig.Sent(), "");
}

// 256 lies outside the range of a byte, so silence cannot be confused with received data, zero
// included. The limit is counted in units of 1024 ms: three make 3072.
TEST(ComReadTimed, GivesTheByteOr256AfterTheSilence) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  const uint64_t before = rig.clock.MonotonicMs();
  EXPECT_EQ(ComReadTimed(rig.board, 3), 256);
  EXPECT_EQ(rig.clock.MonotonicMs() - before, 3u * 1024);
  int delays = 0;
  rig.script = [&] {
    if (++delays == 100) rig.modem.Send("5");
  };
  EXPECT_EQ(ComReadTimed(rig.board, 3), '5');
}

TEST(ComFlushInput, DiscardsUntilTheLineIsQuiet) {
  struct Case {
    uint16_t speed;
    // Matches the time of one ten-bit character, 10000 / speed in whole milliseconds: 4 at 2400,
    // 33 at 300 and 1 at 9600. The flush is expected to take ten of these, for example 330 ms at
    // 300, with the late bytes discarded as well.
    uint64_t pause_ms;
  };
  for (const Case c : {Case{2400, 4}, Case{300, 33}, Case{9600, 1}}) {
    LineRig rig;
    ASSERT_TRUE(rig.Open(1, c.speed));
    rig.Receive("CONNECT");
    // Two more bytes arrive while the flush waits.
    int delays = 0;
    rig.script = [&] {
      if (++delays == 2) rig.modem.Send("\r\n");
    };
    const uint64_t before = rig.clock.MonotonicMs();
    ComFlushInput(rig.board);
    EXPECT_FALSE(ComByteReady(rig.board));
    EXPECT_EQ(rig.clock.MonotonicMs() - before, 10 * c.pause_ms) << c.speed;
  }
}

TEST(ComFlushOutput, DiscardsWhatIsQueued) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  // CTS down keeps the five bytes in the ring, so there is something to discard; the '+'
  // afterwards shows that output still works.
  rig.modem.SetCts(false);
  for (const char c : std::string("ATH0\r"))
    ComSendByte(rig.board, static_cast<uint8_t>(c));
  ComFlushOutput(rig.board);
  rig.modem.SetCts(true);
  ComSendByte(rig.board, '+');
  EXPECT_EQ(rig.Sent(), "+");
}

TEST(ComRinging, FollowsTheRingIndicator) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  EXPECT_FALSE(ComRinging(rig.board));
  rig.modem.SetRing(true);
  EXPECT_TRUE(ComRinging(rig.board));
  rig.modem.SetRing(false);
  EXPECT_FALSE(ComRinging(rig.board));
}

}  // namespace
