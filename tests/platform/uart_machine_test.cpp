#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/machine.h"
#include "platform/sim_modem.h"
#include "platform/uart8250.h"

namespace {

// A handler that takes one received byte per interrupt, as a test driver:
// it shows how often it ran and whether the controller let it run again.
struct OneByteHandler {
  platform::Machine* machine = nullptr;
  uint16_t base = 0x3F8;
  bool send_eoi = true;
  std::string bytes;
  int calls = 0;
  std::thread::id ran_on;

  static void Run(void* context) {
    auto& h = *static_cast<OneByteHandler*>(context);
    ++h.calls;
    h.ran_on = std::this_thread::get_id();
    if ((h.machine->In(h.base + 2) & 0x07) == 0x04) {
      h.bytes.push_back(static_cast<char>(h.machine->In(h.base)));
    }
    if (h.send_eoi) h.machine->Out(0x20, 0x20);
  }
};

class UartMachine : public ::testing::Test {
 protected:
  ~UartMachine() override {
    machine.ConnectLine(1, nullptr);
    machine.ConnectLine(2, nullptr);
    machine.Stop();
  }

  // Received-data interrupts on: IER 0x01, OUT2, the IRQ unmasked.
  void Arm(int com, bool out2 = true, bool unmask = true, bool install = true) {
    const uint16_t base = com == 1 ? 0x3F8 : 0x2F8;
    const uint8_t irq_bit = com == 1 ? 0x10 : 0x08;
    handler.machine = &machine;
    handler.base = base;
    machine.ConnectLine(com, &modem);
    if (install) machine.SetVector(com == 1 ? 0x0C : 0x0B, {&OneByteHandler::Run, &handler});
    machine.Out(base + 1, 0x01);
    machine.Out(base + 4, out2 ? 0x08 : 0x00);
    machine.Out(0x21, unmask ? 0xB8 & ~irq_bit : 0xB8);
  }

