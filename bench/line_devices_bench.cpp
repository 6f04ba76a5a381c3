// The virtual modem's cost on loopback, next to plain sockets doing the same:
//   - a 64 KiB screen (text, CR LF, colour sequences) reaching a telnet or raw
//     caller, handed to the modem directly and through the board's serial
//     driver and the emulated UART, against one write of the same bytes to a
//     socket;
//   - a key from the caller echoed back by the board, against a plain TCP
//     echo;
//   - processor time used over 10 s while the modem waits for a caller and
//     while a connected caller sits at a prompt (--benchmark_filter=Cpu).
// The board side is played by a thread that takes bytes from a stand-in UART
// and hands them back to the modem, as the interrupt thread and the driver do.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "platform/lines/telnet_stream.h"
#include "platform/lines/virtual_modem.h"
#include "tests/harness/temp_dir.h"

namespace {

// Bytes from the modem wait here for the board thread.
class QueuePort final : public platform::LinePort {
 public:
  // The modem's side hands bytes over here and Take collects them. One condition variable serves
  // both bytes and carrier, and notify_one is enough because there is one waiter at a time: Call's
  // constructor has finished WaitCarrier before BM_KeyToEcho starts the thread that calls Take.
  void ReceiveByte(uint8_t byte) override {
    std::lock_guard lock(mutex_);
    bytes_.push_back(byte);
    ready_.notify_one();
  }
  // The answer stays the same however many bytes wait; the queue itself has no limit.
  size_t ReceiveRoom() const override { return 2047; }
  void SetModemStatus(platform::ModemStatus status) override {
    std::lock_guard lock(mutex_);
    dcd_ = status.dcd;
    ready_.notify_one();
  }
  // Blocks until a byte or Close comes. Bytes queued before Close are still handed out first, and
  // since a byte is 0 to 255 it can't be mistaken for the -1.
  int Take() {  // -1 once closed
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !bytes_.empty() || closed_; });
    if (bytes_.empty()) return -1;
    int byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  // Has no time limit, and Close doesn't end it: only a status with carrier does.
  void WaitCarrier() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return dcd_; });
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<uint8_t> bytes_;
  bool dcd_ = false;
  bool closed_ = false;
};

int Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  // Without this the kernel may hold back a small write while an earlier one is unacknowledged,
  // which would distort the one-key timings.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Returns early, without telling the caller, when the connection ends or fails. Each recv is
// capped at what is still wanted, so bytes of a following run stay in the socket.
void ReadExactly(int fd, size_t count) {
  char buffer[65536];
  while (count > 0) {
    ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count), 0);
    if (n <= 0) return;
    count -= static_cast<size_t>(n);
  }
}

std::string Screen() {
  std::string screen;
  const std::string line =
      "\x1b[1;33m  1\x1b[0;36m  ORBINEX.ZIP  \x1b[37m 123456  03-05-93  The board itself\r\n";
  // Only whole lines are added, so no colour sequence is cut. A line is 74 bytes: 885 of them make
  // 65490, and 46 dots fill the screen to 65536.
  while (screen.size() + line.size() <= 65536)
    screen += line;
  screen.append(65536 - screen.size(), '.');
  return screen;
}

