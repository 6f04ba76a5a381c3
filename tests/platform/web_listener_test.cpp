#include "platform/lines/web_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/tcp_listener.h"
#include "platform/lines/virtual_modem.h"
#include "tests/harness/web_socket_client.h"
#include "tests/platform/line_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::WebListener;
using platform::WebListenerOptions;

std::unique_ptr<WebListener> StartListener(WebListenerOptions options = {}) {
  options.port = 0;
  if (options.page_dir.empty()) options.page_dir = ORBINEX_WEB_DIR;
  auto listener = std::make_unique<WebListener>(std::move(options));
  std::string error;
  EXPECT_TRUE(listener->Start(&error)) << error;
  return listener;
}

std::string Origin(const WebListener& listener) {
  return "http://127.0.0.1:" + std::to_string(listener.Port());
}

// The modem's end of the next caller's pair, as the modem's thread takes it.
int TakeCall(WebListener& listener) {
  // Accept is called only once ReadyFd is readable. Five seconds without a caller gives -1, and so
  // does an empty Accept; otherwise the test must close the descriptor it gets.
  pollfd p{listener.ReadyFd(), POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return -1;
  const auto call = listener.Accept();
  return call ? call->fd : -1;
}

// What arrives on the modem's end until it holds the wanted count of bytes.
std::string ReadLine(int fd, size_t count) {
  std::string got;
  // A stream may deliver in pieces, so reading goes on until enough has come. A timeout, an error
  // or the end of the stream leaves the string short. It can also be longer than count, as one
  // recv takes up to 256 bytes, so surplus bytes show up in the comparison.
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(WebListener, ItsDefaultsAreTheSafeOnes) {
  // Loopback only, ten seconds to become a WebSocket, messages of 16 KiB.
  const WebListenerOptions defaults;
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_EQ(defaults.handshake_limit, 10s);
  EXPECT_EQ(defaults.max_message, 16u * 1024);
}

TEST(WebListener, ServesThePageAndItsScriptsFromThePagesDirectory) {
  auto listener = StartListener({.title = "Orbinex <Test>"});
  const HttpReply page = HttpGet(listener->Port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Orbinex &lt;Test&gt;</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<div id=\"status\" data-state=\"connecting\">Connecting</div>"),
            std::string::npos);
  EXPECT_NE(page.headers.find("content-type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.headers.find("content-security-policy: default-src 'self'"), std::string::npos);

  struct Served {
    const char* path;
    const char* type;
    const char* holds;
  };
  const Served files[] = {
      {"/orbinex.js", "text/javascript", "new Terminal("},
      {"/orbinex.css", "text/css", "#screen"},
      {"/xterm.js", "text/javascript", "e.Terminal="},
      {"/xterm.css", "text/css", ".xterm"},
      {"/addon-fit.js", "text/javascript", "FitAddon"},
      {"/addon-webgl.js", "text/javascript", "WebglAddon"},
      {"/zmodem.js", "text/javascript", "window.Zmodem = Zmodem"},
  };
  for (const Served& f : files) {
    const HttpReply reply = HttpGet(listener->Port(), f.path);
    EXPECT_EQ(reply.status, 200) << f.path;
    EXPECT_NE(reply.headers.find(std::string("content-type: ") + f.type), std::string::npos)
        << f.path << reply.headers;
    EXPECT_NE(reply.body.find(f.holds), std::string::npos) << f.path;
  }
  // The build's zmodem.js is the package's own modules, without the
  // prebuilt file's logging of every block.
  EXPECT_EQ(HttpGet(listener->Port(), "/zmodem.js").body.find("console.log(\"consuming\""),
            std::string::npos);
  for (const char* missing : {"/etc/passwd", "/xterm.js.map", "/licences/xterm.LICENSE",
                              "/../web/index.html", "/index.html/"})
    EXPECT_EQ(HttpGet(listener->Port(), missing).status, 404) << missing;
}

TEST(WebListener, ABrowserThatHoldsAFileIsToldItIsUnchanged) {
  auto listener = StartListener();
  const HttpReply first = HttpGet(listener->Port(), "/xterm.js");
  const size_t at = first.headers.find("etag: \"");
  ASSERT_NE(at, std::string::npos) << first.headers;
  const std::string tag = first.headers.substr(at + 6, 18);
  const HttpReply again = HttpGet(listener->Port(), "/xterm.js", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  // Another file's tag is no match for this one.
  const HttpReply other =
      HttpGet(listener->Port(), "/orbinex.js", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(other.status, 200);
  EXPECT_FALSE(other.body.empty());
}

TEST(WebListener, WithoutItsPageItDoesNotStartAndSaysWhere) {
  WebListener listener({.port = 0, .page_dir = "/nonexistent/web"});
  std::string error;
  EXPECT_FALSE(listener.Start(&error));
  EXPECT_EQ(error,
            "the web page is not in /nonexistent/web (the build lays it out; tools/deps.sh "
            "installs its scripts)");
}

TEST(WebListener, TakesTheWebSocketOnlyFromThePageItServed) {
  auto listener = StartListener();
  const std::string port = std::to_string(listener->Port());
  struct Case {
    const char* name;
    std::string origin;
    std::string host;
    std::string path;
    bool accepted;
    std::string headers = "";
  };
  const std::string proxied = "X-Forwarded-For: 203.0.113.7\r\n";
  const std::vector<Case> cases = {
      {"the page's own origin", "http://127.0.0.1:" + port, "", "/line", true},
      {"localhost names loopback too", "http://localhost:" + port, "localhost:" + port, "/line",
       true},
      {"behind a TLS proxy keeping the host", "https://127.0.0.1:" + port, "", "/line", true},
      {"another site's page", "http://evil.example", "", "/line", false},
      {"another port on the same host", "http://127.0.0.1:1", "", "/line", false},
      {"no origin at all", "", "", "/line", false},
      {"a name of another's resolving here", "http://evil.example:" + port, "evil.example:" + port,
       "/line", false},
      {"a name of another's that begins like loopback", "http://127.0.0.1.evil.example:" + port,
       "127.0.0.1.evil.example:" + port, "/line", false},
      {"another path", "http://127.0.0.1:" + port, "", "/", false},
      {"through the sysop's TLS proxy, the caller's host kept", "https://board.example",
       "board.example", "/line", true, proxied},
      {"through the proxy from another site's page", "https://evil.example", "board.example",
       "/line", false, proxied},
  };
  for (const Case& c : cases) {
    WebSocketClient client;
    EXPECT_EQ(client.Connect(listener->Port(), c.origin, c.host, c.path, c.headers), c.accepted)
        << c.name;
    EXPECT_EQ(client.HandshakeStatus(), c.accepted ? 101 : 403) << c.name;
    if (c.accepted) {
      const int line = TakeCall(*listener);
      EXPECT_GE(line, 0) << c.name;
      close(line);
    } else {
      // Refused with a reason the browser can show, and closed.
      EXPECT_NE(
          client.RefusalBody().find("The line takes callers from this board's own page only."),
          std::string::npos)
          << c.name;
    }
  }
  // No refused socket ever reached the line.
  EXPECT_FALSE(listener->Accept().has_value());
}

TEST(WebListener, AnyHostOriginPairMatchesWhenListeningBeyondLoopback) {
  auto listener = StartListener({.host = "0.0.0.0"});
  const std::string host = "board.example:" + std::to_string(listener->Port());
  WebSocketClient client;
  EXPECT_TRUE(client.Connect(listener->Port(), "http://" + host, host));
  const int line = TakeCall(*listener);
  EXPECT_GE(line, 0);
  close(line);
}

TEST(WebListener, RelaysACallBothWaysAsAPcTerminal) {
  auto listener = StartListener();
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);

  const std::string board = "\x1b[0;1;34;40m\xc9\xcd\xbb\r\nName? ";
  ASSERT_EQ(send(line, board.data(), board.size(), 0), static_cast<ssize_t>(board.size()));
  std::string text;
  EXPECT_TRUE(client.ReadUntil("Name? ", text)) << text;
  EXPECT_EQ(text, "\x1b[0;1;34;40m╔═╗\r\nName? ");

  ASSERT_TRUE(client.SendText("Jo\x7f\x1b[A é\r"));
  // Ten bytes go in and nine come out: DEL becomes 8, the arrow's three bytes pass unchanged, and
  // the two UTF-8 bytes of é become the single CP437 byte 82.
  EXPECT_EQ(ReadLine(line, 9), "Jo\x08\x1b[A \x82\r");

  // The board hangs up: the socket closes as a hang-up.
  close(line);
  // The board never sends this text, so the read ends in false when the socket closes, and the
  // close code and reason can be checked after it. 1000 is a normal close.
  EXPECT_FALSE(client.ReadUntil("never", text));
  EXPECT_EQ(client.CloseCode(), 1000);
  EXPECT_EQ(client.CloseReason(), "hung up");
}

// Frames from the listener until their payloads of the kind (text or
// binary) hold count bytes; the other kind's frames are kept in other.
std::string ReadFrames(WebSocketClient& client, uint8_t opcode, size_t count,
                       std::vector<WebSocketClient::Frame>* other = nullptr) {
  std::string got;
  while (got.size() < count) {
    const auto frame = client.Read(5000ms);
    if (!frame || frame->opcode == 8) break;
    if (frame->opcode == opcode) {
      got += frame->payload;
    } else if (other != nullptr) {
      other->push_back(*frame);
    }
  }
  return got;
}

void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

std::string EveryByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    bytes += static_cast<char>(b);
  return bytes;
}

// A download as sz runs it: the board's text, then from sz's first header
// on the line's bytes as they are, both ways, until the page says where its
// part ended; the board's text after that comes again, as text.
TEST(WebListener, AZmodemTransferCrossesAsItIsAndTheTextAfterItComesAsText) {
  auto listener = StartListener();
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  const std::string every = EveryByteValue();
  const std::string header =
      "**\x18"
      "B00000000000000\r\x8a\x11";

  SendAll(line, "\xc9\xcd Ready\r\nrz\r**");
  std::string text;
  ASSERT_TRUE(client.ReadUntil("rz\r", text));
  SendAll(line, header.substr(2) + every);
  std::vector<WebSocketClient::Frame> texts;
  EXPECT_EQ(ReadFrames(client, 2, header.size() + every.size(), &texts), header + every);
  for (const auto& frame : texts)
    text += frame.payload;
  // The stars went out before the ZDLE came; the header and what follows
  // never reach the terminal as text.
  EXPECT_EQ(text, "╔═ Ready\r\nrz\r**");

  // The page's bytes for the line, every value, as they are; its keys are
  // still keys.
  ASSERT_TRUE(client.SendFrame(2, std::string(1, '\0') + every));
  EXPECT_EQ(ReadLine(line, 256), every);
  ASSERT_TRUE(client.SendText("\x7f"));
  EXPECT_EQ(ReadLine(line, 1), "\x08");

  // sz ends ("OO") and the board goes on, in the same block: the page took
  // up to the "OO", and the rest comes again as text, then text as before.
  SendAll(line, "OO\x1b[1mDone\xb0\r\n");
  const std::string tail = ReadFrames(client, 2, 12);
  EXPECT_EQ(tail, "OO\x1b[1mDone\xb0\r\n");
  const size_t taken = header.size() + every.size() + 2;
  ASSERT_TRUE(client.SendFrame(2, "\x01" + std::to_string(taken)));
  const auto again = client.Read(5000ms);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->opcode, 1);
  EXPECT_EQ(again->payload, "\x1b[1mDone░\r\n");
  SendAll(line, "\xcd");
  const auto after = client.Read(5000ms);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->opcode, 1);
  EXPECT_EQ(after->payload, "═");

  // An upload as rz starts it, and a page that took every byte: its word
  // is answered with an empty text message, the first after the transfer.
  const std::string zrinit =
      "**\x18"
      "B0100000023be50\r\x8a\x11";
  SendAll(line, zrinit);
  EXPECT_EQ(ReadFrames(client, 2, zrinit.size()), zrinit);
  ASSERT_TRUE(client.SendFrame(2, "\x01" + std::to_string(zrinit.size())));
  const auto empty = client.Read(5000ms);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->opcode, 1);
  EXPECT_EQ(empty->payload, "");
  close(line);
}

