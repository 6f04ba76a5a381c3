// What the end-to-end tests share: a free loopback port, the kernel's table
// of listening sockets, a child process in a group of its own, the system's
// telnet client on pipes, the starter board laid out in a directory, and a
// new caller's registration.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/user_records.h"
#include "files/file_record.h"
#include "messages/message_record.h"
#include "tests/harness/temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;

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

// A file of /proc read whole; empty when it cannot be read. A process that
// ends while its file is read makes the read fail (ESRCH), which an ifstream
// would report by throwing.
inline std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char block[4096];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return text;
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
// the test is done with it (or when the test process ends).
class Child {
 public:
  // Standard error goes where the output goes, unless a descriptor of its own
  // is given. An input of -1 starts the child with its standard input
  // closed; own_session starts it in a session of its own, with no
  // controlling terminal, as a service manager starts a service.
  Child(const std::vector<std::string>& argv, const std::string& dir, int in, int out, int err = -1,
        bool own_session = false) {
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (own_session) {
        setsid();
      } else {
        setpgid(0, 0);
      }
      // Even a test that dies without running its destructors leaves no
      // program or client behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      if (in >= 0) {
        dup2(in, 0);
      } else {
        close(0);
      }
      dup2(out, 1);
      dup2(err >= 0 ? err : out, 2);
      execv(args[0], args.data());
      _exit(127);
    }
    if (pid_ > 0 && !own_session) setpgid(pid_, pid_);
  }
  ~Child() { Kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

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

// The system's telnet client on pipes: what it prints is read back, what is
// written goes to the board as typed keys.
class TelnetClient {
 public:
  // A caller who rings while the board is still finishing the last call
  // hears the busy line and is closed, as a redialling caller would be; the
  // client then dials again, a few times.
  // Options go to the telnet program before the address ("-8" asks for the
  // binary option both ways, as a caller's terminal program does for a file
  // transfer).
  explicit TelnetClient(uint16_t port, std::vector<std::string> options = {})
      : options_(std::move(options)) {
    for (int attempt = 0; attempt < 25; ++attempt) {
      Dial(port);
      if (!HeardBusy()) return;
      HangUp();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  ~TelnetClient() { HangUp(); }
  void Type(const std::string& keys) {
    ssize_t ignored = write(keys_, keys.data(), keys.size());
    (void)ignored;
  }
  // Reads until the text has been printed; false when it never is.
  bool WaitFor(const std::string& text) { return WaitForAny({text}) == 0; }
  // Reads until one of the texts has been printed; which one (the first
  // printed), or -1 when none is.
  int WaitForAny(const std::vector<std::string>& texts) {
    auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      size_t first = std::string::npos;
      int which = -1;
      for (size_t i = 0; i < texts.size(); ++i) {
        const size_t at = printed_.find(texts[i], seen_);
        if (at < first) {
          first = at;
          which = static_cast<int>(i);
        }
      }
      if (which >= 0) {
        seen_ = first + texts[static_cast<size_t>(which)].size();
        return which;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      pollfd p{screen_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
      char buffer[4096];
      ssize_t n = read(screen_, buffer, sizeof buffer);
      if (n <= 0) return -1;
      printed_.append(buffer, static_cast<size_t>(n));
    }
  }
  const std::string& printed() const { return printed_; }
  Child& process() { return *child_; }
  // Runs a program in the directory with the line as its standard input and
  // output (the caller's side of a file transfer), its errors to the file,
  // and gives its exit status (-1 when it did not end in time). What the
  // client had read before is kept.
  int RunOnLine(const std::vector<std::string>& argv, const std::string& dir,
                const std::string& errors) {
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child program(argv, dir, screen_, keys_, err);
    if (err >= 0) close(err);
    return program.Wait();
  }

 private:
  void Dial(uint16_t port) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> argv{"/usr/bin/telnet"};
    argv.insert(argv.end(), options_.begin(), options_.end());
    argv.insert(argv.end(), {"127.0.0.1", std::to_string(port)});
    child_ = std::make_unique<Child>(argv, "", in[0], out[1]);
    close(in[0]);
    close(out[1]);
    keys_ = in[1];
    screen_ = out[0];
  }
  void HangUp() {
    child_.reset();
    if (keys_ >= 0) close(keys_);
    if (screen_ >= 0) close(screen_);
    keys_ = screen_ = -1;
    printed_.clear();
    seen_ = 0;
  }
  // Reads the board's first bytes after the client's own greeting; true when
  // they are the busy line.
  bool HeardBusy() {
    static constexpr std::string_view kGreeting = "Escape character is '^]'.";
    static constexpr std::string_view kBusy = "The board is busy";
    auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const size_t greeting = printed_.find(kGreeting);
      if (greeting != std::string::npos) {
        const size_t first = printed_.find_first_not_of("\r\n", greeting + kGreeting.size());
        if (first != std::string::npos && printed_.size() - first >= kBusy.size())
          return printed_.compare(first, kBusy.size(), kBusy) == 0;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      pollfd p{screen_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(screen_, buffer, sizeof buffer);
      if (n <= 0) return printed_.find(kBusy) != std::string::npos;
      printed_.append(buffer, static_cast<size_t>(n));
    }
  }

  std::vector<std::string> options_;
  std::unique_ptr<Child> child_;
  int keys_ = -1;
  int screen_ = -1;
  std::string printed_;
  size_t seen_ = 0;
};

// The starter board copied into a temporary directory, its line device set
// to telnet on the given port (0: any free port, which the board names as it
// starts; StartBoard(dir) reads it), its callers sent the board's own CP437
// (the tests' clients read the board's bytes; the choice of a caller's
// character set has tests of its own).
inline bool LayOutBoard(const TempDir& dir, uint16_t port = 0) {
  fs::copy(ORBINEX_BOARD_DIR, dir.path(), fs::copy_options::recursive);
  std::ifstream in(dir.File("ORBI.CNF"), std::ios::binary);
  std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  std::istringstream lines(config);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("COM1DEV", 0) == 0 || line.rfind("COM2DEV", 0) == 0) continue;
    out += line + "\n";
  }
  const std::string device = "TELNET 127.0.0.1:" + std::to_string(port) + " CP437";
  out += "COM1DEV " + device + "\r\nCOM2DEV " + device + "\r\n";
  std::ofstream(dir.File("ORBI.CNF"), std::ios::binary | std::ios::trunc) << out;
  return true;
}

// The stored caller of several tests: ANN LEE, password PASS, level 5, hot
// keys on, a plain-ASCII screen.
inline UserRecord StoredCaller() {
  UserRecord r;
  r.Name = "ANN LEE";
  r.Password = "PASS";
  r.AccessLevel = 5;
  r.LastCallDay = 7734;
  r.UserNumber = 1;
  r.Active = 1;
  r.HotKeys = 1;
  r.Novice = 255;
  r.LastCallText = "3-4-93 20:15";
  r.ClearScreenChars = "\x0C";
  r.ScreenType = 1;
  r.Telephone = "555-123-4567";
  return r;
}

// USERIDS.BBS of a laid-out board holding that one record.
inline void StoreCaller(const TempDir& dir, const UserRecord& r = StoredCaller()) {
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  std::ofstream(dir.File("USERS/USERIDS.BBS"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The built program started on a laid-out board, its console output in
// orbinex.out; empty when it is not listening on the port within seconds.
inline std::unique_ptr<Child> StartBoard(const TempDir& dir, uint16_t port) {
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out =
      open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto board =
      std::make_unique<Child>(std::vector<std::string>{ORBINEX_PROGRAM}, dir.path(), null_in, out);
  close(null_in);
  close(out);
  for (int i = 0; i < 500 && !Listening(port) && board->running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!Listening(port)) board.reset();
  return board;
}

// The ports a board's start-up line names ("orbinex: ...; COM1: telnet
// callers on 127.0.0.1:40123, SSH callers on 127.0.0.1:40124"), in the order
// of its listeners; empty until the line is there.
inline std::vector<uint16_t> PortsNamedIn(const std::string& output) {
  std::vector<uint16_t> ports;
  const size_t line_end = output.find('\n', output.find("COM"));
  if (line_end == std::string::npos) return ports;
  static constexpr std::string_view kOn = "callers on ";
  for (size_t at = output.find(kOn); at < line_end; at = output.find(kOn, at + 1)) {
    const size_t colon = output.find(':', at + kOn.size());
    if (colon > line_end) break;
    ports.push_back(static_cast<uint16_t>(std::stoul(output.substr(colon + 1))));
  }
  return ports;
}

// Standard input from /dev/null, output and errors to orbinex.out in the
// board directory: what a board started as a service gets.
struct ServiceStreams {
  explicit ServiceStreams(const TempDir& dir)
      : in(open("/dev/null", O_RDONLY | O_CLOEXEC)),
        out(open(dir.File("orbinex.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
  }
  void Close() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    in = out = -1;
  }
  int in;
  int out;
};

// The built program on a laid-out board, started as a service starts it. It
// is up once it has said where its callers come in.
class BoardProcess : private ServiceStreams, public Child {
 public:
  BoardProcess(const TempDir& dir, const std::vector<std::string>& arguments)
      : ServiceStreams(dir), Child(Command(arguments), dir.path(), in, out), dir_(dir) {
    Close();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running() && std::chrono::steady_clock::now() < until) {
      ports_ = PortsNamedIn(dir_.Read("orbinex.out"));
      if (!ports_.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool up() const { return !ports_.empty(); }
  // The port the nth listener of COM1DEV took.
  uint16_t port(size_t listener = 0) const {
    return listener < ports_.size() ? ports_[listener] : 0;
  }
  std::string output() const { return dir_.Read("orbinex.out"); }

 private:
  static std::vector<std::string> Command(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{ORBINEX_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  const TempDir& dir_;
  std::vector<uint16_t> ports_;
};

// The board started on a laid-out board whose listeners may take any free
// port; nullptr when it does not come up within seconds (its output says why).
inline std::unique_ptr<BoardProcess> StartBoard(const TempDir& dir) {
  auto board = std::make_unique<BoardProcess>(dir, std::vector<std::string>{});
  if (!board->up()) board.reset();
  return board;
}

// Sets one ORBI.CNF line (the key, a blank, the value), in place of the
// key's line if there is one.
inline void SetConfigLine(const TempDir& dir, const std::string& key, const std::string& value) {
  std::ifstream in(dir.File("ORBI.CNF"), std::ios::binary);
  std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  std::istringstream lines(config);
  std::string line;
  bool set = false;
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) == 0) {
      if (!set) out += key + " " + value + "\r\n";
      set = true;
      continue;
    }
    out += line + "\n";
  }
  if (!set) out += key + " " + value + "\r\n";
  std::ofstream(dir.File("ORBI.CNF"), std::ios::binary | std::ios::trunc) << out;
}

// A message index of one message, number 1 in section 1 from the sysop, with
// its text file.
inline void StoreMessage(const TempDir& dir, const std::string& subject, const std::string& text) {
  MessageRecord m;
  m.Number = 1;
  m.Sender = 1;
  m.Subject = subject;
  m.Section = 1;
  const MessageRecordBytes bytes = EncodeMessageRecord(m);
  std::ofstream(dir.File("MSGS/MESSAGES.BBS"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::ofstream(dir.File("MSGS/O1.MSG"), std::ios::binary | std::ios::trunc) << text << "\r\n";
}

// 8 KiB (whole 1K blocks, so XMODEM adds no padding): every byte value,
// then runs of 0xFF, CR NUL, CR LF and IAC-looking pairs, then a pattern.
inline std::string EveryByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  bytes += std::string(300, '\xff');
  for (int i = 0; i < 200; ++i)
    bytes += std::string("\r\0", 2);
  for (int i = 0; i < 200; ++i)
    bytes += "\r\n";
  for (int i = 0; i < 100; ++i)
    bytes += std::string("\xff\xfd\x00\r", 4);
  for (size_t i = bytes.size(); i < 8192; ++i)
    bytes += static_cast<char>((i * 131) ^ (i >> 3));
  return bytes;
}

// One more file to download in section 1 (FILES/GENERAL) of a laid-out board.
inline void AddDownload(const TempDir& dir, const std::string& name, const std::string& content) {
  dir.Write("FILES/GENERAL/" + name, content);
  FileEntry entry;
  entry.Name = name;
  entry.Section = 1;
  const FileEntryBytes bytes = EncodeFileEntry(entry);
  std::ofstream(dir.File("FILES.BBS"), std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The keys one at a time, each sent once the board has shown the one before
// (a key that arrives while the board is still writing is dropped, as it is
// for a caller typing ahead of the echo). These helpers take any caller with
// Type and WaitFor: the telnet client, or the SSH client.
template <typename Caller>
bool TypeShown(Caller& caller, const std::string& keys, char shown = 0) {
  for (char key : keys) {
    caller.Type(std::string(1, key));
    if (!caller.WaitFor(std::string(1, shown ? shown : key))) return false;
  }
  return true;
}

// The answer to a prompt: the text shown as it is typed, then Enter, and
// the next prompt.
template <typename Caller>
bool AnswerLine(Caller& caller, const std::string& text, const std::string& next, char shown = 0) {
  if (!TypeShown(caller, text, shown)) return false;
  caller.Type("\r");
  return caller.WaitFor(next);
}

template <typename Caller>
bool AnswerKey(Caller& caller, char key, const std::string& next) {
  caller.Type(std::string(1, key));
  return caller.WaitFor(next);
}

// A stored caller's log-on through the welcome, rules and howdy screens, up
// to the mailbox check. The second Enter is typed a moment after the first,
// as a caller reads the screen (an Enter typed at once there does not reach
// the howdy pause).
template <typename Caller>
bool LogOn(Caller& caller, const std::string& name, const std::string& password) {
  if (!(caller.WaitFor("What Is Your First & Last Name? ") &&
        AnswerLine(caller, name, "Password    ? ") &&
        AnswerLine(caller, password, "Press Enter To Continue ", '*') &&
        AnswerKey(caller, '\r', "Press Enter To Continue "))) {
    return false;
  }
  caller.Type("\r");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  caller.Type("\r");
  return caller.WaitFor("Checking Your Mailbox - ");
}

// A new caller's registration, through the settings list it ends in, up to
// the mailbox check: on a computer that is no IBM (a plain-ASCII screen), or
// on an IBM with the screen type given ('1' to '3').
template <typename Caller>
bool Register(Caller& caller, const std::string& name, const std::string& password,
              char screen_type = 0) {
  std::string upper = name;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return caller.WaitFor("What Is Your First & Last Name? ") &&
         AnswerLine(caller, name, "Your Name Is " + upper + " (Y/N)? ") &&
         AnswerKey(caller, 'y', "Select Password : ") &&
         AnswerLine(caller, password, "Once more please: ", '*') &&
         AnswerLine(caller, password, "Do you want hotkeys (Y/N)? ", '*') &&
         AnswerLine(caller, "y", "IBM Compatible Computer (Y/N)? ") &&
         (screen_type == 0 ? AnswerKey(caller, 'n', "Prompt bell (Y/N)? ")
                           : AnswerKey(caller, 'y', "Select Option: ") &&
                                 AnswerKey(caller, screen_type, "Prompt bell (Y/N)? ")) &&
         AnswerKey(caller, 'n', "Phone Number (XXX-XXX-XXXX): ") &&
         TypeShown(caller, "5550100199") && caller.WaitFor(" Correct (Y/N)? ") &&
         AnswerKey(caller, 'y', "Street Address? ") &&
         AnswerLine(caller, "1 orbit street", " Correct (Y/N)? ") &&
         AnswerKey(caller, 'y', "City, State (XX), Zip? ") &&
         AnswerLine(caller, "testville, tx 75001", " Correct (Y/N)? ") &&
         AnswerKey(caller, 'y', " Select Option or Press (ENTER) To Exit: ") &&
         AnswerKey(caller, '\r', "Press Enter To Continue ") &&
         AnswerKey(caller, '\r', "Press Enter To Continue ") &&
         AnswerKey(caller, '\r', "Press Enter To Continue ") &&
         AnswerKey(caller, '\r', "Checking Your Mailbox - ");
}

// An .ARC of stored members: each header is 0x1A, the method (2, stored), a
// name of 13 bytes, the stored size, date, time, CRC and the size again.
inline std::string ArcOf(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string arc;
  auto number = [&arc](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      arc += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (const auto& [name, data] : members) {
    arc += "\x1a\x02";
    std::string field = name.substr(0, 12);
    field.resize(13, '\0');
    arc += field;
    number(static_cast<uint32_t>(data.size()), 4);
    number(0x5821, 2);
    number(0x6000, 2);
    number(0, 2);
    number(static_cast<uint32_t>(data.size()), 4);
    arc += data;
  }
  return arc + std::string("\x1a\0", 2);
}

}  // namespace e2e
