// Callers in a web browser next to callers over telnet, in one run, against
// the built program on a copy of the starter board with a telnet and a web
// listener on its line: key-to-echo at the name prompt (a key and a
// backspace, each echoed)
//   - on a bare socket to the telnet listener;
//   - on a bare WebSocket to the web listener (the client of the listener's
//     tests: the board's side of a browser call, no browser in the way);
//   - in one headless Chromium, timed inside the browser: in the page, from
//     the key handed to the terminal as typed to the echo written into it;
//     and on a bare WebSocket of the browser's own (no terminal, no page
//     script), from the message sent to the echo's message arriving;
// and the page's load in that browser: the bytes it fetches and the time to
// its load event and to its WebSocket's opening, on a first visit (an empty
// cache) and on a return (the files revalidated, 304 Not Modified).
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

// One browser for every browser benchmark of the run.
Chromium* Browser(std::string* why) {
  static Chromium* browser = [why] {
    auto* started = new Chromium;
    if (!started->Start(why)) {
      delete started;
      return static_cast<Chromium*>(nullptr);
    }
    return started;
  }();
  if (browser == nullptr && why->empty()) *why = "chromium did not start";
  return browser;
}

bool NamePromptShown(Chromium& browser, const Chromium::Tab& tab) {
  return browser.WaitUntil(tab,
                           "window.orbinexTerminal && (function (b) {"
                           " for (var y = 0; y < 25; ++y)"
                           "  if (b.getLine(b.viewportY + y).translateToString(true)"
                           "      .indexOf('Name?') >= 0) return true;"
                           " return false; })(window.orbinexTerminal.buffer.active)",
                           std::chrono::seconds(10));
}

// A key typed into the page's terminal, and the milliseconds until the
// terminal has written the echo the board sent back.
std::string PageEchoRound(const std::string& key) {
  return "new Promise(function (resolve) {\n"
         "  var term = window.orbinexTerminal, start, heard = false;\n"
         "  var row = function () { var b = term.buffer.active;\n"
         "    return b.getLine(b.viewportY + b.cursorY).translateToString(true); };\n"
         "  var before = row();\n"
         "  var written = term.onWriteParsed(function () {\n"
         "    if (row() === before) return;\n"
         "    written.dispose();\n"
         "    resolve(performance.now() - start);\n"
         "  });\n"
         "  start = performance.now();\n"
         "  term.input('" +
         key +
         "', true);\n"
         "})";
}

void BM_KeyToEchoInThePage(benchmark::State& state) {
  std::string why;
  Chromium* browser = Browser(&why);
  if (browser == nullptr) return state.SkipWithError(why.c_str());
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  const auto tab = browser->Open(b.origin() + "/");
  if (!tab) return state.SkipWithError("no tab");
  if (!NamePromptShown(*browser, *tab)) return state.SkipWithError("no name prompt");
  const std::string rounds[2] = {PageEchoRound("A"), PageEchoRound("\\x7f")};
  bool key = true;
  for (auto _ : state) {
    const auto took = browser->Evaluate(*tab, rounds[key ? 0 : 1]);
    if (!took || !took->is_number()) return state.SkipWithError("no echo");
    state.SetIterationTime(took->get<double>() / 1000.0);
    key = !key;
  }
  browser->Close(*tab);
}
BENCHMARK(BM_KeyToEchoInThePage)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A bare WebSocket in the same browser, opened by a plain document of the
// listener's (its origin is the page's), and one message's echo.
const std::string kBareSocket = R"(new Promise(function (resolve) {
  var socket = new WebSocket('ws://' + location.host + '/line', 'orbinex'), got = '';
  socket.onmessage = function (event) {
    got += event.data;
    if (got.indexOf('Name? ') >= 0) { window.bareSocket = socket; resolve(true); }
  };
}))";

std::string BareEchoRound(const std::string& key, const std::string& echo) {
  return "new Promise(function (resolve) {\n"
         "  var socket = window.bareSocket, got = '', start;\n"
         "  socket.onmessage = function (event) {\n"
         "    got += event.data;\n"
         "    if (got.indexOf('" +
         echo +
         "') >= 0) resolve(performance.now() - start);\n"
         "  };\n"
         "  start = performance.now();\n"
         "  socket.send('" +
         key +
         "');\n"
         "})";
}

