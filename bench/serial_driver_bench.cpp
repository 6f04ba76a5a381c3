// The serial driver over the emulated UART and its interrupt thread, with the
// simulated modem on the far side: bytes per second queued by ComSendByte
// until the modem has them all, the same in blocks of 512 through
// ComSendBytes (as a screen goes out), and bytes per second from the modem through
// the handler's receive ring to ComReadByte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/serial_driver.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/sim_modem.h"
#include "tests/doubles/virtual_clock.h"

namespace {

constexpr size_t kScreenBytes = 64 * 1024;

struct Line {
  Line() : board({clock, screen, keyboard, machine, printer}, "/nonexistent") {
    clock.SetRunning(true);
    machine.ConnectLine(1, &modem);
    ComInit(board, 2048, 2048, 0, 0, 0);
    ComOpen(board, 1, 9600, 'N', 8, 1);
  }
  ~Line() {
    ComShutdown(board);
    machine.ConnectLine(1, nullptr);
    machine.Stop();
  }
  platform::VirtualClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  platform::SimModem modem;
  Board board;
};

void BM_SendScreen(benchmark::State& state) {
  Line line;
  for (auto _ : state) {
    for (size_t i = 0; i < kScreenBytes; ++i) {
      ComSendByte(line.board, static_cast<uint8_t>('A' + i % 26));
    }
    line.machine.Settle();
    benchmark::DoNotOptimize(line.modem.TakeTransmitted());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_SendScreen)->Unit(benchmark::kMillisecond);

void BM_SendScreenInBlocks(benchmark::State& state) {
  Line line;
  std::vector<uint8_t> screen(kScreenBytes);
  for (size_t i = 0; i < kScreenBytes; ++i)
    screen[i] = static_cast<uint8_t>('A' + i % 26);
  const std::span<const uint8_t> all(screen);
  for (auto _ : state) {
    for (size_t at = 0; at < all.size(); at += 512)
      ComSendBytes(line.board, all.subspan(at, std::min<size_t>(512, all.size() - at)));
    line.machine.Settle();
    benchmark::DoNotOptimize(line.modem.TakeTransmitted());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScreenBytes));
}
BENCHMARK(BM_SendScreenInBlocks)->Unit(benchmark::kMillisecond);

void BM_ReceiveAndRead(benchmark::State& state) {
  Line line;
  const std::string chunk(1000, 'k');
  for (auto _ : state) {
    line.modem.Send(chunk);
    size_t got = 0;
    uint8_t byte = 0;
    while (got < chunk.size()) {
      if (ComReadByte(line.board, byte)) ++got;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_ReceiveAndRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
