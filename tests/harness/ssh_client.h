// The OpenSSH client as a caller, for tests: `ssh` to 127.0.0.1 on a port,
// with no configuration, agent or known hosts of the user's. It runs on a
// terminal of its own (a pty, as a person's ssh does) or on pipes; what it
// prints (standard error included) is read back, what is typed goes to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class SshClient {
 public:
  struct Options {
    std::vector<std::string> arguments;  // before the destination
    std::vector<std::string> command;    // after it ("ls", or "-s sftp" goes in arguments)
    std::string known_hosts = "/dev/null";
    bool strict = false;  // known_hosts must hold the board's key already
    bool pty = true;      // the client on a terminal of its own
    // BatchMode: no question asked; off, the client also tries the
    // keyboard-interactive and password methods, as a person's does.
    bool batch = true;
    std::string log_level = "ERROR";
  };
  SshClient(unsigned port, const Options& options);
  ~SshClient();
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  static bool Installed();

  void Type(const std::string& keys);
  // Reads until the text has been printed after what an earlier wait found;
  // false when it never is.
  bool WaitFor(const std::string& text);
  // Reads until the client ends; its exit code (-1 when it did not end).
  int Wait();
  // Runs the program in the directory with its standard input and output
  // joined to the line (its standard error to /dev/null) until it ends and
  // lets go of the line, and gives it first what the board sent after the
  // last text waited for: a file transfer at the caller's end. Its exit
  // status; -1 when it did not end in time. The line's bytes pass both ways
  // exactly as they are (give the client "-e none", so no byte is taken for
  // its escape character).
  int Transfer(const std::vector<std::string>& argv, const std::string& directory);
  const std::string& printed() const { return printed_; }
  // One read of what the client printed, waiting at most the time given;
  // false when nothing came.
  bool ReadSome(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;  // the pty's master, or the client's output with its input beside
  int keys_ = -1;
  std::string printed_;
  size_t seen_ = 0;
};