// A modem on a free port with a caller who refused nothing, answered at once.
struct Call {
  explicit Call(bool telnet) {
    platform::VirtualModemOptions options;
    options.telnet = telnet;
    // Port 0 lets the system choose a free one; ListeningPort tells the caller which.
    options.port = 0;
    modem = std::make_unique<platform::VirtualModem>(options);
    modem->Start(nullptr);
    modem->Attach(&port);
    modem->ModemControl(true, true);
    // Echo and result codes are switched off so that the modem's own words don't join the caller's
    // bytes in the port's queue; S0=1 makes it answer at the first ring.
    for (char c : std::string("ATE0Q1S0=1\r"))
      modem->Transmit(static_cast<uint8_t>(c));
    caller = Connect(modem->ListeningPort());
    if (telnet) {
      // Agree to everything offered, as SyncTERM or PuTTY would.
      const std::string yes("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15);
      // The length is given outright because the reply contains zero bytes, which would end a C
      // string early.
      send(caller, yes.data(), yes.size(), 0);
      // Takes the modem's own negotiation off the socket; left there, it would be counted as the
      // start of the first screen or as an echo.
      ReadExactly(caller, 15);
    }
    // Until there is carrier, transmitted bytes are commands to the modem and not data for the
    // caller.
    port.WaitCarrier();
  }
  ~Call() {
    close(caller);
    // The modem is stopped before its port is taken away. The port is also declared ahead of the
    // modem, so it is destroyed after it.
    modem->Stop();
    modem->Attach(nullptr);
  }
  QueuePort port;
  std::unique_ptr<platform::VirtualModem> modem;
  int caller = -1;
};

// Finds how many bytes the caller must read for one screen, by sending it through a separate
// stream brought to the same agreed state as the modem's. ReadExactly needs the exact count: too
// high and the reader would wait for ever, too low and the rest would spill into the next
// iteration.
size_t WireSize(const std::string& screen, bool telnet) {
  platform::TelnetStream stream(telnet);
  if (telnet) {
    std::string ignored;
    std::string reply;
    const std::string yes("\xff\xfd\x00", 3);
    stream.Receive(reinterpret_cast<const uint8_t*>(yes.data()), yes.size(), ignored, reply);
  }
  std::string wire;
  stream.Send(reinterpret_cast<const uint8_t*>(screen.data()), screen.size(), wire);
  return wire.size();
}

void BM_ScreenToCaller(benchmark::State& state) {
  const bool telnet = state.range(0) != 0;
  Call call(telnet);
  const std::string screen = Screen();
  const size_t wire = WireSize(screen, telnet);
  for (auto _ : state) {
    // The reader runs alongside the sender so that the socket is drained as it fills; the
    // iteration ends when the last byte has reached the caller.
    std::thread reader([&] { ReadExactly(call.caller, wire); });
    for (char c : screen)
      call.modem->Transmit(static_cast<uint8_t>(c));
    reader.join();
  }
  // Counts screen bytes, not wire bytes, so the telnet, raw and plain socket rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
  state.SetLabel(telnet ? "telnet" : "raw");
}
// Wall time is used because much of the work happens outside the benchmark's own thread.
BENCHMARK(BM_ScreenToCaller)->Arg(1)->Arg(0)->UseRealTime();

// The board's own path: ComSendByte into the transmit ring, the emulated
// UART's transmit interrupt, the modem, the caller.
void BM_ScreenThroughDriver(benchmark::State& state) {
  // The telnet option keeps its default, and the 15-byte negotiation and WireSize(text, true)
  // below rely on that being a telnet line.
  platform::VirtualModemOptions options;
  options.port = 0;
  platform::VirtualModem modem(options);
  modem.Start(nullptr);
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  TempDir dir;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, dir.path());
  clock.SetSleeper(&machine);
  machine.ConnectLine(1, &modem);
  board.config.COMPORT = 1;
  ComInit(board, 2048, 2048, 0, 0, 0);
  ComOpen(board, 1, 2400, 'N', 8, 1);
  for (char c : std::string("ATE0Q1S0=1\r"))
    ComSendByte(board, static_cast<uint8_t>(c));
  int caller = Connect(modem.ListeningPort());
  const std::string yes("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15);
  send(caller, yes.data(), yes.size(), 0);
  ReadExactly(caller, 15);
  // The commands and the answer pass through the driver, so the screen must wait for carrier as
  // the board sees it.
  while (!CarrierPresent(board))
    clock.Delay(1);
  const std::string text = Screen();
  const size_t wire = WireSize(text, true);
  for (auto _ : state) {
    std::thread reader([&] { ReadExactly(caller, wire); });
    for (char c : text)
      ComSendByte(board, static_cast<uint8_t>(c));
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  close(caller);
  board.Ending = true;
  ComShutdown(board);
  // The clock and the machine let go of each other's neighbours before these locals are destroyed;
  // the machine goes before the clock that points to it.
  clock.SetSleeper(nullptr);
  machine.ConnectLine(1, nullptr);
  modem.Stop();
  machine.Stop();
}
BENCHMARK(BM_ScreenThroughDriver)->UseRealTime();

void BM_ScreenPlainSocket(benchmark::State& state) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int client = Connect(ntohs(address.sin_port));
  // The kernel completes the connection from the listen queue, so one thread can connect first and
  // accept afterwards.
  int server = accept(listener, nullptr, nullptr);
  const std::string screen = Screen();
  for (auto _ : state) {
    std::thread reader([&] { ReadExactly(client, screen.size()); });
    size_t sent = 0;
    // A send may take only part of what it is offered, so the rest is offered again from where it
    // stopped.
    while (sent < screen.size()) {
      ssize_t n = send(server, screen.data() + sent, screen.size() - sent, 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
  close(client);
  close(server);
  close(listener);
  close(pair[0]);
  close(pair[1]);
}
BENCHMARK(BM_ScreenPlainSocket)->UseRealTime();

void BM_KeyToEcho(benchmark::State& state) {
  const bool telnet = state.range(0) != 0;
  Call call(telnet);
  // Plays the board: each byte taken from the port goes straight back to the modem, until Take
  // returns -1.
  std::thread board([&] {
    for (int byte = call.port.Take(); byte >= 0; byte = call.port.Take()) {
      call.modem->Transmit(static_cast<uint8_t>(byte));
    }
  });
  char key = 'k';
  // One key is under way at a time, so an iteration is one full round trip.
  for (auto _ : state) {
    send(call.caller, &key, 1, 0);
    ReadExactly(call.caller, 1);
  }
  // The thread uses call by reference, so it must be ended and joined before call is destroyed.
  call.port.Close();
  board.join();
  state.SetLabel(telnet ? "telnet" : "raw");
}
BENCHMARK(BM_KeyToEcho)->Arg(1)->Arg(0)->UseRealTime();

void BM_KeyToEchoPlainTcp(benchmark::State& state) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int client = Connect(ntohs(address.sin_port));
  int server = accept(listener, nullptr, nullptr);
  // Connect set this on the client's end only; the echoing end needs it too.
  int on = 1;
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::thread echo([&] {
    char byte;
    while (recv(server, &byte, 1, 0) == 1)
      send(server, &byte, 1, 0);
  });
  char key = 'k';
  for (auto _ : state) {
    send(client, &key, 1, 0);
    ReadExactly(client, 1);
  }
  // Makes the echo thread's recv return 0, which ends its loop. The server descriptor is closed
  // only after the join, while nothing else uses it.
  shutdown(client, SHUT_RDWR);
  echo.join();
  close(client);
  close(server);
  close(listener);
}
BENCHMARK(BM_KeyToEchoPlainTcp)->UseRealTime();

// Processor time of the whole process, so the modem's threads count while a sleeping thread adds
// nothing. For example, 1 s and 500,000,000 ns give 1500 ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_CpuWaitingForCaller(benchmark::State& state) {
  platform::VirtualModemOptions options;
  options.port = 0;
  platform::VirtualModem modem(options);
  QueuePort port;
  modem.Start(nullptr);
  modem.Attach(&port);
  for (auto _ : state) {
    double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["cpu_ms_per_10s"] = ProcessCpuMs() - before;
  }
  modem.Stop();
  // Needed here because port is declared after modem and so is destroyed before it.
  modem.Attach(nullptr);
}
// A fixed single iteration keeps the library from repeating the ten-second sleep to gather more
// samples.
BENCHMARK(BM_CpuWaitingForCaller)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CpuCallerAtPrompt(benchmark::State& state) {
  // No thread takes from the port here, so the figure is the cost of a connected, silent caller
  // without any board work.
  Call call(true);
  for (auto _ : state) {
    double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["cpu_ms_per_10s"] = ProcessCpuMs() - before;
  }
}
BENCHMARK(BM_CpuCallerAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
