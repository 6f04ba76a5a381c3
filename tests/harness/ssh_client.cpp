#include "tests/harness/ssh_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

int MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool SshClient::Installed() {
  return access("/usr/bin/ssh", X_OK) == 0;
}

SshClient::SshClient(unsigned port, const Options& options) {
  std::vector<std::string> argv = {
      "/usr/bin/ssh",
      "-F",
      "/dev/null",
      "-p",
      std::to_string(port),
      "-o",
      "UserKnownHostsFile=" + options.known_hosts,
      "-o",
      std::string("StrictHostKeyChecking=") + (options.strict ? "yes" : "accept-new"),
      "-o",
      "LogLevel=" + options.log_level,
      "-o",
      std::string("BatchMode=") + (options.batch ? "yes" : "no"),
      "-o",
      "IdentityAgent=none"};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  argv.push_back("guest@127.0.0.1");
  argv.insert(argv.end(), options.command.begin(), options.command.end());
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (options.pty) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
  } else {
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!options.pty) {
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  if (!options.pty) {
    close(in[0]);
    close(out[1]);
    keys_ = in[1];
    fd_ = out[0];
  } else {
    keys_ = fd_;
  }
}

SshClient::~SshClient() {
  if (pid_ > 0) {
    // A client may be slow to end on SIGTERM (with -N it can wait for the
    // server): it gets a moment, then SIGKILL.
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (keys_ >= 0 && keys_ != fd_) close(keys_);
  if (fd_ >= 0) close(fd_);
}

void SshClient::Type(const std::string& keys) {
  [[maybe_unused]] const ssize_t n = write(keys_, keys.data(), keys.size());
}

bool SshClient::ReadSome(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  printed_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool SshClient::WaitFor(const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (printed_.find(text, seen_) == std::string::npos) {
    if (!ReadSome(MillisecondsLeft(until))) return false;
  }
  seen_ = printed_.find(text, seen_) + text.size();
  return true;
}

int SshClient::Wait() {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    ReadSome(20);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      while (ReadSome(0)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return -1;
}
