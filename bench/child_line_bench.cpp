// A child program's output reaching a loopback telnet caller through the
// program runner and the virtual modem (the child in the UART's place), next
// to the same child writing straight to a socket:
//   - ThroughModem/pipes:    a transfer program's path (cat to a pipe, read by
//                            the modem's thread, telnet-encoded, sent);
//   - ThroughModem/terminal: a door's path (a pseudo-terminal, its output also
//                            put through the local screen's ANSI interpreter);
//   - StraightToSocket:      cat with the caller's socket as its output.
// The payload is 8 MiB of listing lines with colour sequences; the caller
// agreed to binary, so the telnet layer only doubles 0xFF (there is none).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "platform/console/text_screen.h"
#include "platform/lines/virtual_modem.h"
#include "platform/process/child_process.h"
#include "tests/harness/temp_dir.h"

namespace {

constexpr size_t kPayloadSize = 8 << 20;

std::string Payload() {
  const std::string line =
      "\x1b[1;33m  1\x1b[0;36m  ORBINEX.ZIP  \x1b[37m 123456  03-05-93  The board itself\r\n";
  std::string payload;
  while (payload.size() + line.size() <= kPayloadSize)
    payload += line;
  payload.append(kPayloadSize - payload.size(), '.');
  return payload;
}

void ReadExactly(int fd, size_t count) {
  std::string buffer(1 << 16, '\0');
  while (count > 0) {
    const ssize_t n = recv(fd, buffer.data(), std::min(buffer.size(), count), 0);
    if (n <= 0) return;
    count -= static_cast<size_t>(n);
  }
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// The board's UART while the child runs: it takes nothing and hears the carrier.
class IdleUart final : public platform::LinePort {
 public:
  void ReceiveByte(uint8_t) override {}
  size_t ReceiveRoom() const override { return 0; }
  void SetModemStatus(platform::ModemStatus status) override { dcd = status.dcd; }
  std::atomic<bool> dcd{false};
};

// A telnet call answered at once, the caller agreeing to everything offered.
struct Call {
  Call() {
    platform::VirtualModemOptions options;
    options.port = 0;
    options.ring_on_ms = 10;
    modem = std::make_unique<platform::VirtualModem>(options);
    modem->Start(nullptr);
    modem->Attach(&uart);
    modem->ModemControl(true, true);
    for (char c : std::string("ATE0Q1S0=1\r"))
      modem->Transmit(static_cast<uint8_t>(c));
    caller = Connect(modem->ListeningPort());
    const std::string yes("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15);
    send(caller, yes.data(), yes.size(), 0);
    ReadExactly(caller, 15);
    while (!uart.dcd)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.SetLineSource([this](int) { return modem->LineForChild(); });
  }
  ~Call() {
    close(caller);
    modem->Stop();
    modem->Attach(nullptr);
  }
  IdleUart uart;
  std::unique_ptr<platform::VirtualModem> modem;
  int caller = -1;
  platform::TextScreen screen;
  platform::RealProgramRunner runner{screen};
};

void BM_ThroughModem(benchmark::State& state) {
  const bool terminal = state.range(0) != 0;
  TempDir dir;
  const std::string payload = Payload();
  dir.Write("PAYLOAD.BIN", payload);
  Call call;
  platform::ChildRequest request;
  request.command = "/bin/cat";
  request.arguments = {"PAYLOAD.BIN"};
  request.directory = dir.path();
  request.streams = terminal ? platform::ChildStreams::kTerminal : platform::ChildStreams::kPipes;
  request.line_com = 1;
  // The terminal ends each line feed with a CR of its own.
  const size_t wire =
      payload.size() + (terminal ? std::count(payload.begin(), payload.end(), '\n') : 0);
  for (auto _ : state) {
    std::thread reader([&] { ReadExactly(call.caller, wire); });
    const platform::ChildResult result = call.runner.Run(request);
    reader.join();
    if (result.dos_error != 0 || result.exit_code != 0) state.SkipWithError("the child failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
  state.SetLabel(terminal ? "terminal" : "pipes");
}
BENCHMARK(BM_ThroughModem)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StraightToSocket(benchmark::State& state) {
  TempDir dir;
  const std::string payload = Payload();
  dir.Write("PAYLOAD.BIN", payload);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int caller = Connect(ntohs(address.sin_port));
  const int line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const std::string path = dir.File("PAYLOAD.BIN");
  for (auto _ : state) {
    std::thread reader([&] { ReadExactly(caller, payload.size()); });
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(line, STDOUT_FILENO);
      execl("/bin/cat", "cat", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
  close(line);
  close(caller);
  close(listener);
}
BENCHMARK(BM_StraightToSocket)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
