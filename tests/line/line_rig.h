// A board with only what the line needs: the virtual clock (running, each
// Delay first letting the machine settle), the machine with the simulated
// modem on one port, and the local screen. The test drives the driver and the
// modem control from its own thread; `script` runs inside every Delay after
// the machine has settled, so a test can answer what the board sent at the
// exact point the board waits.
#pragma once

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/board_layers.h"
#include "core/board.h"
#include "core/serial_driver.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/port_write_log.h"
#include "tests/doubles/sim_modem.h"
#include "tests/doubles/virtual_clock.h"

class LineRig {
 public:
  explicit LineRig(int com = 1)
      : board({clock, screen, keyboard, machine, printer}, "/nonexistent") {
    board.config.COMPORT = static_cast<uint16_t>(com);
    ConnectBoardLayers(board);
    clock.SetSettleHook([this] {
      machine.Settle();
      if (script) script();
      machine.Settle();
      return true;
    });
    clock.SetRunning(true);
    machine.ConnectLine(com, &modem);
  }
  ~LineRig() {
    machine.ConnectLine(1, nullptr);
    machine.ConnectLine(2, nullptr);
    machine.Stop();
  }
  LineRig(const LineRig&) = delete;
  LineRig& operator=(const LineRig&) = delete;

  // The port opened as a call opens it: 2048-byte rings, default marks.
  bool Open(int port = 1, uint16_t speed = 2400) {
    ComInit(board, 2048, 2048, 0, 0, 0);
    return ComOpen(board, port, speed, 'N', 8, 1);
  }

  // What the board sent, once the machine has delivered every interrupt.
  std::string Sent() {
    machine.Settle();
    return modem.TakeTransmitted();
  }

  void Receive(std::string_view bytes) {
    modem.Send(bytes);
    machine.Settle();
  }

  std::string ReadAll() {
    std::string out;
    uint8_t byte = 0;
    while (ComReadByte(board, byte))
      out.push_back(static_cast<char>(byte));
    return out;
  }

  std::vector<uint8_t> WritesTo(uint16_t port) {
    std::vector<uint8_t> out;
    for (const platform::PortWrite& w : port_writes.Take()) {
      if (w.port == port) out.push_back(w.value);
    }
    return out;
  }

  platform::VirtualClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::PortWriteLog port_writes{machine};
  platform::Printer printer;
  platform::SimModem modem;
  Board board;
  std::function<void()> script;
};
