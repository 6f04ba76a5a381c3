// Enter from every client, against the built program with a telnet, a raw
// TCP, an SSH and a web listener on its one line: over each (telnet in each
// of its modes, one after another in one call: no binary, binary towards the
// board, binary both ways), a logged-on caller with hot keys off answers the
// menu with lines ended by CR, CR LF, CR NUL or a lone LF, sent whole, after
// keys sent one at a time, split after the Enter's first byte, or with the
// rest of the Enter sent only once the board has answered. Each is one Enter,
// answered at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_records.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/ssh_client.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/web_socket_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);
const std::string kNamePrompt = "What Is Your First & Last Name? ";
const std::string kMenuPrompt = "Select Option: ";

// A caller's line: packets go out as they are given, and what the board
// shows is kept whole (telnet commands and the NUL of a CR NUL taken out).
class Line {
 public:
  virtual ~Line() = default;
  virtual bool connected() const = 0;
  virtual void Send(std::string_view packet) = 0;
  // Reads until the text has been shown after what an earlier wait found.
  bool WaitFor(const std::string& text) { return WaitForAny({text}) == 0; }
  // Reads until one of the texts has been shown; which came first, or -1.
  int WaitForAny(const std::vector<std::string>& texts) {
    const auto until = Clock::now() + kPatience;
    for (;;) {
      size_t first = std::string::npos;
      int which = -1;
      for (size_t i = 0; i < texts.size(); ++i) {
        const size_t at = shown_.find(texts[i], seen_);
        if (at < first) {
          first = at;
          which = static_cast<int>(i);
        }
      }
      if (which >= 0) {
        seen_ = first + texts[static_cast<size_t>(which)].size();
        return which;
      }
      if (Clock::now() >= until || !ReadSome(until)) return -1;
    }
  }
  const std::string& shown() const { return shown_; }

 protected:
  // Appends what came to shown_; false when the line is gone or time ran out.
  virtual bool ReadSome(Clock::time_point until) = 0;
  std::string shown_;

 private:
  size_t seen_ = 0;
};

