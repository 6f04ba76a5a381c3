// A 64 KiB display screen shown to a caller, next to the same bytes written by
// the terminal output alone (SendText, 80 characters at a time).
//
// Loopback: the board on the real clock behind the emulated UART and the
// virtual modem, the caller a telnet client on 127.0.0.1 that reads until the
// end mark sent after each showing. Simulated modem: the same over the
// simulated modem on the virtual clock, which lets the UART drain whenever
// the transmit ring is full.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/loopback_board.h"
#include "core/board.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/sim_modem.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace {

constexpr size_t kScreenBytes = 64 * 1024;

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

void Loopback(benchmark::State& state, void (*send)(Board&, const std::string&)) {
  LoopbackBoard b;
  const std::string text = ScreenText();
  b.board.config.MENUDRV = "MENUS/";
  b.dir.Write("MENUS/BIG.ASC", text);
  if (!CarrierPresent(b.board)) {
    state.SkipWithError("the loopback caller did not get through");
    return;
  }
  int iteration = 0;
  for (auto _ : state) {
    send(b.board, text);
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
