// Callers in a web browser next to callers over telnet, in one run, against
// the built program on a copy of the starter board with a telnet and a web
// listener on its line: key-to-echo at the name prompt (a key and a
// backspace, each echoed)
//   - on a bare socket to the telnet listener;
//   - on a bare WebSocket to the web listener (the client of the listener's
//     tests: the board's side of a browser call, no browser in the way);
//   - in headless Chromium, timed inside the page: from the terminal handing
//     over the key to the echo's message arriving on the page's WebSocket.
// Run from the build tree: bench/web_call_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/harness/chromium.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/web_socket_client.h"
#include "tests/platform/line_test_support.h"

namespace {

using platform::testing::LoopbackCaller;

const std::string kNamePrompt = "What Is Your First & Last Name? ";

struct RunningBoard {
  RunningBoard() {
    if (!e2e::LayOutBoard(dir, telnet_port)) return;
    e2e::SetConfigLine(dir, "COM1DEV",
                       "TELNET 127.0.0.1:" + std::to_string(telnet_port) +
                           " WEB 127.0.0.1:" + std::to_string(web_port));
    board = e2e::StartBoard(dir, telnet_port);
    for (int i = 0; i < 500 && board != nullptr && !e2e::Listening(web_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    listening = board != nullptr && e2e::Listening(web_port);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(web_port); }
  TempDir dir;
  const uint16_t telnet_port = e2e::FreePort();
  const uint16_t web_port = e2e::FreePort();
  std::unique_ptr<e2e::Child> board;
  bool listening = false;
};

void BM_KeyToEchoTelnetSocket(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  LoopbackCaller caller(b.telnet_port);
  if (caller.ReadUntil(kNamePrompt).empty()) return state.SkipWithError("no name prompt");
  bool key = true;
  for (auto _ : state) {
    caller.Send(key ? "A" : "\b");
    if (caller.ReadUntil(key ? "A" : "\b \b").empty()) return state.SkipWithError("no echo");
    key = !key;
  }
}
BENCHMARK(BM_KeyToEchoTelnetSocket)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_KeyToEchoWebSocket(benchmark::State& state) {
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  WebSocketClient caller;
  if (!caller.Connect(b.web_port, b.origin())) return state.SkipWithError("no WebSocket");
  std::string text;
  if (!caller.ReadUntil(kNamePrompt, text)) return state.SkipWithError("no name prompt");
  bool key = true;
  for (auto _ : state) {
    text.clear();
    // The browser's Backspace is DEL; the board echoes backspace, blank,
    // backspace.
    caller.SendText(key ? "A" : "\x7f");
    if (!caller.ReadUntil(key ? "A" : "\b \b", text)) return state.SkipWithError("no echo");
    key = !key;
  }
}
BENCHMARK(BM_KeyToEchoWebSocket)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps the page's WebSocket where the timing script finds it.
const std::string kKeepSocket = R"(
(function () {
  var Original = window.WebSocket;
  function Kept(url, protocols) {
    var socket = new Original(url, protocols);
    window.benchSocket = socket;
    return socket;
  }
  Kept.prototype = Original.prototype;
  ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (k) { Kept[k] = Original[k]; });
  window.WebSocket = Kept;
})();
)";

// One key handed over by the terminal, as its key handling does, and the
// milliseconds until its echo arrives.
std::string EchoRound(const std::string& key, const std::string& echo) {
  return "new Promise(function (resolve) {\n"
         "  var socket = window.benchSocket, got = '', start;\n"
         "  function heard(event) {\n"
         "    got += event.data;\n"
         "    if (got.indexOf('" +
         echo +
         "') < 0) return;\n"
         "    socket.removeEventListener('message', heard);\n"
         "    resolve(performance.now() - start);\n"
         "  }\n"
         "  socket.addEventListener('message', heard);\n"
         "  start = performance.now();\n"
         "  window.orbinexTerminal._core.handler('" +
         key +
         "');\n"
         "})";
}

void BM_KeyToEchoBrowser(benchmark::State& state) {
  Chromium browser;
  std::string why;
  if (!browser.Start(&why)) return state.SkipWithError(why.c_str());
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  const auto tab = browser.Open(b.origin() + "/", kKeepSocket);
  if (!tab) return state.SkipWithError("no tab");
  // The name prompt is on one of the terminal's rows.
  if (!browser.WaitUntil(*tab,
                         "window.orbinexTerminal && (function (b) {"
                         " for (var y = 0; y < 25; ++y)"
                         "  if (b.translateBufferLineToString(b.ydisp + y, true)"
                         "      .indexOf('Name?') >= 0) return true;"
                         " return false; })(window.orbinexTerminal._core.buffer)",
                         std::chrono::seconds(10)))
    return state.SkipWithError("no name prompt");
  const std::string rounds[2] = {EchoRound("A", "A"), EchoRound("\\x7f", "\\b \\b")};
  bool key = true;
  for (auto _ : state) {
    const auto took = browser.Evaluate(*tab, rounds[key ? 0 : 1]);
    if (!took || !took->is_number()) return state.SkipWithError("no echo");
    state.SetIterationTime(took->get<double>() / 1000.0);
    key = !key;
  }
}
BENCHMARK(BM_KeyToEchoBrowser)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
