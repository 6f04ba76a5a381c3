#include "platform/lines/web_listener.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>

#include "platform/lines/tcp_listener.h"
#include "platform/lines/virtual_modem.h"
#include "platform/lines/web_terminal.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProtocolName = "orbinex";
// The reply's text to a WebSocket from anywhere but the page served here.
constexpr const char* kRefusedText = "The line takes callers from this board's own page only.";
// The reply's texts to a request for the page that is no GET, and to one for
// another host's name.
constexpr const char* kNotGetText = "The board's page is only there to GET.";
constexpr const char* kOtherHostText =
    "The board's page is served at the board's own address only.";
constexpr size_t kChunk = 4096;
// The caller's bytes waiting for the line, and the board's for the browser:
// past the high mark the side that fills them is no longer read.
constexpr size_t kLineHighMark = 64 * 1024;
constexpr size_t kBrowserHighMark = 64 * 1024;

// A browser's call: the page shows the board's bytes itself (web_terminal.h),
// so the line sends them as they are.
ArrivingCall WebCall(std::string address) {
  ArrivingCall call;
  call.address = std::move(address);
  call.as_is = true;
  return call;
}
constexpr size_t kBrowserLowMark = 16 * 1024;
// The latest of the line's bytes sent to the page as they are during a
// transfer, kept for the page's word where its part of them ended: the
// board's bytes after that go to it again as text.
constexpr size_t kRawKept = 256 * 1024;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string Header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0 || length > 1024) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (lws_hdr_copy(wsi, text.data(), length + 1, token) < 0) return {};
  text.resize(static_cast<size_t>(length));
  return text;
}

// Whether an address or a Host header's name is loopback: an IPv4 address
// of 127/8 written out in full, ::1, or localhost. A name that merely begins
// with "127." (127.0.0.1.example.net resolves wherever its owner wants) is
// not.
bool LoopbackHost(std::string_view host) {
  const std::string name(host);
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return strcasecmp(name.c_str(), "localhost") == 0;
}

// The host part of a Host header ("name:port", "[::1]:port").
std::string_view HostName(std::string_view host) {
  if (host.starts_with("[")) {
    const size_t close = host.find(']');
    return close == std::string_view::npos ? host : host.substr(1, close - 1);
  }
  return host.substr(0, host.rfind(':'));
}

}  // namespace

struct WebListener::SweepTimer {
  lws_sorted_usec_list_t sul{};
  WebListener* listener = nullptr;
};

// A caller's WebSocket and its line to the modem.
struct WebListener::Session {
  lws* web_socket = nullptr;
  lws* line = nullptr;  // the listener's end of the pair, served by lws
  bool line_ended = false;
  bool line_paused = false;        // the line is not read: the browser is behind
  bool web_socket_paused = false;  // the socket is not read: the line is behind
  BoardToBrowser mapper;
  ZmodemStart zmodem_start;
  // A transfer runs: the line's bytes go to the page as they are, in binary
  // messages, until the page says where its part of them ended.
  bool raw = false;
  uint64_t raw_sent = 0;  // the line's bytes sent as they are since the transfer began
  std::string raw_kept;   // the last of them (kRawKept at most)
  std::string message;    // the caller's message being received
  std::string to_line;
  struct Message {
    std::string data;  // text: whole UTF-8
    bool binary = false;
  };
  std::deque<Message> to_browser;
  size_t browser_queued = 0;
  std::string first_bytes;                 // what the line sent first, to tell the busy line
  Clock::time_point heard = Clock::now();  // the caller's last message or pong
  Clock::time_point pinged{};
  bool ping_due = false;  // a ping goes out at the next write

