/*
 * Speaks HTTP and WebSocket to a server on the loopback address over plain sockets. HttpExchange
 * sends one request and reads until the server closes. WebSocketClient upgrades a connection and
 * then cuts frames out of buffered_, which holds the bytes received but not yet used; Connect
 * therefore comes before any sending or reading. ReadUntil builds on Read, Read on ReadFrame, and
 * ReadFrame on ReadBytes, all under a deadline fixed when the outer call begins.
 */
#include "tests/harness/web_socket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// Binds to the source address with port 0, so the kernel picks the port. Another 127.x.x.x address
// makes the connection look like a different caller's. Gives -1 on any failure, with the socket
// closed.
int ConnectLoopback(uint16_t port, const std::string& source = "127.0.0.1") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  int on = 1;
  // Small frames go out at once instead of waiting to be joined with later ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// send may take only part of the bytes, so the rest is offered again; false means the connection
// failed.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Appends what arrives before the deadline; false when the peer closed or
// the time ran out with nothing.
bool ReadMore(int fd, std::string& into, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
  char buffer[65536];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

// The number after the first space: "HTTP/1.1 101 Switching Protocols" gives 101. Without a space
// it is 0.
int StatusOf(const std::string& head) {
  const size_t space = head.find(' ');
  return space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
}

}  // namespace

HttpReply HttpGet(uint16_t port, const std::string& path, const std::string& headers) {
  std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port);
  // Each header passed in ends with CRLF. The last CRLF is cut because HttpExchange adds one
  // before its own header.
  if (!headers.empty()) head += "\r\n" + headers.substr(0, headers.size() - 2);
  return HttpExchange(port, head);
}

// The head is the request line and headers without the final CRLF. A reply whose header block
// never completes comes back as a default HttpReply.
HttpReply HttpExchange(uint16_t port, const std::string& head, const std::string& source) {
  HttpReply reply;
  const int fd = ConnectLoopback(port, source);
  if (fd < 0) return reply;
  // Asking the server to close makes the end of the connection the end of the reply, so no length
  // is parsed; the body is kept as it came.
  SendAll(fd, head + "\r\nConnection: close\r\n\r\n");
  std::string all;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (ReadMore(fd, all, deadline)) {
  }
  close(fd);
  const size_t end = all.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  reply.status = StatusOf(all);
  reply.headers = all.substr(0, end);
  reply.body = all.substr(end + 4);
  return reply;
}

WebSocketClient::~WebSocketClient() {
  Disconnect();
}

void WebSocketClient::Disconnect() {
  if (fd_ >= 0) close(fd_);
  // Marks the client as unconnected, so a second call, or the destructor after it, closes nothing.
  // No close frame is sent.
  fd_ = -1;
}