void BM_KeyToEchoBareWebSocketInTheBrowser(benchmark::State& state) {
  std::string why;
  Chromium* browser = Browser(&why);
  if (browser == nullptr) return state.SkipWithError(why.c_str());
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  const auto tab = browser->Open(b.origin() + "/xterm.css");
  if (!tab || !browser->WaitUntil(*tab, "document.readyState === 'complete'"))
    return state.SkipWithError("no tab");
  const auto open = browser->Evaluate(*tab, kBareSocket);
  if (!open || !open->is_boolean()) return state.SkipWithError("no name prompt");
  const std::string rounds[2] = {BareEchoRound("A", "A"), BareEchoRound("\\x7f", "\\b \\b")};
  bool key = true;
  for (auto _ : state) {
    const auto took = browser->Evaluate(*tab, rounds[key ? 0 : 1]);
    if (!took || !took->is_number()) return state.SkipWithError("no echo");
    state.SetIterationTime(took->get<double>() / 1000.0);
    key = !key;
  }
  browser->Close(*tab);
}
BENCHMARK(BM_KeyToEchoBareWebSocketInTheBrowser)
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Notes when the page's WebSocket opened.
const std::string kNoteOpening = R"(
(function () {
  var Original = window.WebSocket;
  function Noting(url, protocols) {
    var socket = new Original(url, protocols);
    socket.addEventListener('open', function () { window.openedAt = performance.now(); });
    return socket;
  }
  Noting.prototype = Original.prototype;
  ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (k) { Noting[k] = Original[k]; });
  window.WebSocket = Noting;
})();
)";

// The page loaded in a tab, again and again (leaving it hangs up, so each
// load is a new call): milliseconds to the load event, as the iteration's
// time, and to the WebSocket's opening, and the bytes fetched.
void PageLoads(benchmark::State& state, bool empty_cache) {
  std::string why;
  Chromium* browser = Browser(&why);
  if (browser == nullptr) return state.SkipWithError(why.c_str());
  RunningBoard b;
  if (!b.listening) return state.SkipWithError("the board did not start");
  const auto tab = browser->Open("about:blank", kNoteOpening);
  if (!tab) return state.SkipWithError("no tab");
  const auto load = [&] {
    browser->Navigate(*tab, b.origin() + "/");
    return browser->WaitUntil(*tab,
                              "document.readyState === 'complete' && performance.getEntriesByType("
                              "'navigation')[0].loadEventEnd > 0 && document.getElementById("
                              "'status').dataset.state === 'connected'",
                              std::chrono::seconds(10));
  };
  // A return visit comes after a first one.
  if (!empty_cache && !load()) return state.SkipWithError("the page did not load");
  double bytes = 0;
  double connected = 0;
  for (auto _ : state) {
    if (empty_cache)
      browser->Call("Network.clearBrowserCache", nlohmann::json::object(), tab->session);
    if (!load()) return state.SkipWithError("the page did not load");
    const auto took = browser->Evaluate(*tab, R"((function () {
      var load = performance.getEntriesByType('navigation')[0], bytes = load.transferSize;
      performance.getEntriesByType('resource').forEach(function (r) { bytes += r.transferSize; });
      return [load.loadEventEnd, window.openedAt || 0, bytes]; })())");
    if (!took || !took->is_array()) return state.SkipWithError("no timing");
    state.SetIterationTime((*took)[0].get<double>() / 1000.0);
    connected += (*took)[1].get<double>();
    bytes += (*took)[2].get<double>();
  }
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["connected_ms"] =
      benchmark::Counter(connected, benchmark::Counter::kAvgIterations);
  browser->Close(*tab);
}

void BM_PageLoadFirstVisit(benchmark::State& state) {
  PageLoads(state, true);
}
BENCHMARK(BM_PageLoadFirstVisit)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageLoadReturnVisit(benchmark::State& state) {
  PageLoads(state, false);
}
BENCHMARK(BM_PageLoadReturnVisit)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
