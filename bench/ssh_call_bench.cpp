// Callers over SSH next to callers over telnet, against the built program on
// a copy of the starter board with both listeners on its line:
//   - key-to-echo at the name prompt (a key and a backspace, each echoed),
//     through the OpenSSH client, through the telnet client, and on a bare
//     socket to the telnet listener (no client program in the way);
//   - the time from starting the client to the board's name prompt, for SSH
//     (key exchange included) and for telnet, with the starter board's
//     500 ms pause after the connect result (MDMDELY) and without it; the
//     board's turn-around between calls is left out of the timing.
// Run from the build tree: bench/ssh_call_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/ssh_client.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace {

using platform::testing::LoopbackCaller;

const std::string kNamePrompt = "What Is Your First & Last Name? ";

struct RunningBoard {
  // modem_delay_ms: the board's MDMDELY, its pause after the connect result
  // (the starter board's is 500).
  explicit RunningBoard(int modem_delay_ms = 500) {
    if (!e2e::LayOutBoard(dir, telnet_port)) return;
    e2e::SetConfigLine(dir, "MDMDELY", std::to_string(modem_delay_ms));
    e2e::SetConfigLine(dir, "COM1DEV",
                       "TELNET 127.0.0.1:" + std::to_string(telnet_port) +
                           " SSH 127.0.0.1:" + std::to_string(ssh_port));
    board = e2e::StartBoard(dir, telnet_port);
    for (int i = 0; i < 500 && board != nullptr && !e2e::Listening(ssh_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    listening = board != nullptr && e2e::Listening(ssh_port);
  }
  TempDir dir;
  const uint16_t telnet_port = e2e::FreePort();
  const uint16_t ssh_port = e2e::FreePort();
  std::unique_ptr<e2e::Child> board;
  bool listening = false;
};

SshClient::Options SshOnPipes() {
  SshClient::Options options;
  options.arguments = {"-tt"};
  options.pty = false;
  return options;
}

// A letter comes back as itself, a backspace as backspace, blank, backspace.
template <typename Caller>
bool EchoRounds(benchmark::State& state, Caller& caller) {
  bool key = true;
  for (auto _ : state) {
    caller.Type(key ? "A" : "\b");
    if (!caller.WaitFor(key ? "A" : "\b \b")) return false;
    key = !key;
  }
  return true;
}

void BM_KeyToEchoSsh(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  SshClient caller(b.ssh_port, SshOnPipes());
  if (!caller.WaitFor(kNamePrompt)) return state.SkipWithError("no name prompt");
  if (!EchoRounds(state, caller)) state.SkipWithError("no echo");
}
BENCHMARK(BM_KeyToEchoSsh)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_KeyToEchoTelnetClient(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  e2e::TelnetClient caller(b.telnet_port);
  if (!caller.WaitFor(kNamePrompt)) return state.SkipWithError("no name prompt");
  if (!EchoRounds(state, caller)) state.SkipWithError("no echo");
}
BENCHMARK(BM_KeyToEchoTelnetClient)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_KeyToEchoTelnetSocket(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  LoopbackCaller caller(b.telnet_port);
  std::string got;
  while (got.find(kNamePrompt) == std::string::npos) {
    const std::string part = caller.Read(1);
    if (part.empty()) return state.SkipWithError("no name prompt");
    got += part;
  }
  bool key = true;
  for (auto _ : state) {
    caller.Send(key ? "A" : "\b");
    if (caller.Read(key ? 1 : 3).empty()) return state.SkipWithError("no echo");
    key = !key;
  }
}
BENCHMARK(BM_KeyToEchoTelnetSocket)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Each round one call, up to the name prompt; the client then hangs up and
// the board is given time to be ready again, outside the timing.
template <typename Dial>
void ConnectRounds(benchmark::State& state, Dial dial) {
  for (auto _ : state) {
    if (!dial()) return state.SkipWithError("no name prompt");
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    state.ResumeTiming();
  }
}

void BM_ConnectToNamePromptSsh(benchmark::State& state) {
  RunningBoard b(static_cast<int>(state.range(0)));
  if (!b.listening) return state.SkipWithError("the board did not start");
  ConnectRounds(state, [&] {
    SshClient caller(b.ssh_port, SshOnPipes());
    return caller.WaitFor(kNamePrompt);
  });
}
BENCHMARK(BM_ConnectToNamePromptSsh)
    ->Arg(500)
    ->Arg(0)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConnectToNamePromptTelnet(benchmark::State& state) {
  RunningBoard b(static_cast<int>(state.range(0)));
  if (!b.listening) return state.SkipWithError("the board did not start");
  ConnectRounds(state, [&] {
    e2e::TelnetClient caller(b.telnet_port);
    return caller.WaitFor(kNamePrompt);
  });
}
BENCHMARK(BM_ConnectToNamePromptTelnet)
    ->Arg(500)
    ->Arg(0)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
