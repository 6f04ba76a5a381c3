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
  pollfd p{listener.ReadyFd(), POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return -1;
  const auto call = listener.Accept();
  return call ? call->fd : -1;
}

// What arrives on the modem's end until it holds the wanted count of bytes.
std::string ReadLine(int fd, size_t count) {
  std::string got;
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

TEST(WebListener, ServesThePageItsScriptAndXtermFromTheInstalledFiles) {
  auto listener = StartListener({.title = "Orbinex <Test>"});
  const HttpReply page = HttpGet(listener->Port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Orbinex &lt;Test&gt;</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<div id=\"status\" data-state=\"connecting\">Connecting</div>"),
            std::string::npos);
  EXPECT_NE(page.headers.find("content-security-policy: default-src 'self'"), std::string::npos);

  const HttpReply script = HttpGet(listener->Port(), "/orbinex.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("cols: 80, rows: 25"), std::string::npos);
  // The PC's colours: ANSI blue is the PC's blue, bold blue its bright blue.
  EXPECT_NE(script.body.find("blue: '#0000aa', brightBlue: '#5555ff'"), std::string::npos);
  EXPECT_NE(script.body.find("yellow: '#aa5500', brightYellow: '#ffff55'"), std::string::npos);

  const HttpReply xterm = HttpGet(listener->Port(), "/xterm.js");
  EXPECT_EQ(xterm.status, 200);
  EXPECT_NE(xterm.body.find("'public/Terminal': function (require, module, exports)"),
            std::string::npos);
  EXPECT_EQ(xterm.body.find(".test'"), std::string::npos);
  EXPECT_EQ(HttpGet(listener->Port(), "/xterm.css").status, 200);
  EXPECT_EQ(HttpGet(listener->Port(), "/etc/passwd").status, 404);
  EXPECT_EQ(HttpGet(listener->Port(), "/xterm.js.map").status, 404);
}

TEST(WebListener, WithoutXtermItDoesNotStartAndSaysWhere) {
  WebListener listener({.port = 0, .xterm_dir = "/nonexistent/xterm"});
  std::string error;
  EXPECT_FALSE(listener.Start(&error));
  EXPECT_EQ(error, "xterm.js is not in /nonexistent/xterm (Debian's node-xterm installs it there)");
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
  EXPECT_EQ(ReadLine(line, 9), "Jo\x08\x1b[A \x82\r");

  // The board hangs up: the socket closes as a hang-up.
  close(line);
  EXPECT_FALSE(client.ReadUntil("never", text));
  EXPECT_EQ(client.CloseCode(), 1000);
  EXPECT_EQ(client.CloseReason(), "hung up");
}

TEST(WebListener, TheModemsBusyLineClosesTheSocketAsBusy) {
  auto listener = StartListener();
  WebSocketClient client;
  ASSERT_TRUE(client.Connect(listener->Port(), Origin(*listener)));
  const int line = TakeCall(*listener);
  ASSERT_GE(line, 0);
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
  ASSERT_TRUE(client.SendFrame(1, std::string(600, 'b'), false));
  ASSERT_TRUE(client.SendFrame(0, std::string(600, 'b'), true));
  std::string text;
  EXPECT_FALSE(client.ReadUntil("never", text));
  EXPECT_EQ(client.CloseCode(), 1009);
  client.SendFrame(8, "");
  EXPECT_TRUE(client.Closed(2000ms));
  close(line);
}

TEST(WebListener, DropsAConnectionThatDoesNotShakeHandsInTime) {
  auto listener = StartListener({.handshake_limit = 300ms});
  // A connection that says nothing, and one that stops halfway through its
  // request, are closed once the limit has passed; a WebSocket stays.
  WebSocketClient ws;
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
    send(fd, "GET / HTTP/1.1\r\nHost: 1", 23, 0);
    return fd;
  }();
  pollfd p{quiet, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  char buffer[512];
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