  void QueueForBrowser(std::string data, bool binary) {
    browser_queued += data.size();
    to_browser.push_back({std::move(data), binary});
  }
  void QueueRaw(std::string_view bytes) {
    if (bytes.empty()) return;
    raw_sent += bytes.size();
    raw_kept.append(bytes);
    if (raw_kept.size() > 2 * kRawKept) raw_kept.erase(0, raw_kept.size() - kRawKept);
    QueueForBrowser(std::string(bytes), true);
  }
  // The board's bytes while no transfer runs: text up to a transfer's start
  // (queued even when empty, with even_empty), from there the bytes as they
  // are.
  void QueueFromText(std::string_view bytes, bool even_empty) {
    std::string text_bytes;
    std::string raw_bytes;
    const bool started = zmodem_start.Split(bytes, text_bytes, raw_bytes);
    std::string text;
    mapper.Map(text_bytes, text);
    if (even_empty || !text.empty()) QueueForBrowser(std::move(text), false);
    if (!started) return;
    raw = true;
    raw_sent = 0;
    raw_kept.clear();
    QueueRaw(raw_bytes);
  }
  void QueueBoardBytes(std::string_view bytes) {
    if (raw) {
      QueueRaw(bytes);
    } else {
      QueueFromText(bytes, false);
    }
  }
  // The page's word that its transfer took the first count of the line's
  // bytes since it began: the rest goes to it again, as text, in a message
  // of its own (empty when there is no rest), the first after the transfer.
  void EndTransfer(uint64_t count) {
    if (!raw) return;
    raw = false;
    const uint64_t kept_from = raw_sent - raw_kept.size();
    const size_t skip = static_cast<size_t>(std::clamp(count, kept_from, raw_sent) - kept_from);
    const std::string rest = raw_kept.substr(skip);
    raw_kept.clear();
    mapper = BoardToBrowser();
    zmodem_start = ZmodemStart();
    QueueFromText(rest, true);
  }
  // A whole message from the page.
  void TakeMessage(bool binary) {
    if (!binary) {
      to_line += BrowserKeysToBoard(message);
    } else if (!message.empty() && static_cast<uint8_t>(message[0]) == kPageLineBytes) {
      to_line.append(message, 1);
    } else if (!message.empty() && static_cast<uint8_t>(message[0]) == kPageTransferOver) {
      uint64_t count = 0;
      const std::string_view digits = std::string_view(message).substr(1);
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (error == std::errc() && end == digits.data() + digits.size()) EndTransfer(count);
    }
    message.clear();
  }
};

// One connection from the listening socket: a page load, or a WebSocket.
struct WebListener::Connection {
  Clock::time_point opened = Clock::now();
  std::string address;                // the caller's, for the startup gate
  bool starting = true;               // not yet a call (nor gone), as the gate counts it
  bool dropped = false;               // past a limit, being closed
  const std::string* body = nullptr;  // the reply being sent
  std::string refusal;                // a refusal's own body
  size_t sent = 0;
  std::unique_ptr<Session> session;
};

WebListener::WebListener(WebListenerOptions options)
    : options_(std::move(options)), gate_(options_.startup) {}

WebListener::~WebListener() {
  // Set before the context goes: its connections' ends call back, and must
  // start nothing new.
  stopping_ = true;
  if (thread_.joinable()) {
    lws_cancel_service(context_);
    thread_.join();
  }
  if (context_ != nullptr) lws_context_destroy(context_);
  connections_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
}

int WebListener::Callback(lws* wsi, int reason, void* in, size_t len) {
  auto* self = static_cast<WebListener*>(lws_context_user(lws_get_context(wsi)));
  return self == nullptr ? 0 : self->Serve(wsi, reason, in, len);
}

namespace {

int ProtocolCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  return WebListener::Callback(wsi, reason, in, len);
}

