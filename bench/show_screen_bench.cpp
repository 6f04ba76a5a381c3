// A 64 KiB display screen shown to a caller, next to the same bytes written by
// the terminal output alone (SendText, 80 characters at a time).
//
// Loopback: the board on the real clock behind the emulated UART and the
// virtual modem, the caller a telnet client on 127.0.0.1 that reads until the
// end mark sent after each showing. Simulated modem: the same over the
// simulated modem on the virtual clock, which lets the UART drain whenever
// the transmit ring is full.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/board.h"
#include "core/display_screens.h"
#include "core/terminal_output.h"
#include "line/modem.h"
#include "line/serial_driver.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/sim_modem.h"
#include "platform/text_screen.h"
#include "platform/virtual_modem.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

constexpr size_t kScreenBytes = 64 * 1024;
constexpr std::string_view kEndMark = "\x1B[END]";

std::string ScreenText() {
  std::string text;
  for (int i = 0; text.size() < kScreenBytes; ++i) {
    text += "Line " + std::to_string(i) + " of the bulletin, with some words to fill it out.\r\n";
  }
  text.resize(kScreenBytes);
  return text;
}

// The two ways of sending the screen's bytes.
void ShowTheScreen(Board& board, const std::string&) {
  ShowScreen(board, "BIG", 'Y', false);
}
void SendTheBytes(Board& board, const std::string& text) {
  for (size_t i = 0; i < text.size(); i += 80) {
    SendText(board, std::string_view(text).substr(i, 80));
  }
}

struct LoopbackBoard {
  LoopbackBoard() {
    platform::VirtualModemOptions options;
    options.port = 0;
    options.ring_cycle_ms = 1000;
    options.ring_on_ms = 200;
    modem = std::make_unique<platform::VirtualModem>(options);
    modem->Start(nullptr);
    clock.SetSleeper(&machine);
    machine.ConnectLine(1, modem.get());
    board.config.COMPORT = 1;
    board.config.TOPBAUD = 2400;
    board.config.MODMSTR = "ATE0V0S0=0";
    board.config.MODMANS = "ATA";
    board.config.MENUDRV = "MENUS/";
    dir.Write("MENUS/BIG.ASC", text);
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
  // The caller reads whatever has arrived, as a telnet client does, and
  // counts the end marks. (Waiting for a full buffer would hold the last
  // short piece of every showing until the caller's patience ran out.)
  void Read() {
    std::string tail;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(caller->fd(), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      tail.append(buffer, static_cast<size_t>(n));
      for (size_t at = tail.find(kEndMark); at != std::string::npos; at = tail.find(kEndMark)) {
        marks.fetch_add(1);
        tail.erase(0, at + kEndMark.size());
      }
      if (tail.size() > kEndMark.size()) tail.erase(0, tail.size() - kEndMark.size());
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
  const std::string text = ScreenText();
  Board board{BoardPlatform{clock, screen, keyboard, machine, printer}, dir.path()};
  std::unique_ptr<platform::VirtualModem> modem;
  std::unique_ptr<platform::testing::LoopbackCaller> caller;
  std::thread reader;
  std::atomic<int> marks{0};
};

void Loopback(benchmark::State& state, void (*send)(Board&, const std::string&)) {
  LoopbackBoard b;
  if (!CarrierPresent(b.board)) {
    state.SkipWithError("the loopback caller did not get through");
    return;
  }
  int iteration = 0;
  for (auto _ : state) {
    send(b.board, b.text);
    b.AwaitCaller(++iteration);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
void BM_LoopbackShowScreen64K(benchmark::State& state) {
  Loopback(state, ShowTheScreen);
}
void BM_LoopbackSendText64K(benchmark::State& state) {
  Loopback(state, SendTheBytes);
}
BENCHMARK(BM_LoopbackShowScreen64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackSendText64K)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SimulatedBoard {
  SimulatedBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
    clock.SetSettleHook([this] {
      machine.Settle();
      return true;
    });
    machine.ConnectLine(1, &modem);
    ComInit(board, 2048, 2048, 0, 0, 0);
    ComOpen(board, 1, 9600, 'N', 8, 1);
    modem.SetCarrier(true);
    board.config.MENUDRV = "MENUS/";
    dir.Write("MENUS/BIG.ASC", text);
  }
  ~SimulatedBoard() {
    clock.SetSettleHook(nullptr);
    ComShutdown(board);
    machine.ConnectLine(1, nullptr);
  }

  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  platform::SimModem modem;
  const std::string text = ScreenText();
  Board board;
};

void Simulated(benchmark::State& state, void (*send)(Board&, const std::string&)) {
  SimulatedBoard b;
  size_t received = 0;
  for (auto _ : state) {
    send(b.board, b.text);
    b.machine.Settle();
    received = b.modem.TakeTransmitted().size();
  }
  state.counters["received"] = static_cast<double>(received);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
void BM_SimulatedShowScreen64K(benchmark::State& state) {
  Simulated(state, ShowTheScreen);
}
void BM_SimulatedSendText64K(benchmark::State& state) {
  Simulated(state, SendTheBytes);
}
BENCHMARK(BM_SimulatedShowScreen64K)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimulatedSendText64K)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
