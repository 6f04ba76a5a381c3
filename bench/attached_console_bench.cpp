// What attached consoles cost the board's thread: a coloured menu put on the
// screen at full speed with no console server, with the server and nobody
// attached, and with consoles attached that read all they are sent or none
// of it (a console that stopped reading), in bytes per second.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/menu_screen.h"
#include "platform/console/console_protocol.h"
#include "platform/console/console_server.h"
#include "platform/console/console_socket.h"
#include "tests/harness/temp_dir.h"

namespace {

// A console that says hello and then reads and drops what comes, or reads
// nothing at all.
class Reader {
 public:
  Reader(const std::string& path, bool reads) : fd_(platform::ConnectConsoleSocket(path)) {
    std::string hello;
    platform::AppendConsoleMessage(hello, platform::ConsoleMessage::kHello,
                                   platform::HelloPayload(platform::ConsoleWish::kConsole));
    [[maybe_unused]] const ssize_t n = send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL);
    if (reads) thread_ = std::thread([this] { Run(); });
  }
  ~Reader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }

 private:
  void Run() {
    char buffer[16384];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && recv(fd_, buffer, sizeof buffer, 0) <= 0) return;
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// range(0): 0 no server, 1 a server with nobody attached, 2 two consoles
// reading, 3 one console that reads nothing.
void BM_MenuWithConsoles(benchmark::State& state) {
  const std::string text = bench::MenuScreen();
  TempDir dir;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::ConsoleServer server(screen, keyboard, [] {});
  std::vector<std::unique_ptr<Reader>> readers;
  if (state.range(0) >= 1) {
    platform::ConsoleServerOptions options;
    options.socket_path = dir.File("orbinex-console.sock");
    std::string error;
    if (!server.Start(options, &error)) state.SkipWithError(error.c_str());
  }
  if (state.range(0) == 2) {
    for (int i = 0; i < 2; ++i)
      readers.push_back(std::make_unique<Reader>(dir.File("orbinex-console.sock"), true));
  }
  if (state.range(0) == 3)
    readers.push_back(std::make_unique<Reader>(dir.File("orbinex-console.sock"), false));
  for (auto _ : state)
    screen.PutText(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  readers.clear();
  server.Stop();
}
BENCHMARK(BM_MenuWithConsoles)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