const lws_protocols kProtocols[] = {
    {kProtocolName, ProtocolCallback, 0, kChunk, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

}  // namespace

bool WebListener::Start(std::string* error) {
  if (thread_.joinable()) return true;
  if (!calls_.Ready(error)) return false;
  const std::string page_dir = options_.page_dir.empty() ? WebPageDir() : options_.page_dir;
  if (!LoadWebAssets(options_.title, page_dir, assets_, error)) return false;
  listen_fd_ = OpenListeningSocket(options_.host, options_.port, error);
  if (listen_fd_ < 0) return false;
  port_ = ListeningPortOf(listen_fd_);

  lws_set_log_level(0, nullptr);
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = kProtocols;
  info.gid = static_cast<gid_t>(-1);
  info.uid = static_cast<uid_t>(-1);
  info.user = this;
  info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  context_ = lws_create_context(&info);
  if (context_ != nullptr) vhost_ = lws_create_vhost(context_, &info);
  if (vhost_ == nullptr) {
    if (error != nullptr) *error = "cannot start the web server (libwebsockets)";
    return false;
  }
  lws_adopt_desc_t listening{};
  listening.vh = vhost_;
  listening.type = LWS_ADOPT_RAW_FILE_DESC;
  listening.fd.filefd = listen_fd_;
  listening.vh_prot_name = kProtocolName;
  listening_ = lws_adopt_descriptor_vhost_via_info(&listening);
  listen_fd_ = -1;  // lws has it now (and has closed it on failure)
  if (listening_ == nullptr) {
    if (error != nullptr) *error = "cannot serve the web listener's socket";
    return false;
  }
  sweep_ = std::make_unique<SweepTimer>();
  sweep_->listener = this;
  lws_sul_schedule(context_, 0, &sweep_->sul, Sweep, LWS_US_PER_MS * 100);
  thread_ = std::thread([this] {
    while (!stopping_) {
      if (lws_service(context_, 0) < 0) break;
    }
  });
  return true;
}

void WebListener::Sweep(::lws_sorted_usec_list* sul) {
  auto* timer = reinterpret_cast<SweepTimer*>(sul);
  WebListener& self = *timer->listener;
  const Clock::time_point now = Clock::now();
  self.DropLateHandshakes(now);
  self.gate_.CloseLongWaits(now, self.options_.handshake_limit);
  self.PingOrDropSilentCallers(now);
  // Connections that waited for one of their address's to finish starting.
  std::vector<StartupGate::Start> turn;
  turn.swap(self.waiting_turn_);
  for (const StartupGate::Start& next : turn)
    self.Adopt(next.fd, next.address, now);
  lws_sul_schedule(self.context_, 0, sul, Sweep, LWS_US_PER_MS * 100);
}

void WebListener::DropLateHandshakes(Clock::time_point now) {
  for (auto& [wsi, connection] : connections_) {
    if (connection->session || connection->dropped) continue;
    if (now - connection->opened < options_.handshake_limit) continue;
    connection->dropped = true;
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
  }
}

void WebListener::PingOrDropSilentCallers(Clock::time_point now) {
  for (auto& [wsi, connection] : connections_) {
    if (!connection->session || connection->dropped) continue;
    Session& s = *connection->session;
    // While the socket is not read (the line is behind) its silence is the
    // listener's own.
    if (s.web_socket_paused) s.heard = now;
    const Clock::duration silent = now - s.heard;
    if (silent >= options_.silence_limit) {
      connection->dropped = true;
      lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    } else if (silent >= options_.ping_after && now - s.pinged >= options_.ping_after) {
      s.pinged = now;
      s.ping_due = true;
      lws_callback_on_writable(wsi);
    }
  }
}

void WebListener::AcceptConnections() {
  const Clock::time_point now = Clock::now();
  for (;;) {
    const int fd = AcceptCaller(lws_get_socket_fd(listening_));
    if (fd < 0) return;
    const std::string address = PeerAddress(fd);
    if (connections_.size() + gate_.waiting() >= kMaxConnections) {
      close(fd);
      continue;
    }
    if (gate_.Arrive(fd, address, now)) Adopt(fd, address, now);
  }
}

void WebListener::Adopt(int fd, const std::string& address, Clock::time_point now) {
  lws* wsi = lws_adopt_socket_vhost(vhost_, fd);  // closes the socket when it fails
  if (wsi == nullptr) {
    if (std::optional<StartupGate::Start> next = gate_.Finish(address))
      waiting_turn_.push_back(std::move(*next));
    return;
  }
  auto connection = std::make_unique<Connection>();
  connection->opened = now;
  connection->address = address;
  connections_.emplace(wsi, std::move(connection));
}

void WebListener::Started(Connection& connection) {
  if (!connection.starting || stopping_) return;
  connection.starting = false;
  if (std::optional<StartupGate::Start> next = gate_.Finish(connection.address)) {
    waiting_turn_.push_back(std::move(*next));
    // Its turn comes at once, not at the next sweep.
    lws_sul_schedule(context_, 0, &sweep_->sul, Sweep, 1);
  }
}

bool WebListener::HostAllowed(lws* wsi) const {
  // A page cannot add X-Forwarded-For to its WebSocket: a request with it
  // came through a proxy in front of the listener (the only way in from
  // elsewhere while it listens on loopback), where the caller's Host is kept.
  return !LoopbackHost(options_.host) || LoopbackHost(HostName(Header(wsi, WSI_TOKEN_HOST))) ||
         !Header(wsi, WSI_TOKEN_X_FORWARDED_FOR).empty();
}

int WebListener::Reply(lws* wsi, Connection& connection, unsigned status,
                       const std::string& content_type, const std::string* body,
                       std::string_view etag, bool allow_get_only) {
  unsigned char headers[LWS_PRE + 1024];
  unsigned char* start = &headers[LWS_PRE];
  unsigned char* p = start;
  unsigned char* end = &headers[sizeof headers - 1];
  const auto add = [&](const char* name, std::string_view value) {
    return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), &p, end) == 0;
  };
  if (lws_add_http_common_headers(wsi, status, content_type.c_str(),
                                  body == nullptr ? 0 : body->size(), &p, end) != 0 ||
      !add("content-security-policy:",
           "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'") ||
      !add("x-content-type-options:", "nosniff") || !add("cache-control:", "no-cache") ||
      (!etag.empty() && !add("etag:", etag)) || (allow_get_only && !add("allow:", "GET")) ||
      lws_finalize_write_http_header(wsi, start, &p, end) != 0) {
    return -1;
  }
  if (body == nullptr) return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
  connection.body = body;
  connection.sent = 0;
  lws_callback_on_writable(wsi);
  return 0;
}

