// Callers in a web browser. The listener serves the page's files (web_page.h:
// an 80 x 25 terminal; each with an ETag, so a browser that has it is told
// 304 Not Modified) and one WebSocket, at /line, on the same port, through
// libwebsockets. Each caller whose WebSocket opens is brought to the modem as
// a plain connection (call_listener.h, relayed_calls.h): the modem rings, or
// turns the caller away as it does any caller during a call, and the
// listener relays both ways, mapping the bytes as a PC terminal shows and
// sends them (web_terminal.h). When the modem closes its end, the socket is
// closed with the reason "busy" if all that came was the modem's busy line,
// otherwise as a hang-up; a caller closing the tab (the socket) is a hang-up.
//
// Transfers: from the first header of a ZMODEM program on the line
// (ZmodemStart, web_terminal.h) the line's bytes go to the page as they are,
// in binary messages, and the page's binary messages of line bytes go to the
// line as they are; the page's ZMODEM library runs the transfer. When it is
// over the page says how many of the line's bytes were its own; the board's
// bytes after those (kept for that, the last 256 KiB) go to it again as text
// in one message, and the relay maps the board's bytes as before.
//
// What it lets in: the WebSocket only from the page it serves, that is, an
// Origin of http:// or https:// and the Host the request names; while bound
// to a loopback address the Host must name loopback too (an address of
// 127/8, localhost, [::1]; not a name that only begins with "127."), so a
// page elsewhere cannot reach it through a name of its own that resolves
// here, unless the request came through a reverse proxy (it carries
// X-Forwarded-For, which no page can set on its WebSocket); any other is
// refused with 403 Forbidden and a line saying why. The page and its script
// go the same way: only to a GET (anything else is 405 Method Not Allowed)
// whose Host passes that test (else 403). Messages are capped (max_message;
// a larger one closes the socket with "message too big").
//
// Before the call: connections pass the startup gate (startup_gate.h: a few
// at once per address, the rest waiting their turn unanswered; random early
// drop past a start limit), and one that has not become a WebSocket within
// handshake_limit (10 s) of its answer is dropped, page loads included, as
// is any connection past kMaxConnections. A call's WebSocket is pinged once
// the browser has been silent for ping_after (10 s) and dropped, hanging up
// the line, once it has been silent for silence_limit (30 s): a tab that is
// frozen or a machine that has gone away keeps no line busy.
//
// Flow: the caller's messages are read only while the line takes what came
// before, and the board's bytes are read from the line only while the
// browser keeps up. One thread of its own serves every connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/lines/call_listener.h"
#include "platform/lines/relayed_calls.h"
#include "platform/lines/startup_gate.h"
#include "platform/lines/web_page.h"

struct lws;
struct lws_context;
struct lws_vhost;
struct lws_sorted_usec_list;

namespace platform {

struct WebListenerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8023;  // 0 takes a free port
  std::string title = "Orbinex";
  // The page's files (web_page.h); empty: this program's own (WebPageDir).
  std::string page_dir = {};
  std::chrono::milliseconds handshake_limit{10'000};
  size_t max_message = 16 * 1024;
  // A call's WebSocket is pinged after this long without a word from the
  // browser (a message or a pong), and again as often, and dropped once the
  // silence has lasted silence_limit.
  std::chrono::milliseconds ping_after{10'000};
  std::chrono::milliseconds silence_limit{30'000};
  StartupLimits startup{};
};

class WebListener final : public CallListener {
 public:
  // Connections open or waiting at once, page loads and calls together (the
  // startup gate keeps those not yet calls far fewer).
  static constexpr size_t kMaxConnections = 128;

  explicit WebListener(WebListenerOptions options);
  ~WebListener() override;
  WebListener(const WebListener&) = delete;
  WebListener& operator=(const WebListener&) = delete;

  // Builds the page, listens and starts the listener's thread.
  bool Start(std::string* error) override;
  int ReadyFd() const override { return calls_.ReadyFd(); }
  std::optional<ArrivingCall> Accept() override { return calls_.Accept(); }
  uint16_t Port() const override { return port_; }

  struct Session;
  struct Connection;
  // libwebsockets' callback, for the one protocol that serves everything.
  static int Callback(lws* wsi, int reason, void* in, size_t len);

 private:
  int Serve(lws* wsi, int reason, void* in, size_t len);
  void AcceptConnections();
  void Adopt(int fd, const std::string& address, std::chrono::steady_clock::time_point now);
  // The connection is a call now, or gone: the gate may let another start.
  void Started(Connection& connection);
  bool HostAllowed(lws* wsi) const;
  bool OriginAllowed(lws* wsi) const;
  // The reply's headers, then its body (none for nullptr) as the socket
  // takes it.
  int Reply(lws* wsi, Connection& connection, unsigned status, const std::string& content_type,
            const std::string* body, std::string_view etag, bool allow_get_only);
  void DropLateHandshakes(std::chrono::steady_clock::time_point now);
  void PingOrDropSilentCallers(std::chrono::steady_clock::time_point now);
  struct SweepTimer;
  static void Sweep(::lws_sorted_usec_list* sul);

  const WebListenerOptions options_;
  std::vector<WebAsset> assets_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  lws_context* context_ = nullptr;
  lws_vhost* vhost_ = nullptr;
  lws* listening_ = nullptr;  // the listening socket, served by lws
  std::unique_ptr<SweepTimer> sweep_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  RelayedCalls calls_;
  // Every open connection from the listening socket, by its lws.
  std::map<lws*, std::unique_ptr<Connection>> connections_;
  StartupGate gate_;
  std::vector<StartupGate::Start> waiting_turn_;  // to adopt at the next sweep
};

}  // namespace platform
