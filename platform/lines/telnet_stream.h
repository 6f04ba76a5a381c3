// The caller's side of a virtual-modem call as bytes: telnet (through
// libtelnet) or raw TCP. It has no socket of its own; the virtual modem feeds
// it what the caller sent and what the board sends, and writes out what it
// gives back, so byte tables can test it.
//
// Telnet: the board offers WILL ECHO, WILL SGA, DO SGA, WILL BINARY and DO
// BINARY, and asks for the caller's terminal type (DO TTYPE, then SEND once
// the caller agrees: the first name it gives is kept); libtelnet's option
// state machine answers each request at most once and refuses every other
// option. While the caller sends in the default
// (non-binary) mode, CR, CR LF and CR NUL each reach the board as one CR, the
// pending CR remembered from one read to the next. While the caller has not
// agreed to receive binary, a CR from the board goes out as CR NUL. 0xFF is
// doubled on the way out and undoubled on the way in. Subnegotiations are
// consumed in libtelnet's bounded buffer and never reach the board.
// Compression started by the caller is a protocol fault (only servers may
// compress), and so is any error libtelnet reports: the stream then fails,
// drops everything further, and the modem ends the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace platform {

class TelnetStream {
 public:
  // telnet false: raw TCP, bytes pass unchanged both ways.
  explicit TelnetStream(bool telnet);
  ~TelnetStream();
  TelnetStream(const TelnetStream&) = delete;
  TelnetStream& operator=(const TelnetStream&) = delete;

  // The option offers that open a telnet call, appended to wire.
  void Start(std::string& wire);
  // Bytes from the caller: data for the board is appended to data, the
  // negotiation answers for the caller to reply.
  void Receive(const uint8_t* bytes, size_t count, std::string& data, std::string& reply);
  // Bytes from the board, appended to wire as the caller must get them.
  void Send(const uint8_t* bytes, size_t count, std::string& wire);

  bool telnet() const { return telnet_ != nullptr; }
  // The caller agreed to receive binary (it answered DO to our WILL BINARY).
  bool CallerReceivesBinary() const { return send_binary_; }
  // The caller sends binary (it answered WILL to our DO BINARY).
  bool CallerSendsBinary() const { return receive_binary_; }
  bool Failed() const { return failed_; }

  // The caller's answer to the terminal-type question, and the type it gave
  // (at most kLongestType characters). A caller that refuses at once (WONT
  // to the DO) stays kAwaited: libtelnet takes that refusal silently. A raw
  // stream has no terminal type to give.
  enum class TypeAnswer : uint8_t { kAwaited, kRefused, kGiven };
  static constexpr size_t kLongestType = 40;
  TypeAnswer TerminalTypeAnswer() const { return type_answer_; }
  const std::string& TerminalType() const { return terminal_type_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(telnet_event_t& event);
  void TakeData(const char* bytes, size_t count);

  telnet_t* telnet_ = nullptr;
  std::string* data_out_ = nullptr;  // where received data goes during Receive
  std::string* wire_out_ = nullptr;  // where bytes for the caller go
  bool send_binary_ = false;
  bool receive_binary_ = false;
  bool cr_pending_ = false;
  bool failed_ = false;
  TypeAnswer type_answer_ = TypeAnswer::kAwaited;
  std::string terminal_type_;
};

}  // namespace platform