bool WebListener::OriginAllowed(lws* wsi) const {
  if (Header(wsi, WSI_TOKEN_GET_URI) != kWebLinePath) return false;
  const std::string host = Header(wsi, WSI_TOKEN_HOST);
  const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN);
  if (host.empty() || (origin != "http://" + host && origin != "https://" + host)) return false;
  return HostAllowed(wsi);
}

int WebListener::Serve(lws* wsi, int reason, void* in, size_t len) {
  const auto found = connections_.find(wsi);
  Connection* connection = found == connections_.end() ? nullptr : found->second.get();
  auto* line_session = static_cast<Session*>(lws_get_opaque_user_data(wsi));

  switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE: {
      if (wsi == listening_) {
        AcceptConnections();
        return 0;
      }
      if (line_session == nullptr) return -1;
      Session& s = *line_session;
      char buffer[kChunk];
      const ssize_t n = recv(lws_get_socket_fd(wsi), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && WouldBlock(errno)) return 0;
      if (n <= 0) {
        // The modem hung up or turned the caller away: the socket closes
        // once what came before has gone to the browser.
        s.line_ended = true;
        s.line = nullptr;
        lws_set_opaque_user_data(wsi, nullptr);
        lws_callback_on_writable(s.web_socket);
        return -1;
      }
      const size_t count = static_cast<size_t>(n);
      if (s.first_bytes.size() <= kBusyLine.size())
        s.first_bytes.append(buffer, std::min(count, kBusyLine.size() + 1 - s.first_bytes.size()));
      s.QueueBoardBytes(std::string_view(buffer, count));
      if (!s.to_browser.empty()) lws_callback_on_writable(s.web_socket);
      if (s.browser_queued >= kBrowserHighMark && !s.line_paused) {
        s.line_paused = true;
        lws_rx_flow_control(wsi, 0);
      }
      return 0;
    }

    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
      if (line_session == nullptr) return -1;
      Session& s = *line_session;
      if (s.to_line.empty()) return 0;
      const ssize_t n = send(lws_get_socket_fd(wsi), s.to_line.data(), s.to_line.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && !WouldBlock(errno)) return -1;
      if (n > 0) s.to_line.erase(0, static_cast<size_t>(n));
      if (!s.to_line.empty()) lws_callback_on_writable(wsi);
      if (s.web_socket_paused && s.to_line.size() < kLineHighMark) {
        s.web_socket_paused = false;
        lws_rx_flow_control(s.web_socket, 1);
      }
      return 0;
    }

    case LWS_CALLBACK_RAW_CLOSE_FILE:
      if (line_session != nullptr) {
        line_session->line = nullptr;
        line_session->line_ended = true;
        lws_callback_on_writable(line_session->web_socket);
      }
      return 0;

    case LWS_CALLBACK_HTTP: {
      if (connection == nullptr) return -1;
      // Only a browser's GET of the board's own address gets the page.
      constexpr const char* kText = "text/plain; charset=utf-8";
      if (lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) <= 0) {
        connection->refusal = std::string(kNotGetText) + "\n";
        return Reply(wsi, *connection, HTTP_STATUS_METHOD_NOT_ALLOWED, kText, &connection->refusal,
                     "", true);
      }
      if (!HostAllowed(wsi)) {
        connection->refusal = std::string(kOtherHostText) + "\n";
        return Reply(wsi, *connection, HTTP_STATUS_FORBIDDEN, kText, &connection->refusal, "",
                     false);
      }
      const std::string_view path(static_cast<const char*>(in), in != nullptr ? len : 0);
      const auto asset = std::find_if(assets_.begin(), assets_.end(), [&](const WebAsset& a) {
        return a.path == path || (a.path == "/" && path.empty());
      });
      if (asset == assets_.end()) {
        lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
        return -1;
      }
      // A browser that holds the file already is told it is unchanged.
      const bool unchanged = Header(wsi, WSI_TOKEN_HTTP_IF_NONE_MATCH) == asset->etag;
      return Reply(wsi, *connection, unchanged ? HTTP_STATUS_NOT_MODIFIED : HTTP_STATUS_OK,
                   asset->content_type, unchanged ? nullptr : &asset->body, asset->etag, false);
    }

    case LWS_CALLBACK_HTTP_WRITEABLE: {
      if (connection == nullptr || connection->body == nullptr) return 0;
      const std::string& body = *connection->body;
      const size_t n = std::min(kChunk * 4, body.size() - connection->sent);
      const bool last = connection->sent + n == body.size();
      std::vector<unsigned char> buffer(LWS_PRE + n);
      std::memcpy(buffer.data() + LWS_PRE, body.data() + connection->sent, n);
      if (lws_write(wsi, buffer.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) <
          static_cast<int>(n))
        return -1;
      connection->sent += n;
      if (!last) {
        lws_callback_on_writable(wsi);
        return 0;
      }
      connection->body = nullptr;
      return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }

    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      if (connection == nullptr || connection->dropped) return -1;
      if (OriginAllowed(wsi)) return 0;
      // The browser is told why, rather than seeing the connection drop.
      lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, kRefusedText);
      return -1;

    case LWS_CALLBACK_ESTABLISHED: {
      if (connection == nullptr) return -1;
      auto session = std::make_unique<Session>();
      session->web_socket = wsi;
      char address[64] = {};
      const int line_fd =
          calls_.Offer(WebCall(lws_get_peer_simple(wsi, address, sizeof address) ? address : ""));
      if (line_fd < 0) return -1;
      lws_adopt_desc_t line{};
      line.vh = vhost_;
      line.type = LWS_ADOPT_RAW_FILE_DESC;
      line.fd.filefd = line_fd;
      line.vh_prot_name = kProtocolName;
      line.opaque = session.get();
      session->line = lws_adopt_descriptor_vhost_via_info(&line);
      if (session->line == nullptr) return -1;
      connection->session = std::move(session);
      Started(*connection);
      return 0;
    }

    case LWS_CALLBACK_RECEIVE_PONG:
      if (connection != nullptr && connection->session) connection->session->heard = Clock::now();
      return 0;

    case LWS_CALLBACK_RECEIVE: {
      if (connection == nullptr || !connection->session) return -1;
      Session& s = *connection->session;
      s.heard = Clock::now();
      if (s.message.size() + len > options_.max_message) {
        static constexpr char kTooBig[] = "message too big";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kTooBig)),
                         sizeof kTooBig - 1);
        return -1;
      }
      s.message.append(static_cast<const char*>(in), len);
      if (lws_is_final_fragment(wsi) == 0 || lws_remaining_packet_payload(wsi) > 0) return 0;
      s.TakeMessage(lws_frame_is_binary(wsi) != 0);
      if (s.line != nullptr && !s.to_line.empty()) lws_callback_on_writable(s.line);
      if (!s.to_browser.empty()) lws_callback_on_writable(wsi);
      if (s.to_line.size() >= kLineHighMark && !s.web_socket_paused) {
        s.web_socket_paused = true;
        lws_rx_flow_control(wsi, 0);
      }
      return 0;
    }

    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (connection == nullptr || !connection->session) return -1;
      Session& s = *connection->session;
      if (s.ping_due) {
        s.ping_due = false;
        unsigned char ping[LWS_PRE + 4] = {};
        std::memcpy(ping + LWS_PRE, "ping", 4);
        if (lws_write(wsi, ping + LWS_PRE, 4, LWS_WRITE_PING) < 4) return -1;
        if (!s.to_browser.empty() || s.line_ended) lws_callback_on_writable(wsi);
        return 0;
      }
      if (!s.to_browser.empty()) {
        const Session::Message& message = s.to_browser.front();
        const std::string& data = message.data;
        std::vector<unsigned char> buffer(LWS_PRE + data.size());
        std::memcpy(buffer.data() + LWS_PRE, data.data(), data.size());
        if (lws_write(wsi, buffer.data() + LWS_PRE, data.size(),
                      message.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) <
            static_cast<int>(data.size()))
          return -1;
        s.browser_queued -= data.size();
        s.to_browser.pop_front();
        if (s.line_paused && s.browser_queued <= kBrowserLowMark && s.line != nullptr) {
          s.line_paused = false;
          lws_rx_flow_control(s.line, 1);
        }
        if (!s.to_browser.empty() || s.line_ended) lws_callback_on_writable(wsi);
        return 0;
      }
      if (!s.line_ended) return 0;
      const std::string_view why = s.first_bytes == kBusyLine ? kWebBusyReason : "hung up";
      std::string reason(why);
      lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL,
                       reinterpret_cast<unsigned char*>(reason.data()), reason.size());
      return -1;
    }

    case LWS_CALLBACK_WSI_DESTROY:
      if (connection != nullptr) {
        Started(*connection);
        // The caller has gone: the line is closed, which the modem takes as
        // a hang-up.
        if (connection->session && connection->session->line != nullptr) {
          lws* line = connection->session->line;
          lws_set_opaque_user_data(line, nullptr);
          lws_set_timeout(line, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        }
        connections_.erase(found);
      }
      return 0;

    default:
      return 0;
  }
}

}  // namespace platform