TEST(WebListener, TheModemsBusyLineClosesTheSocketAsBusy) {
  auto listener = StartListener();
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  // The line carries no signal but its bytes: this text just before the close turns the reason
  // from "hung up" into "busy", and the caller still gets to read it.
  send(line, platform::kBusyLine.data(), platform::kBusyLine.size(), 0);
  close(line);
  std::string text;
  EXPECT_FALSE(client.ReadUntil("never", text));
  EXPECT_EQ(text, platform::kBusyLine);
  EXPECT_EQ(client.CloseReason(), "busy");
}

TEST(WebListener, ClosingTheSocketHangsUpTheLine) {
  auto listener = StartListener();
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  client.Disconnect();
  pollfd p{line, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(recv(line, &byte, 1, 0), 0);  // the caller's end is gone
  close(line);
}

TEST(WebListener, AMessageOverTheCapClosesTheSocket) {
  auto listener = StartListener({.max_message = 1024});
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  // At the cap it is taken; in fragments past it, the socket is closed.
  ASSERT_TRUE(client.SendText(std::string(1024, 'a')));
  EXPECT_EQ(ReadLine(line, 1024), std::string(1024, 'a'));
  // Opcode 1 opens a text message with more to come, and opcode 0 continues and ends it. Each
  // fragment is under the cap of 1024 but together they make 1200, so the cap has to count the
  // whole message and not the single frame.
  ASSERT_TRUE(client.SendFrame(1, std::string(600, 'b'), false));
  ASSERT_TRUE(client.SendFrame(0, std::string(600, 'b'), true));
  std::string text;
  EXPECT_FALSE(client.ReadUntil("never", text));
  EXPECT_EQ(client.CloseCode(), 1009);
  // Opcode 8 is the client's half of the closing handshake; 1009, seen above, is the code for a
  // message too big.
  client.SendFrame(8, "");
  EXPECT_TRUE(client.Closed(2000ms));
  close(line);
}

TEST(WebListener, DropsAConnectionThatDoesNotShakeHandsInTime) {
  auto listener = StartListener({.handshake_limit = 300ms});
  // A connection that says nothing, and one that stops halfway through its
  // request, are closed once the limit has passed; a WebSocket stays.
  WebSocketClient ws;
  // Opened before the clock starts, this socket is older than the quiet one when that is dropped,
  // so the text it still receives at the end shows that the limit covers the handshake alone.
  ASSERT_TRUE(ws.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);

  const auto start = std::chrono::steady_clock::now();
  const int quiet = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(listener->Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // These 23 bytes stop inside the Host line, before the blank line that ends a request, so
    // there is nothing complete to answer.
    send(fd, "GET / HTTP/1.1\r\nHost: 1", 23, 0);
    return fd;
  }();
  pollfd p{quiet, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  char buffer[512];
  // Zero is an orderly close and -1 a reset; both count as dropped, while a positive count would
  // be a reply.
  EXPECT_LE(recv(quiet, buffer, sizeof buffer, 0), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 2000ms);
  close(quiet);

  send(line, "still here", 10, 0);
  std::string text;
  EXPECT_TRUE(ws.ReadUntil("still here", text));
  close(line);
}

}  // namespace

namespace {

// The page is the board's own: only a GET gets it, and while the listener
// is on loopback only one that names loopback as its host or came through a
// proxy in front of it, so that a page elsewhere cannot reach the board by a
// name of its own.
TEST(WebListener, ServesThePageOnlyForAGetOfTheBoardsOwnAddress) {
  auto listener = StartListener();
  const std::string port = std::to_string(listener->Port());
  struct Case {
    std::string head;
    int status;
    std::string body;  // the start of it
  };
  const std::string other_host = "The board's page is served at the board's own address only.\n";
  const std::string not_get = "The board's page is only there to GET.\n";
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port, 200, "<!DOCTYPE html>"},
      {"GET / HTTP/1.1\r\nHost: localhost:" + port, 200, "<!DOCTYPE html>"},
      {"GET / HTTP/1.1\r\nHost: [::1]:" + port, 200, "<!DOCTYPE html>"},
      {"GET / HTTP/1.1\r\nHost: board.example:" + port, 403, other_host},
      {"GET /orbinex.js HTTP/1.1\r\nHost: 127.0.0.2.nip.example", 403, other_host},
      {"GET / HTTP/1.1\r\nHost: board.example\r\nX-Forwarded-For: 203.0.113.7", 200,
       "<!DOCTYPE html>"},
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nContent-Length: 0", 405, not_get},
      {"HEAD / HTTP/1.1\r\nHost: 127.0.0.1:" + port, 405, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const HttpReply reply = HttpExchange(listener->Port(), c.head);
    EXPECT_EQ(reply.status, c.status) << reply.headers;
    EXPECT_EQ(reply.body.substr(0, c.body.size()), c.body);
    if (c.status == 405) {
      EXPECT_NE(reply.headers.find("\r\nallow: GET"), std::string::npos);
    }
  }
}

// A call's browser that stops answering pings (a tab frozen in a cache, a
// machine gone to sleep) is dropped once it has been silent for the limit,
// which hangs up the line; answered pings keep a quiet caller on.
TEST(WebListener, ACallWhoseBrowserStopsAnsweringPingsIsDropped) {
  auto listener = StartListener({.ping_after = 100ms, .silence_limit = 350ms});
  WebSocketClient client;
  client.AnswerPings(false);
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  // Four pings answered: past the silence limit, the call goes on.
  for (int ping = 0; ping < 4; ++ping) {
    const auto frame = client.Read(2000ms);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->opcode, 9);
    ASSERT_TRUE(client.SendFrame(10, frame->payload));
  }
  ASSERT_TRUE(client.SendText("x"));
  EXPECT_EQ(ReadLine(line, 1), "x");
  // Unanswered from now on: more pings, then the socket is closed and the
  // line with it.
  std::optional<WebSocketClient::Frame> frame;
  while ((frame = client.Read(2000ms)) && frame->opcode == 9) {
  }
  EXPECT_FALSE(frame);
  EXPECT_TRUE(client.Closed(2000ms));
  pollfd p{line, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(recv(line, &byte, 1, 0), 0);
  close(line);
}

// Forty idle sockets from one address: sixteen are closed at once and the
// rest hold on (eight answered, sixteen waiting their turn), while a browser
// from another address loads the page and calls at once.
TEST(WebListener, AFloodOfIdleSocketsFromOneAddressKeepsNoBrowserFromAnotherOut) {
  auto listener = StartListener();
  std::vector<int> flood;
  for (int i = 0; i < 40; ++i) {
    const int fd = platform::testing::ConnectFrom("127.0.0.2", listener->Port());
    ASSERT_GE(fd, 0);
    flood.push_back(fd);
  }
  EXPECT_EQ(HttpGet(listener->Port(), "/").status, 200);
  WebSocketClient browser;
  ASSERT_TRUE(browser.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
  size_t closed = 0;
  for (int fd : flood) {
    char byte;
    if (recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  EXPECT_EQ(closed, 16u);
  for (int fd : flood)
    close(fd);
  close(line);
}

// A ninth connection from one address waits, unanswered, until one of the
// eight before it has gone; then it is served.
TEST(WebListener, ANinthConnectionFromOneAddressWaitsUntilOneOfItsOwnHasGone) {
  auto listener = StartListener();
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(platform::testing::ConnectFrom("127.0.0.2", listener->Port()));
    ASSERT_GE(idle.back(), 0);
  }
  platform::testing::LoopbackCaller ninth(
      platform::testing::ConnectFrom("127.0.0.2", listener->Port()));
  ninth.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(listener->Port()) +
             "\r\nConnection: close\r\n\r\n");
  // Another address is served meanwhile, so the ninth's request has been
  // read by the listener if it was going to be.
  EXPECT_EQ(HttpGet(listener->Port(), "/").status, 200);
  char byte;
  EXPECT_LT(recv(ninth.fd(), &byte, 1, MSG_DONTWAIT), 0) << "served before its turn";
  close(idle.front());
  EXPECT_EQ(ninth.ReadToEnd().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  for (size_t i = 1; i < idle.size(); ++i)
    close(idle[i]);
}

// Once a flood's sockets have been dropped at the limit, its own address
// gets the page again.
TEST(WebListener, OnceAFloodsSocketsHaveTimedOutItsOwnAddressGetsInAgain) {
  auto listener = StartListener({.handshake_limit = 500ms});
  std::vector<std::unique_ptr<platform::testing::LoopbackCaller>> flood;
  for (int i = 0; i < 40; ++i) {
    const int fd = platform::testing::ConnectFrom("127.0.0.2", listener->Port());
    ASSERT_GE(fd, 0);
    flood.push_back(std::make_unique<platform::testing::LoopbackCaller>(fd));
  }
  for (const auto& socket : flood)
    EXPECT_EQ(socket->ReadToEnd(), "");
  const HttpReply page = HttpExchange(
      listener->Port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(listener->Port()),
      "127.0.0.2");
  EXPECT_EQ(page.status, 200);
}

}  // namespace
