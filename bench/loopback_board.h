// A board on the real clock behind the emulated UART and the virtual modem,
// called by a telnet client on 127.0.0.1 that reads whatever arrives, as a
// telnet client does. The benchmark sends an end mark after each run and
// waits until the caller has read it; a caller given prompts to answer types
// Enter whenever what it has read ends with one of them (the board then waits
// for a key there).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "platform/console/text_screen.h"
#include "platform/lines/virtual_modem.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

inline constexpr std::string_view kEndMark = "\x1B[END]";

struct LoopbackBoard {
  explicit LoopbackBoard(std::vector<std::string> prompts = {}) : prompts_(std::move(prompts)) {
    platform::VirtualModemOptions options;
    options.port = 0;
    options.ring_cycle_ms = 1000;
    options.ring_on_ms = 200;
    modem = std::make_unique<platform::VirtualModem>(options);
    modem->Start(nullptr);
    // The board's waits sleep on the machine's halt, as in the program.
    clock.SetSleeper(&machine);
    machine.ConnectLine(1, modem.get());
    board.config.COMPORT = 1;
    board.config.TOPBAUD = 2400;
    board.config.MODMSTR = "ATE0V0S0=0";
    board.config.MODMANS = "ATA";
    ComInit(board, 2048, 2048, 0, 0, 0);
    ComOpen(board, 1, 2400, 'N', 8, 1);
    std::thread wait([this] { WaitForCaller(board); });
    // The wait screen is up once the modem has been set up.
    for (int i = 0; i < 1000 && !WaitScreenShown(); ++i)
      clock.Delay(10);
    caller = std::make_unique<platform::testing::LoopbackCaller>(modem->ListeningPort());
    // Echo and SGA taken, binary refused, as a plain telnet client does.
    caller->Read(15);
    caller->Send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfe\x00\xff\xfc\x00", 15));
    wait.join();
    reader = std::thread([this] { Read(); });
  }
  ~LoopbackBoard() {
    board.Ending = true;
    ComShutdown(board);
    clock.SetSleeper(nullptr);
    machine.ConnectLine(1, nullptr);
    modem->Stop();
    reader.join();
    machine.Stop();
  }
  bool WaitScreenShown() const {
    for (int row = 1; row <= 25; ++row) {
      if (screen.RowText(row).find("Press F5 for LOCAL") != std::string::npos) return true;
    }
    return false;
  }
  // Counts the end marks and answers the prompts. (Waiting for a full buffer
  // would hold the last short piece of every run until the caller's patience
  // ran out.)
  void Read() {
    std::string tail;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(caller->fd(), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      received.fetch_add(static_cast<uint64_t>(n));
      tail.append(buffer, static_cast<size_t>(n));
      for (size_t at = tail.find(kEndMark); at != std::string::npos; at = tail.find(kEndMark)) {
        marks.fetch_add(1);
        tail.erase(0, at + kEndMark.size());
      }
      for (const std::string& prompt : prompts_) {
        if (tail.size() >= prompt.size() &&
            tail.compare(tail.size() - prompt.size(), prompt.size(), prompt) == 0) {
          caller->Send("\r");
          tail.clear();
          break;
        }
      }
      constexpr size_t kKept = 128;
      if (tail.size() > kKept) tail.erase(0, tail.size() - kKept);
    }
  }
  // Sends the end mark and waits until the caller has read it.
  void AwaitCaller(int iteration) {
    for (char c : kEndMark)
      ComSendByte(board, static_cast<uint8_t>(c));
    while (marks.load() < iteration && CarrierPresent(board))
      clock.Delay(1);
  }

  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  TempDir dir;
  Board board{BoardPlatform{clock, screen, keyboard, machine, printer}, dir.path()};
  std::unique_ptr<platform::VirtualModem> modem;
  std::unique_ptr<platform::testing::LoopbackCaller> caller;
  std::thread reader;
  std::atomic<int> marks{0};
  std::atomic<uint64_t> received{0};

 private:
  std::vector<std::string> prompts_;
};
