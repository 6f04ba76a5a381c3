// The start of a DOS door: from the caller's D at the main menu to the
// door's first byte on the caller's screen, through the whole path (the
// board writes DOOR.SYS, plans the run, starts DOSBox headless, which mounts
// the drives, runs the port helper and DOOR.BAT, whose door greets over the
// COM port joined to the caller's line). One board serves every iteration;
// the caller leaves the door with Q each time. The goal is under 1.5 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"

namespace {

void BM_DosDoorStart(benchmark::State& state) {
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  if (!e2e::LayOutBoard(dir, port)) return state.SkipWithError("no board");
  e2e::SetConfigLine(dir, "DRIVE_D", dir.File("GAMES"));
  std::filesystem::create_directories(dir.File("GAMES/UART"));
  const std::string sources = ORBINEX_DOS_DOORS_DIR;
  if (RunShellCommand("nasm -f bin -I " + ShellQuoted(sources + "/") + " -o " +
                      ShellQuoted(dir.File("GAMES/UART/UARTDOOR.COM")) + " " +
                      ShellQuoted(sources + "/uart_door.asm"))
          .exit_code != 0)
    return state.SkipWithError("nasm did not build the door");
  dir.WriteProgram("DOOR.BAT", "@ECHO OFF\r\nD:\r\nCD \\UART\r\nUARTDOOR.COM C:\\DOOR.SYS\r\n",
                   0644);
  std::unique_ptr<e2e::Child> board = e2e::StartBoard(dir, port);
  if (!board) return state.SkipWithError("the board did not start");
  e2e::TelnetCaller caller(port, true);
  if (!caller.connected() || !e2e::Register(caller, "ann caller", "Caller7") ||
      !caller.WaitFor(" Select Option: "))
    return state.SkipWithError("no caller at the menu");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    caller.Type("d");
    if (!caller.WaitFor("U")) return state.SkipWithError("the door did not start");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!caller.WaitFor("Q leaves.\r\n") || !e2e::AnswerKey(caller, 'Q', " Select Option: "))
      return state.SkipWithError("the door did not end");
  }
}
BENCHMARK(BM_DosDoorStart)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