int MillisecondsUntil(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Telnet { kNone, kNoBinary, kBinaryToBoard, kBinaryBothWays };

// Telnet or raw TCP over a plain socket, the telnet answers written by hand:
// the board offers WILL ECHO, WILL SGA, DO SGA, WILL BINARY and DO BINARY.
class TcpLine final : public Line {
 public:
  TcpLine(uint16_t port, Telnet telnet) : telnet_(telnet) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (telnet_ == Telnet::kNone) return;
    const char iac = '\xff', will = '\xfb', wont = '\xfc', do_ = '\xfd', dont = '\xfe';
    const char echo = 1, sga = 3, binary = 0;
    std::string answers = {iac, do_, echo, iac, do_, sga, iac, will, sga};
    const bool to_board = telnet_ != Telnet::kNoBinary;
    const bool from_board = telnet_ == Telnet::kBinaryBothWays;
    answers += {iac, to_board ? will : wont, binary, iac, from_board ? do_ : dont, binary};
    Send(answers);
  }
  ~TcpLine() override {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const override { return fd_ >= 0; }
  void Send(std::string_view packet) override {
    [[maybe_unused]] const ssize_t n = send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
  }
  // Sends an option command (IAC, verb, option) and reads until the board
  // has answered it with this one.
  bool Negotiate(const std::string& command, const std::string& answer) {
    commands_.clear();
    Send(command);
    const auto until = Clock::now() + kPatience;
    while (commands_.find(answer) == std::string::npos) {
      if (!ReadSome(until)) return false;
    }
    return true;
  }

 private:
  bool ReadSome(Clock::time_point until) override {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MillisecondsUntil(until)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      Take(static_cast<uint8_t>(buffer[i]));
    return true;
  }
  // The board's data: option commands (three bytes) dropped, a doubled 0xFF
  // kept once, a NUL (the board's CR NUL) dropped.
  void Take(uint8_t byte) {
    if (telnet_ == Telnet::kNone) {
      shown_.push_back(static_cast<char>(byte));
      return;
    }
    if (command_ > 0) {
      if (command_ == 1 && byte == 0xff) shown_.push_back('\xff');
      commands_.push_back(static_cast<char>(byte));
      command_ = command_ == 1 && byte >= 0xfb && byte <= 0xfe ? 2 : 0;
      return;
    }
    if (byte == 0xff) {
      commands_.push_back('\xff');
      command_ = 1;
    } else if (byte != 0) {
      shown_.push_back(static_cast<char>(byte));
    }
  }

  const Telnet telnet_;
  int fd_ = -1;
  int command_ = 0;       // 1 after IAC, 2 before an option byte
  std::string commands_;  // the option commands the board sent
};

// The OpenSSH client on pipes: each packet is one write to its input, which
// it sends as one piece of channel data.
class SshLine final : public Line {
 public:
  explicit SshLine(uint16_t port) : client_(port, Options()) {}
  bool connected() const override { return true; }
  void Send(std::string_view packet) override { client_.Type(std::string(packet)); }

 private:
  static SshClient::Options Options() {
    SshClient::Options options;
    options.arguments = {"-tt", "-e", "none"};
    options.pty = false;
    return options;
  }
  bool ReadSome(Clock::time_point until) override {
    const size_t before = client_.printed().size();
    if (!client_.ReadSome(MillisecondsUntil(until))) return false;
    shown_ += client_.printed().substr(before);
    return true;
  }

  SshClient client_;
};

// The board's WebSocket, as the page's script uses it: each packet is one
// text message.
class WebLine final : public Line {
 public:
  explicit WebLine(uint16_t port) {
    connected_ = socket_.Connect(port, "http://127.0.0.1:" + std::to_string(port));
  }
  bool connected() const override { return connected_; }
  void Send(std::string_view packet) override { socket_.SendText(packet); }

 private:
  bool ReadSome(Clock::time_point until) override {
    const auto frame =
        socket_.Read(std::chrono::milliseconds(std::max(1, MillisecondsUntil(until))));
    if (!frame || frame->opcode == 8) return false;
    if (frame->opcode == 1) shown_ += frame->payload;
    return true;
  }

  WebSocketClient socket_;
  bool connected_ = false;
};

struct LineEnd {
  const char* name;
  std::string bytes;
};
const LineEnd kLineEnds[] = {
    {"CR", "\r"}, {"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}, {"LF", "\n"}};

enum class Split {
  kWhole,            // the answer and its Enter in one packet
  kKeysThenEnter,    // each key once the last is shown, then the Enter whole
  kInsideEnter,      // the rest of the Enter in a packet of its own
  kRestAfterAnswer,  // the rest of the Enter once the board has answered
};
const std::pair<Split, const char*> kSplits[] = {{Split::kWhole, "whole"},
                                                 {Split::kKeysThenEnter, "keys, then Enter"},
                                                 {Split::kInsideEnter, "Enter split"},
                                                 {Split::kRestAfterAnswer, "rest after answer"}};

// One answer ended by the line end, split so, and the board's next prompt.
bool Answer(Line& line, const std::string& text, const std::string& end, Split split,
            const std::string& next) {
  switch (split) {
    case Split::kWhole:
      line.Send(text + end);
      return line.WaitFor(next);
    case Split::kKeysThenEnter:
      for (char key : text) {
        line.Send(std::string(1, key));
        if (!line.WaitFor(std::string(1, key))) return false;
      }
      line.Send(end);
      return line.WaitFor(next);
    case Split::kInsideEnter:
      line.Send(text + end.substr(0, 1));
      line.Send(end.substr(1));
      return line.WaitFor(next);
    case Split::kRestAfterAnswer: {
      line.Send(text + end.substr(0, 1));
      const bool answered = line.WaitFor(next);
      line.Send(end.substr(1));
      return answered;
    }
  }
  return false;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Rows of every line end and split at the menu, then one more answer, so
// that an Enter too many would have shown the menu once more before it.
void EveryLineEndAtTheMenu(Line& line) {
  const size_t start = line.shown().size();
  size_t rows = 0;
  for (const LineEnd& end : kLineEnds) {
    for (const auto& [split, split_name] : kSplits) {
      if (end.bytes.size() == 1 &&
          (split == Split::kInsideEnter || split == Split::kRestAfterAnswer))
        continue;
      SCOPED_TRACE(std::string(end.name) + ", " + split_name);
      ++rows;
      const size_t row_start = line.shown().size();
      // An answer that is no command: its echo, the line's end, and the
      // menu again.
      ASSERT_TRUE(Answer(line, "z", end.bytes, split, kMenuPrompt))
          << "no answer to the Enter: " << line.shown().substr(start);
      EXPECT_EQ(line.shown().find("z\r\n", row_start), row_start) << line.shown().substr(row_start);
    }
  }
  ASSERT_TRUE(Answer(line, "x", "\r", Split::kWhole, kMenuPrompt)) << line.shown();
  const std::string menus = line.shown().substr(start);
  EXPECT_EQ(Count(menus, kMenuPrompt), rows + 1) << menus;
}

// A call: a caller who hears the busy line (the board has not yet seen the
// last caller hang up) calls again, as callers do. The line once the board
// asks for the caller's name; nullptr when it never does.
template <typename Make>
std::unique_ptr<Line> Dial(Make make) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::unique_ptr<Line> line = make();
    if (!line->connected()) return nullptr;
    const int heard = line->WaitForAny({kNamePrompt, "The board is busy"});
    if (heard == 0) return line;
    if (heard < 0) return nullptr;
  }
  return nullptr;
}

// The stored caller's log-on at the name prompt, its pauses answered with a
// CR each, up to the menu.
void LogOn(Line& line) {
  ASSERT_TRUE(Answer(line, "ann lee", "\r", Split::kWhole, "Password    ? ")) << line.shown();
  line.Send("pass\r");
  int got = 0;
  while ((got = line.WaitForAny({"Press Enter To Continue ", kMenuPrompt})) == 0)
    line.Send("\r");
  ASSERT_EQ(got, 1) << line.shown();
}

TEST(EnterKey, EveryLineEndFromEveryListenerAndModeIsOneEnterAnsweredAtOnce) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) GTEST_SKIP() << "no starter board";
  const bool ssh = SshClient::Installed();
  const bool web = fs::exists("/usr/share/nodejs/xterm/lib");
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir));
  std::string device = "TELNET 127.0.0.1:0 RAW 127.0.0.1:0";
  if (ssh) device += " SSH 127.0.0.1:0";
  if (web) device += " WEB 127.0.0.1:0";
  e2e::SetConfigLine(dir, "COM1DEV", device);
  UserRecord ann = e2e::StoredCaller();
  ann.HotKeys = 0;
  ann.Novice = 0;  // expert mode: the menu is two lines and the prompt
  e2e::StoreCaller(dir, ann);
  const auto board = e2e::StartBoard(dir);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");
  const uint16_t telnet_port = board->port(0);
  const uint16_t raw_port = board->port(1);
  const uint16_t ssh_port = board->port(2);
  const uint16_t web_port = board->port(ssh ? 3 : 2);

  {
    // One telnet call through the three modes: the caller refuses binary
    // at first, then offers to send binary, then asks to receive it too.
    SCOPED_TRACE("telnet");
    const auto line =
        Dial([&] { return std::make_unique<TcpLine>(telnet_port, Telnet::kNoBinary); });
    ASSERT_NE(line, nullptr);
    auto& telnet = static_cast<TcpLine&>(*line);
    LogOn(telnet);
    struct Mode {
      const char* name;
      std::string offer;   // the caller's
      std::string answer;  // the board's
    };
    const Mode modes[] = {
        {"without binary", "", ""},
        // IAC WILL BINARY, answered IAC DO BINARY
        {"binary towards the board", std::string("\xff\xfb\x00", 3),
         std::string("\xff\xfd\x00", 3)},
        // IAC DO BINARY, answered IAC WILL BINARY
        {"binary both ways", std::string("\xff\xfd\x00", 3), std::string("\xff\xfb\x00", 3)},
    };
    for (const Mode& mode : modes) {
      SCOPED_TRACE(mode.name);
      if (!mode.offer.empty()) {
        ASSERT_TRUE(telnet.Negotiate(mode.offer, mode.answer));
      }
      EveryLineEndAtTheMenu(telnet);
    }
  }
  {
    SCOPED_TRACE("raw TCP");
    const auto line = Dial([&] { return std::make_unique<TcpLine>(raw_port, Telnet::kNone); });
    ASSERT_NE(line, nullptr);
    LogOn(*line);
    EveryLineEndAtTheMenu(*line);
  }
  if (ssh) {
    SCOPED_TRACE("SSH");
    const auto line = Dial([&] { return std::make_unique<SshLine>(ssh_port); });
    ASSERT_NE(line, nullptr);
    LogOn(*line);
    EveryLineEndAtTheMenu(*line);
  }
  if (web) {
    SCOPED_TRACE("web");
    const auto line = Dial([&] { return std::make_unique<WebLine>(web_port); });
    ASSERT_NE(line, nullptr);
    LogOn(*line);
    EveryLineEndAtTheMenu(*line);
  }
}

}  // namespace
