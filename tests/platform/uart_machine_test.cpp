#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pc/machine.h"
#include "platform/pc/uart8250.h"
#include "tests/doubles/port_write_log.h"
#include "tests/doubles/sim_modem.h"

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

// A device that logs, in one string, everything it is told in the order it
// is told, and that may echo each byte it is sent back into its port from
// inside Transmit, as a device on a loopback line does.
struct LoggingDevice final : platform::LineDevice {
  mutable std::mutex mutex;
  std::string log;
  platform::LinePort* port = nullptr;
  bool echo = false;
  // Counts the bytes told while this flag is set (by a handler, while it runs).
  const std::atomic<bool>* watch = nullptr;
  size_t told_while_watched = 0;

  void Attach(platform::LinePort* p) override { port = p; }
  void Transmit(uint8_t byte) override {
    {
      std::lock_guard lock(mutex);
      log.push_back(static_cast<char>(byte));
      if (watch != nullptr && watch->load()) ++told_while_watched;
    }
    if (echo && port != nullptr) port->ReceiveByte(byte);
  }
  void ModemControl(bool dtr, bool rts) override {
    std::lock_guard lock(mutex);
    log += dtr ? "[DTR" : "[dtr";
    log += rts ? " RTS]" : " rts]";
  }
  void SetLine(const platform::LineSettings& settings) override {
    std::lock_guard lock(mutex);
    log += "[" + std::to_string(settings.speed) + "]";
  }
  void ReceiveRoomAvailable() override {
    std::lock_guard lock(mutex);
    log += "[room]";
  }
  std::string Take() {
    std::lock_guard lock(mutex);
    std::string out;
    out.swap(log);
    return out;
  }
};

// A handler for the transmit-empty interrupt that runs a script of port
// writes once, and calls into the machine on the way as a handler may.
struct ScriptHandler {
  platform::Machine* machine = nullptr;
  std::vector<platform::PortWrite> script;
  std::atomic<bool> running{false};
  int calls = 0;
  bool saw_own_vector = false;
  std::string received;

  static void Run(void* context) {
    auto& h = *static_cast<ScriptHandler*>(context);
    h.running = true;
    ++h.calls;
    platform::Machine& m = *h.machine;
    m.EnableInterrupts();
    h.saw_own_vector = m.GetVector(0x0C).context == &h && m.LineEightBitClean(1);
    for (uint8_t id = m.In(0x3FA); !(id & 0x01); id = m.In(0x3FA)) {
      if (id == 0x04) {
        h.received.push_back(static_cast<char>(m.In(0x3F8)));
      } else if (id == 0x02) {
        for (const platform::PortWrite& w : h.script)
          m.Out(w.port, w.value);
        h.script.clear();
        m.Out(0x3F9, m.In(0x3F9) & ~0x02);
      }
    }
    m.Out(0x20, 0x20);
    h.running = false;
  }
};

class HandlerPass : public ::testing::Test {
 protected:
  HandlerPass() {
    handler.machine = &machine;
    machine.ConnectLine(1, &device);
    machine.SetVector(0x0C, {&ScriptHandler::Run, &handler});
    machine.Out(0x3FC, 0x08);
    machine.Out(0x21, 0xA8);
    device.Take();
  }
  ~HandlerPass() override {
    machine.ConnectLine(1, nullptr);
    machine.Stop();
  }
  platform::Machine machine;
  LoggingDevice device;
  ScriptHandler handler;
};

TEST_F(HandlerPass, TheDeviceHearsWhatAHandlerDidInTheOrderItDidIt) {
  handler.script = {{0x3F8, 'a'},  {0x3FC, 0x09}, {0x3F8, 'b'},  {0x3FB, 0x80}, {0x3F8, 0x30},
                    {0x3FB, 0x03}, {0x3F8, 'c'},  {0x3FC, 0x0B}, {0x3F8, 'd'}};
  machine.Out(0x3F9, 0x02);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_TRUE(handler.saw_own_vector) << "the handler reached the machine from inside";
  EXPECT_EQ(device.Take(), "a[DTR rts]b[2400]c[DTR RTS]d");
  EXPECT_EQ(machine.In(0x3FC), 0x0B);
}

// The device is told with the machine let go: its echo goes straight back
// into the port, and comes back to the board as a received byte.
TEST_F(HandlerPass, ADeviceThatEchoesFromInsideTransmitIsHeardBack) {
  device.echo = true;
  handler.script = {{0x3F8, 'e'}, {0x3F8, 'c'}, {0x3F8, 'h'}, {0x3F8, 'o'}};
  machine.Out(0x3F9, 0x03);
  machine.Settle();
  EXPECT_EQ(device.Take(), "echo");
  EXPECT_EQ(handler.received, "echo");
}

// A handler that drains a large ring in one pass does not keep the line
// waiting for its end: the device has the first blocks while it still runs.
TEST_F(HandlerPass, ALongPassTellsTheDeviceOnTheWay) {
  constexpr size_t kBytes = 20000;
  std::string expected;
  for (size_t i = 0; i < kBytes; ++i) {
    const auto byte = static_cast<uint8_t>('A' + i % 26);
    handler.script.push_back({0x3F8, byte});
    expected.push_back(static_cast<char>(byte));
  }
  device.watch = &handler.running;
  machine.Out(0x3F9, 0x02);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(device.Take(), expected);
  EXPECT_GE(device.told_while_watched, kBytes / 2);
  EXPECT_LT(device.told_while_watched, kBytes);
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
