/*
 * Starts ssh on a pty or on a pair of pipes and keeps what it prints in one growing string, with a
 * mark (seen_) up to which the test has already matched. WaitFor and Wait read through ReadSome
 * into that string, while Transfer takes the unmatched rest out of it and then relays raw bytes
 * between the client and a local program. Keys go out on keys_ and output comes in on fd_, which
 * are the same descriptor on a pty. The child is reaped once, by Wait or else by the destructor.
 */
#include "tests/harness/ssh_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Never negative, because poll takes a negative timeout as no limit; a deadline already passed
// gives 0, a poll that returns at once.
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
  // ssh keeps the first value it is given for most options, so these arguments add to the settings
  // above rather than replace them.
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  argv.push_back("guest@127.0.0.1");
  argv.insert(argv.end(), options.command.begin(), options.command.end());
  // These point into argv's strings, so argv must not change from here to execv.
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
    // Kills the client if the test dies without running the destructor.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!options.pty) {
      // A process group of its own keeps signals meant for the test's group, such as Ctrl-C, from
      // the client. On a pty forkpty has already made a new session.
      setpgid(0, 0);
      // dup2 clears close-on-exec on the copies; the original pipe ends close at execv, so the
      // client does not hold its own input open.
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
    }
    execv(args[0], args.data());
    // Reached only when execv fails; 127 is the shell's code for a command not found.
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
  // Wait sets pid_ to -1 once it has reaped the client, so no signal goes to a process id that may
  // be in use again.
  if (pid_ > 0) {
    // A client may be slow to end on SIGTERM (with -N it can wait for the
    // server): it gets a moment, then SIGKILL.
    kill(pid_, SIGTERM);
    bool ended = false;
    // 50 tries of 20 ms, about one second.
    for (int i = 0; i < 50 && !ended; ++i) {
      ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // On a pty both names hold one descriptor, which must be closed once.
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

// Searches from seen_ after each read, so a text split over two reads is still found. With "Name:
// Name: " printed, a first wait for "Name: " moves the mark to 6 and a second to 12. A failed wait
// leaves the mark where it was.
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
    // Reading goes on while waiting, or a client with much to print would block on a full pipe or
    // pty and never end.
    ReadSome(20);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Takes what the client wrote just before it ended.
      while (ReadSome(0)) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return -1;
}

namespace {

// A program started in the directory with its standard input and output on
// the descriptor and its standard error on /dev/null; -1 when it cannot be.
pid_t SpawnOn(const std::vector<std::string>& argv, const std::string& directory, int line) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, line, 0);
  posix_spawn_file_actions_adddup2(&actions, line, 1);
  // CALLER_ERR in the environment names a file to append standard error to instead. The actions
  // run in order, so a relative name is resolved before the change of directory.
  posix_spawn_file_actions_addopen(&actions, 2,
                                   getenv("CALLER_ERR") ? getenv("CALLER_ERR") : "/dev/null",
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int SshClient::Transfer(const std::vector<std::string>& argv, const std::string& directory) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t pid = SpawnOn(argv, directory, pair[1]);
  // Only the program may hold this end now, so that a read on the other one reports the end when
  // the program lets go.
  close(pair[1]);
  const int program = pair[0];
  fcntl(program, F_SETFL, fcntl(program, F_GETFL) | O_NONBLOCK);
  // The program gets what was printed after the last match; moving the mark keeps a later WaitFor
  // from matching it again.
  std::string to_program = printed_.substr(seen_);
  seen_ = printed_.size();
  std::string to_line;
  // Writes to the client never block, so its output is always read.
  const int key_flags = fcntl(keys_, F_GETFL);
  fcntl(keys_, F_SETFL, key_flags | O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = -1;
  // A failed spawn skips the loop, and the text taken above goes back to printed_ below.
  bool exited = pid < 0;
  bool output_open = pid >= 0;
  // Both conditions count: output may still lie in the socket after the exit, or a child of the
  // program may hold the line.
  while ((!exited || output_open) && std::chrono::steady_clock::now() < until) {
    if (!exited) {
      int wstatus = 0;
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        exited = true;
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      }
    }
    // Each direction stops reading once 1 MiB is waiting, so a slow side holds back the fast one.
    // poll skips an entry whose descriptor is -1.
    pollfd fds[3] = {
        {to_program.size() < (1 << 20) ? fd_ : -1, POLLIN, 0},
        {program,
         static_cast<short>((output_open && to_line.size() < (1 << 20) ? POLLIN : 0) |
                            (to_program.empty() ? 0 : POLLOUT)),
         0},
        {to_line.empty() ? -1 : keys_, POLLOUT, 0},
    };
    if (poll(fds, 3, 20) < 0) break;
    char buffer[65536];
    if (fds[0].revents != 0) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      // On a pty fd_ is keys_ and so non-blocking too, which makes EAGAIN ordinary here. An end or
      // another error means the client has gone.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) to_program.append(buffer, static_cast<size_t>(n));
    }
    if (fds[1].revents & POLLOUT) {
      // MSG_NOSIGNAL turns a write to a program that has gone into an error instead of a SIGPIPE
      // that would end the test.
      const ssize_t n = send(program, to_program.data(), to_program.size(), MSG_NOSIGNAL);
      if (n > 0) to_program.erase(0, static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN) to_program.clear();
    }
    if (output_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = read(program, buffer, sizeof buffer);
      if (n > 0) to_line.append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) output_open = false;
    }
    if (fds[2].revents & POLLOUT) {
      const ssize_t n = write(keys_, to_line.data(), to_line.size());
      if (n > 0) to_line.erase(0, static_cast<size_t>(n));
    }
  }
  // Back to the former flags, so the loop below can wait for the client to take the program's last
  // bytes.
  fcntl(keys_, F_SETFL, key_flags);
  while (!to_line.empty()) {
    const ssize_t n = write(keys_, to_line.data(), to_line.size());
    if (n <= 0) break;
    to_line.erase(0, static_cast<size_t>(n));
  }
  // What the program did not take is shown, as the board sent it.
  printed_ += to_program;
  close(program);
  if (!exited && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    status = -1;
  }
  return status;
}
