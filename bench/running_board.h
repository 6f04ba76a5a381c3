// The built program on a copy of the starter board for the benchmarks that
// measure it from outside, and a caller of it on a plain loopback socket.
// ORBINEX_BENCH_PROGRAM names another build of the program to measure instead
// (an older one, say).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/menu_screen.h"
#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace bench {

using platform::testing::LoopbackCaller;

inline const std::string kNamePrompt = "What Is Your First & Last Name? ";
inline const std::string kMenuPrompt = " Select Option: ";

inline std::string Program() {
  const char* other = std::getenv("ORBINEX_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : ORBINEX_PROGRAM;
}

// Processor time (ns) and context switches of every thread of a process, from
// the kernel's per-thread counters.
struct Usage {
  double cpu_ns = 0;
  double switches = 0;
};

inline Usage UsageOf(pid_t pid) {
  Usage u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return u;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream schedstat(task + "/schedstat");
    double ns = 0;
    if (schedstat >> ns) u.cpu_ns += ns;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        u.switches += std::stod(line.substr(line.find(':') + 1));
      }
    }
  }
  closedir(dir);
  return u;
}

// The board on a laid-out copy of the starter board with the stored caller
// ANN LEE and a 64 KiB main menu; headless, or with its console on a
// pseudo-terminal of 80 x 25 whose output a thread reads and drops.
class RunningBoard {
 public:
  // More listeners (as COM1DEV words) may stand beside the telnet one, and
  // more callers ("CALLER 2" on) after ANN LEE in the user file.
  explicit RunningBoard(bool console, const std::string& more_listeners = "", int more_callers = 0)
      : port_(e2e::FreePort()) {
    if (!e2e::LayOutBoard(dir_, port_)) return;
    if (!more_listeners.empty()) {
      e2e::SetConfigLine(dir_, "COM1DEV",
                         "TELNET 127.0.0.1:" + std::to_string(port_) + " " + more_listeners);
    }
    std::string users;
    for (int n = 1; n <= 1 + more_callers; ++n) {
      UserRecord r = e2e::StoredCaller();
      if (n > 1) r.Name = "CALLER " + std::to_string(n);
      r.UserNumber = static_cast<uint16_t>(n);
      std::array<uint8_t, kUserRecordSize> record{};
      EncodeUserRecord(r, record);
      users.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    dir_.Write("USERS/USERIDS.BBS", users);
    dir_.Write("MENUS/MAINMENU.ASC", MenuScreen());
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out =
        open(dir_.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (console) {
      master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      grantpt(master_);
      unlockpt(master_);
      const winsize size{25, 80, 0, 0};
      ioctl(master_, TIOCSWINSZ, &size);
      close(in);
      close(out);
      in = out = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      setenv("TERM", "xterm-256color", 1);
      drain_ = std::thread([this] {
        char buffer[65536];
        while (read(master_, buffer, sizeof buffer) > 0) {
        }
      });
    }
    board_ =
        std::make_unique<e2e::Child>(std::vector<std::string>{Program()}, dir_.path(), in, out);
    close(in);
    if (out != in) close(out);
    for (int i = 0; i < 500 && !e2e::Listening(port_) && board_->running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listening_ = e2e::Listening(port_);
  }
  ~RunningBoard() {
    board_.reset();
    if (master_ >= 0) {
      close(master_);
      if (drain_.joinable()) drain_.join();
    }
  }
  bool listening() const { return listening_; }
  uint16_t port() const { return port_; }
  pid_t pid() const { return board_->pid(); }

 private:
  TempDir dir_;
  uint16_t port_;
  std::unique_ptr<e2e::Child> board_;
  int master_ = -1;
  std::thread drain_;
  bool listening_ = false;
};

// Reads whatever has arrived, as a telnet client does, until the text has
// come; the bytes read, or 0 when it never came.
inline size_t ReadUntil(LoopbackCaller& caller, const std::string& text) {
  std::string tail;
  size_t total = 0;
  char buffer[65536];
  for (;;) {
    pollfd p{caller.fd(), POLLIN, 0};
    if (poll(&p, 1, 30'000) <= 0) return 0;
    const ssize_t n = recv(caller.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    total += static_cast<size_t>(n);
    tail.append(buffer, static_cast<size_t>(n));
    if (tail.find(text) != std::string::npos) return total;
    // Only the tail can still hold the beginning of the text.
    if (tail.size() > text.size()) tail.erase(0, tail.size() - text.size());
  }
}

// Reads until one of the texts has come; which one, or -1.
inline int ReadUntilAny(LoopbackCaller& caller, const std::vector<std::string>& texts) {
  std::string got;
  for (;;) {
    const std::string part = caller.Read(1);
    if (part.empty()) return -1;
    got += part;
    for (size_t i = 0; i < texts.size(); ++i)
      if (got.size() >= texts[i].size() &&
          got.compare(got.size() - texts[i].size(), texts[i].size(), texts[i]) == 0)
        return static_cast<int>(i);
  }
}

// A caller who dials again while the line is busy (the last call may still be
// ending), until the name question comes.
inline std::unique_ptr<LoopbackCaller> Dial(uint16_t port) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto caller = std::make_unique<LoopbackCaller>(port);
    const int which = ReadUntilAny(*caller, {kNamePrompt, std::string(platform::kBusyLine)});
    if (which == 0) return caller;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// Logs ANN LEE on, up to the main menu's question.
inline bool LogOn(LoopbackCaller& caller) {
  caller.Send("ANN LEE\r");
  if (ReadUntil(caller, "Password    ? ") == 0) return false;
  caller.Send("PASS\r");
  for (;;) {
    const int which = ReadUntilAny(caller, {"Press Enter To Continue ", kMenuPrompt});
    if (which < 0) return false;
    if (which == 1) return true;
    caller.Send("\r");
  }
}

}  // namespace bench
