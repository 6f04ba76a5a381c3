// A small blocking HTTP and WebSocket client over loopback, for the web
// listener's tests and the benchmarks: it asks for a page, or shakes hands
// for the board's WebSocket with the Origin and Host a test chooses, and then
// sends and reads text messages. Frames it sends are masked, as a browser's
// are; what it reads it takes whole; a ping it answers, as a browser does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HttpReply {
  int status = 0;  // 0 when nothing came back
  std::string headers;
  std::string body;
};

// GET path from 127.0.0.1:port (with a Host header of 127.0.0.1:port and
// the headers given, each ended by CRLF).
HttpReply HttpGet(uint16_t port, const std::string& path, const std::string& headers = "");
// A request to 127.0.0.1:port from the loopback address given: its request
// line and headers (CRLF between them, none after the last), to which
// "Connection: close" is added; the reply, read until the server closes.
HttpReply HttpExchange(uint16_t port, const std::string& head,
                       const std::string& source = "127.0.0.1");

class WebSocketClient {
 public:
  struct Frame {
    uint8_t opcode = 0;  // 1 text, 2 binary, 8 close
    std::string payload;
  };

  WebSocketClient() = default;
  // The loopback address the next Connect comes from (127.0.0.1 unless set).
  void From(std::string source) { source_ = std::move(source); }
  // Whether a ping is answered, as a browser does, while reading (it is,
  // unless set otherwise; an unanswered ping is read as a frame).
  void AnswerPings(bool answer) { answer_pings_ = answer; }
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Connects to 127.0.0.1:port and asks for the WebSocket at path; true when
  // the server switched protocols (101). An empty origin sends none; an
  // empty host sends "127.0.0.1:port"; headers (each ended by CRLF) are
  // added to the request.
  bool Connect(uint16_t port, const std::string& origin, const std::string& host = "",
               const std::string& path = "/line", const std::string& headers = "");
  // The status line's code of the handshake's reply.
  int HandshakeStatus() const { return status_; }
  // After a refused handshake: the reply's body, read until the server
  // closes the connection (empty when it does not within the timeout).
  std::string RefusalBody(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

  bool SendText(std::string_view text);
  bool SendFrame(uint8_t opcode, std::string_view payload, bool final = true);
  // The next frame, or nothing when none came in time or the socket closed.
  std::optional<Frame> Read(std::chrono::milliseconds timeout);
  // Reads text messages until their text (all read so far, appended to text)
  // holds needle; false when it never does. A close frame ends the wait.
  bool ReadUntil(std::string_view needle, std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // After a close frame was read: its code and reason.
  std::optional<uint16_t> CloseCode() const { return close_code_; }
  const std::string& CloseReason() const { return close_reason_; }
  // Whether the server has closed the TCP connection (within the timeout).
  bool Closed(std::chrono::milliseconds timeout);
  void Disconnect();

 private:
  bool ReadBytes(size_t count, std::chrono::steady_clock::time_point deadline);
  std::optional<Frame> ReadFrame(std::chrono::steady_clock::time_point deadline);

  std::string source_ = "127.0.0.1";
  bool answer_pings_ = true;
  int fd_ = -1;
  int status_ = 0;
  std::string buffered_;
  std::optional<uint16_t> close_code_;
  std::string close_reason_;
};