// An empty host stands for the loopback address and port, and an empty origin sends no Origin
// header. Extra headers must each end with CRLF. Only the status decides the result.
bool WebSocketClient::Connect(uint16_t port, const std::string& origin, const std::string& host,
                              const std::string& path, const std::string& headers) {
  Disconnect();
  fd_ = ConnectLoopback(port, source_);
  if (fd_ < 0) return false;
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " +
                        (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: orbinex\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  request += headers + "\r\n";
  if (!SendAll(fd_, request)) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  size_t end = std::string::npos;
  while ((end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadMore(fd_, buffered_, deadline)) return false;
  }
  status_ = StatusOf(buffered_);
  // Bytes after the header block stay: the first frames after a 101, or the start of the body that
  // RefusalBody returns.
  buffered_.erase(0, end + 4);
  return status_ == 101;
}

std::string WebSocketClient::RefusalBody(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (fd_ >= 0 && Clock::now() < deadline) {
    // A failed read before the deadline means the server closed and the body is complete; at the
    // deadline the result is empty.
    if (!ReadMore(fd_, buffered_, deadline)) return Clock::now() < deadline ? buffered_ : "";
  }
  return {};
}

bool WebSocketClient::SendText(std::string_view text) {
  return SendFrame(1, text);
}

// Builds one masked frame. Pass final as false for a fragment with more to follow.
bool WebSocketClient::SendFrame(uint8_t opcode, std::string_view payload, bool final) {
  std::string frame;
  frame.push_back(static_cast<char>((final ? 0x80 : 0) | opcode));
  const size_t n = payload.size();
  // The length takes the shortest of three forms. 300 is 0x012C, so the second byte is 0x80 | 126
  // = 0xFE, followed by 0x01 and 0x2C; from 65536 on, eight bytes follow, highest first.
  if (n < 126) {
    frame.push_back(static_cast<char>(0x80 | n));
  } else if (n < 65536) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  // The protocol requires a client to mask its frames, and a fixed mask keeps the bytes the same
  // from run to run. The payload byte 'H', 0x48, goes out as 0x48 ^ 0x12 = 0x5A.
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(mask, 4);
  for (size_t i = 0; i < n; ++i)
    frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return fd_ >= 0 && SendAll(fd_, frame);
}

// Waits until buffered_ holds at least this many bytes and removes none of them.
bool WebSocketClient::ReadBytes(size_t count, Clock::time_point deadline) {
  while (buffered_.size() < count) {
    if (!ReadMore(fd_, buffered_, deadline)) return false;
  }
  return true;
}

std::optional<WebSocketClient::Frame> WebSocketClient::Read(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::optional<Frame> frame = ReadFrame(deadline);
    // With answer_pings_ off a ping is returned like any other frame. The deadline does not move,
    // so a stream of pings cannot prolong the wait.
    if (!frame || frame->opcode != 9 || !answer_pings_) return frame;
    // A browser answers a ping by itself.
    SendFrame(10, frame->payload);
  }
}

// Takes nothing out of buffered_ until the whole frame is there, so after a timeout a later call
// starts again at the same frame. The final bit is not looked at, so each fragment is returned as
// a frame of its own.
std::optional<WebSocketClient::Frame> WebSocketClient::ReadFrame(Clock::time_point deadline) {
  if (fd_ < 0) return std::nullopt;
  if (!ReadBytes(2, deadline)) return std::nullopt;
  // Reads buffered_ by reference and so sees what later reads append; an index is valid only after
  // ReadBytes has asked for more bytes than it.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(buffered_[i]); };
  size_t header = 2;
  // The low seven bits are the length itself up to 125. 126 says two length bytes follow, 127
  // eight: 0x7E 0x01 0x2C means 300 with a 4-byte header.
  size_t length = byte(1) & 0x7F;
  if (length == 126) {
    if (!ReadBytes(4, deadline)) return std::nullopt;
    length = static_cast<size_t>(byte(2)) << 8 | byte(3);
    header = 4;
  } else if (length == 127) {
    if (!ReadBytes(10, deadline)) return std::nullopt;
    length = 0;
    for (size_t i = 2; i < 10; ++i)
      length = length << 8 | byte(i);
    header = 10;
  }
  if (!ReadBytes(header + length, deadline)) return std::nullopt;
  Frame frame;
  frame.opcode = byte(0) & 0x0F;
  frame.payload = buffered_.substr(header, length);
  buffered_.erase(0, header + length);
  // A close frame may be empty; with two bytes or more it starts with the code, high byte first
  // (0x03 0xE8 is 1000), and the rest is the reason.
  if (frame.opcode == 8 && frame.payload.size() >= 2) {
    close_code_ = static_cast<uint16_t>(static_cast<uint8_t>(frame.payload[0]) << 8 |
                                        static_cast<uint8_t>(frame.payload[1]));
    close_reason_ = frame.payload.substr(2);
  }
  return frame;
}

// Adds to the caller's text, so a needle split over two frames is found, and one already there
// returns true without reading. Only text frames are added. What arrived before a timeout or close
// stays in the text.
bool WebSocketClient::ReadUntil(std::string_view needle, std::string& text,
                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (text.find(needle) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const std::optional<Frame> frame = Read(left);
    if (!frame || frame->opcode == 8) return false;
    if (frame->opcode == 1) text += frame->payload;
  }
  return true;
}

// Reads and drops bytes until the server closes, so frames that arrive meanwhile are lost to Read.
// A reset counts as closed, as does a client not connected; false means the time ran out.
bool WebSocketClient::Closed(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  const auto deadline = Clock::now() + timeout;
  std::string ignored;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}
