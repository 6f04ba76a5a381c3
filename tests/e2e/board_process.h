// Running the built program on a copy of the starter board, for the
// end-to-end tests and the whole-board benchmarks: a free loopback port, the
// board laid out with its line device on that port, and child processes that
// are always killed (with their process group) when they go out of scope.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

constexpr auto kPatience = std::chrono::seconds(60);

// A free loopback port: bound once and let go, so the board can take it.
inline uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Whether something listens on 127.0.0.1:port, read from the kernel's table
// so that looking does not make a call.
inline bool Listening(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// A child process in a process group of its own, killed with its group when
// the test is done with it.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::string& dir, int in, int out) {
    Start(argv, dir, in, out);
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Start(const std::vector<std::string>& argv, const std::string& dir, int in, int out) {
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execv(args[0], args.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }

  // Waits for the process to end by itself; its exit status or -1.
  int Wait() {
    auto until = std::chrono::steady_clock::now() + kPatience;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The starter board copied into a directory, its line device set to telnet
// on the given port.
inline void LayOutBoard(const std::string& from, const std::string& dir, uint16_t port) {
  std::filesystem::copy(from, dir, std::filesystem::copy_options::recursive);
  std::ifstream in(dir + "/ORBI.CNF", std::ios::binary);
  std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  std::istringstream lines(config);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("COM1DEV", 0) == 0 || line.rfind("COM2DEV", 0) == 0) continue;
    out += line + "\n";
  }
  const std::string device = "TELNET 127.0.0.1:" + std::to_string(port);
  out += "COM1DEV " + device + "\r\nCOM2DEV " + device + "\r\n";
  std::ofstream(dir + "/ORBI.CNF", std::ios::binary | std::ios::trunc) << out;
}

// Starts the program in a board directory, its output into a file there;
// false when it does not come to listen on the port.
inline bool StartBoard(Child& board, const std::string& program, const std::string& dir,
                       uint16_t port) {
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open((dir + "/orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  board.Start({program}, dir, null_in, log);
  close(null_in);
  close(log);
  for (int i = 0; i < 500 && !Listening(port) && board.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Listening(port);
}

}  // namespace e2e
