// The board's own line code on the real clock over the virtual modem, for
// tests that call it over loopback: the machine's halt as the board's sleep,
// short ring cycles, the port opened at 2400 bit/s with the modem commands a
// starter board would give, and the wait screen to wait for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/board.h"
#include "core/serial_driver.h"
#include "platform/lines/virtual_modem.h"
#include "tests/harness/temp_dir.h"

struct BoardOnVirtualModem {
  explicit BoardOnVirtualModem(bool telnet) {
    platform::VirtualModemOptions options;
    options.telnet = telnet;
    options.port = 0;
    options.ring_cycle_ms = 3000;
    options.ring_on_ms = 500;
    modem = std::make_unique<platform::VirtualModem>(options);
    EXPECT_TRUE(modem->Start(nullptr));
    // The board's waits sleep on the machine's halt, as in the program.
    clock.SetSleeper(&machine);
    machine.ConnectLine(1, modem.get());
    board.config.COMPORT = 1;
    board.config.TOPBAUD = 2400;
    board.config.MODMRES = "ATZ";
    board.config.MODMSTR = "ATE0V0S0=0";
    board.config.MODMANS = "ATA";
    board.config.MODMHNG = "ATH0";
    board.config.MDMDELY = 0;
    ComInit(board, 2048, 2048, 0, 0, 0);
    EXPECT_TRUE(ComOpen(board, 1, 2400, 'N', 8, 1));
  }
  ~BoardOnVirtualModem() {
    board.Ending = true;
    ComShutdown(board);
    clock.SetSleeper(nullptr);
    machine.ConnectLine(1, nullptr);
    modem->Stop();
    machine.Stop();
  }
  // Waits until the wait screen is up, so the modem's replies to the
  // initialisation have been flushed.
  bool WaitScreenShown() {
    for (int i = 0; i < 1000; ++i) {
      if (Screen().find("Press F5 for LOCAL") != std::string::npos) return true;
      clock.Delay(10);
    }
    return false;
  }
  std::string Screen() const {
    std::string text;
    for (int row = 0; row < 25; ++row)
      text += screen.RowText(row) + "\n";
    return text;
  }

  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  TempDir dir;
  Board board{BoardPlatform{clock, screen, keyboard, machine, printer}, dir.path()};
  std::unique_ptr<platform::VirtualModem> modem;
};