  platform::Machine machine;
  platform::SimModem modem;
  OneByteHandler handler;
};

TEST_F(UartMachine, PortsWithoutAUartReadAllOnes) {
  for (uint16_t port = 0x3F8; port < 0x400; ++port)
    EXPECT_EQ(machine.In(port), 0xFF) << port;
  machine.ConnectLine(1, &modem);
  EXPECT_EQ(machine.In(0x3FA), 0x01);
  for (uint16_t port = 0x2F8; port < 0x300; ++port)
    EXPECT_EQ(machine.In(port), 0xFF) << port;
  machine.ConnectLine(1, nullptr);
  EXPECT_EQ(machine.In(0x3FA), 0xFF);
}

TEST_F(UartMachine, InterruptsReachTheHandlerOnlyThroughOut2TheMaskAndTheVector) {
  struct Case {
    const char* name;
    bool out2, unmask, install;
    const char* expected;
  };
  const Case cases[] = {
      {"all set", true, true, true, "hi"},
      {"OUT2 off", false, true, true, ""},
      {"IRQ masked", true, false, true, ""},
      {"no handler", true, true, false, ""},
  };
  for (const Case& c : cases) {
    platform::Machine m;
    platform::SimModem line;
    OneByteHandler h;
    h.machine = &m;
    m.ConnectLine(1, &line);
    if (c.install) m.SetVector(0x0C, {&OneByteHandler::Run, &h});
    m.Out(0x3F9, 0x01);
    m.Out(0x3FC, c.out2 ? 0x08 : 0x00);
    m.Out(0x21, c.unmask ? 0xA8 : 0xB8);
    line.Send("hi");
    m.Settle();
    EXPECT_EQ(h.bytes, c.expected) << c.name;
    m.ConnectLine(1, nullptr);
    m.Stop();
  }
}

TEST_F(UartMachine, AnIrqInServiceWaitsForItsEndOfInterrupt) {
  handler.send_eoi = false;
  Arm(1);
  modem.Send("hi");
  machine.Settle();
  EXPECT_EQ(handler.bytes, "h");
  EXPECT_EQ(machine.In(0x20), 0x10) << "IRQ 4 in service";
  machine.Out(0x20, 0x20);
  machine.Settle();
  EXPECT_EQ(handler.bytes, "hi");
  machine.Out(0x20, 0x64);  // end of interrupt naming IRQ 4
  EXPECT_EQ(machine.In(0x20), 0x00);
}

TEST_F(UartMachine, NoHandlerStartsWhileInterruptsAreDisabled) {
  Arm(1);
  machine.DisableInterrupts();
  modem.Send("ok");
  machine.Settle();
  EXPECT_EQ(handler.calls, 0);
  machine.EnableInterrupts();
  machine.Settle();
  EXPECT_EQ(handler.bytes, "ok");
}

// A handler that answers the transmit-empty interrupt by sending one byte
// and turning the interrupt off.
struct SendOnce {
  platform::Machine* machine = nullptr;
  int calls = 0;
  static void Run(void* context) {
    auto& h = *static_cast<SendOnce*>(context);
    ++h.calls;
    if (h.machine->In(0x3FA) == 0x02) {
      h.machine->Out(0x3F8, '!');
      h.machine->Out(0x3F9, 0x00);
    }
    h.machine->Out(0x20, 0x20);
  }
};

TEST_F(UartMachine, AnInterruptRaisedByAPortWriteIsTakenBeforeTheNextInstruction) {
  SendOnce h;
  h.machine = &machine;
  machine.ConnectLine(1, &modem);
  machine.SetVector(0x0C, {&SendOnce::Run, &h});
  machine.Out(0x3FC, 0x08);
  machine.Out(0x21, 0xA8);
  machine.Out(0x3F9, 0x02);  // transmitter idle: the interrupt is raised at once
  EXPECT_EQ(h.calls, 1);
  EXPECT_EQ(modem.Transmitted(), "!");
  EXPECT_EQ(machine.In(0x3F9), 0x00);
}

TEST_F(UartMachine, ComTwoUsesIrqThreeAtVectorOB) {
  Arm(2);
  modem.Send("2");
  machine.Settle();
  EXPECT_EQ(handler.bytes, "2");
  EXPECT_EQ(machine.In(0x3FA), 0xFF);
}

TEST_F(UartMachine, PortWritesReachTheDevice) {
  machine.ConnectLine(1, &modem);
  machine.Out(0x3F8, 'x');
  machine.Out(0x3F8, 'y');
  EXPECT_EQ(modem.Transmitted(), "xy");
  machine.Out(0x3FC, 0x03);
  machine.Out(0x3FC, 0x02);
  EXPECT_FALSE(modem.Dtr());
  EXPECT_TRUE(modem.Rts());
  const std::vector<platform::SimModem::ControlChange> changes = {{true, true}, {false, true}};
  EXPECT_EQ(modem.ControlChanges(), changes);
  modem.SetCarrier(true);
  modem.SetRing(true);
  EXPECT_EQ(machine.In(0x3FE), 0xFB);  // CTS DSR RI DCD, their deltas (ring has none yet)
  EXPECT_EQ(machine.In(0x3FE), 0xF0);
}

TEST_F(UartMachine, BiosSerialInitSetsDivisorAndLineControl) {
  struct Case {
    uint8_t parameter;
    uint16_t divisor;
    platform::LineSettings line;
  };
  const Case cases[] = {
      {0xA3, 48, {2400, 8, 'N', 1}}, {0xE3, 12, {9600, 8, 'N', 1}}, {0x1E, 1047, {110, 7, 'E', 2}},
      {0x4A, 384, {300, 7, 'O', 1}}, {0x93, 96, {1200, 8, 'N', 1}},  // parity 10 is none
  };
  machine.ConnectLine(2, &modem);
  for (const Case& c : cases) {
    machine.BiosSerialInit(1, c.parameter);
    EXPECT_EQ(modem.Line(), c.line) << int{c.parameter};
    EXPECT_EQ(machine.In(0x2FB), c.parameter & 0x1F);
    machine.Out(0x2FB, 0x80 | (c.parameter & 0x1F));
    EXPECT_EQ(machine.In(0x2F8) | machine.In(0x2F9) << 8, c.divisor);
    machine.Out(0x2FB, c.parameter & 0x1F);
  }
}

TEST_F(UartMachine, SettleDoesNotWaitForBytesNobodyReads) {
  machine.ConnectLine(1, &modem);
  modem.Send(std::string(2000, 'b'));
  machine.Settle();
  EXPECT_EQ(modem.Waiting(), 2000u - platform::Uart8250::kReceiveHold);
  EXPECT_FALSE(modem.Idle());
  EXPECT_EQ(machine.In(0x3F8), 'b');
  EXPECT_EQ(modem.Waiting(), 2000u - platform::Uart8250::kReceiveHold - 1)
      << "a byte taken lets the next one in";
}

TEST_F(UartMachine, ConnectingAnotherDeviceDetachesTheFirst) {
  machine.ConnectLine(1, &modem);
  platform::SimModem other;
  machine.ConnectLine(1, &other);
  modem.Send("old");
  other.Send("N");
  EXPECT_EQ(machine.In(0x3F8), 'N');
  EXPECT_EQ(machine.In(0x3FD) & 0x01, 0);
  EXPECT_TRUE(modem.Idle()) << "detached: nothing is on its way";
  machine.ConnectLine(1, nullptr);
}

// Teardown: once stopped, nothing is delivered any more, so neither a port
// access nor a Settle waits for a handler.
TEST_F(UartMachine, AfterStopNoHandlerRunsAndNothingWaits) {
  Arm(1);
  machine.Stop();
  modem.Send("x");
  machine.Settle();
  EXPECT_EQ(handler.calls, 0);
  machine.DisableInterrupts();
  machine.EnableInterrupts();
  EXPECT_EQ(machine.In(0x3FA), 0x04) << "the byte is still pending";
  EXPECT_EQ(machine.In(0x3F8), 'x');
  EXPECT_EQ(handler.calls, 0);
}

TEST_F(UartMachine, MaskRegistersReadBack) {
  machine.Out(0x21, 0x5A);
  machine.Out(0xA1, 0xA5);
  EXPECT_EQ(machine.In(0x21), 0x5A);
  EXPECT_EQ(machine.In(0xA1), 0xA5);
  EXPECT_EQ(machine.In(0x3F8), 0xFF);
}

namespace halt {

using std::chrono::steady_clock;
constexpr auto kLong = std::chrono::seconds(30);

TEST_F(UartMachine, AByteFromTheLineEndsTheHaltAndItsInterruptRunsOnTheHaltedThread) {
  Arm(1);
  const uint64_t seen = machine.Events();
  std::thread line([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    modem.Send("k");
  });
  const auto start = steady_clock::now();
  EXPECT_FALSE(machine.Sleep(seen, {}, start + kLong));
  EXPECT_LT(steady_clock::now() - start, kLong / 2);
  line.join();
  EXPECT_EQ(handler.bytes, "k");
  EXPECT_EQ(handler.ran_on, std::this_thread::get_id()) << "as a halted CPU takes the interrupt";
}

TEST_F(UartMachine, WhatHappenedSinceTheCountWasReadIsNotSleptThrough) {
  Arm(1);
  uint64_t seen = machine.Events();
  modem.Send("a");
  machine.Settle();
  EXPECT_EQ(handler.bytes, "a");
  auto start = steady_clock::now();
  EXPECT_FALSE(machine.Sleep(seen, {}, start + kLong));
  EXPECT_LT(steady_clock::now() - start, kLong / 2);
  // A carrier that comes with its interrupt disabled still counts: the board
  // reads the modem status itself.
  seen = machine.Events();
  modem.SetCarrier(true);
  EXPECT_NE(machine.Events(), seen);
}

TEST_F(UartMachine, AWakeAReadableDescriptorOrTheDeadlineEndsTheHalt) {
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    machine.Wake();
  });
  auto start = steady_clock::now();
  EXPECT_FALSE(machine.Sleep(machine.Events(), {}, start + kLong));
  EXPECT_LT(steady_clock::now() - start, kLong / 2);
  waker.join();

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int watched[] = {pipe_fds[0]};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    [[maybe_unused]] const ssize_t n = write(pipe_fds[1], "x", 1);
  });
  start = steady_clock::now();
  EXPECT_TRUE(machine.Sleep(machine.Events(), watched, start + kLong));
  EXPECT_LT(steady_clock::now() - start, kLong / 2);
  writer.join();
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  start = steady_clock::now();
  EXPECT_FALSE(machine.Sleep(machine.Events(), {}, start + std::chrono::milliseconds(30)));
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace halt

}  // namespace
