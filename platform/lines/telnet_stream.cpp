/*
 * Stands between a caller's connection and the board's bytes, with libtelnet doing the protocol
 * work, or copies both ways unchanged when telnet is off. Start makes the opening offers, Receive
 * splits incoming bytes into data and replies, and Send encodes outgoing ones. libtelnet reports
 * back through OnEvent while such a call runs, so each call first points data_out_ or wire_out_ at
 * its caller's string and clears it afterwards.
 */
#include "platform/lines/telnet_stream.h"

#include <libtelnet.h>

#include "platform/ascii.h"

namespace platform {
namespace {

using ascii::kCarriageReturn;
using ascii::kLineFeed;

// Each row gives an option, whether this side agrees to perform it, and whether the far end may.
// Echo is thus done here and refused from the caller, while the terminal type is only asked of the
// caller. The row with -1 ends the table for libtelnet.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetStream::TelnetStream(bool telnet) {
  if (telnet) telnet_ = telnet_init(kOptions, &TelnetStream::OnEvent, 0, this);
  // Without telnet nobody will be asked for a terminal type, so the answer is settled at once
  // instead of staying awaited.
  if (telnet_ == nullptr) type_answer_ = TypeAnswer::kRefused;
}

TelnetStream::~TelnetStream() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetStream::Start(std::string& wire) {
  if (telnet_ == nullptr) return;
  wire_out_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  wire_out_ = nullptr;
}

void TelnetStream::Receive(const uint8_t* bytes, size_t count, std::string& data,
                           std::string& reply) {
  if (failed_ || count == 0) return;
  if (telnet_ == nullptr) {
    data.append(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  data_out_ = &data;
  wire_out_ = &reply;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), count);
  data_out_ = nullptr;
  wire_out_ = nullptr;
}

void TelnetStream::Send(const uint8_t* bytes, size_t count, std::string& wire) {
  if (failed_ || count == 0) return;
  if (telnet_ == nullptr) {
    wire.append(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  std::string text;
  text.reserve(count + count / 8);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
    // Outside binary mode a carriage return travels with a NUL after it: 41 0D goes out as 41 0D
    // 00. The NUL is added before telnet_send, which then doubles any 255 byte in the text.
    if (bytes[i] == kCarriageReturn && !send_binary_) text.push_back('\0');
  }
  wire_out_ = &wire;
  telnet_send(telnet_, text.data(), text.size());
  wire_out_ = nullptr;
}

void TelnetStream::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetStream*>(self)->Handle(*event);
}

void TelnetStream::Handle(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!failed_ && data_out_ != nullptr) TakeData(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      if (!failed_ && wire_out_ != nullptr) wire_out_->append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_DO:
      // The far end's DO answers this side's WILL, so it governs what is sent; WILL and WONT below
      // govern what is received. The two directions can differ.
      if (event.neg.telopt == TELNET_TELOPT_BINARY) send_binary_ = true;
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) send_binary_ = false;
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) {
        receive_binary_ = true;
        // In binary mode a line feed or NUL after a carriage return is data, so a pending one must
        // not swallow it, even after a later return to text mode.
        cr_pending_ = false;
      }
      // The type itself is requested only once the caller has agreed to tell it, and the request
      // goes out with the reply of the Receive now running.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE && type_answer_ == TypeAnswer::kAwaited)
        telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) receive_binary_ = false;
      if (event.neg.telopt == TELNET_TELOPT_TTYPE && type_answer_ == TypeAnswer::kAwaited)
        type_answer_ = TypeAnswer::kRefused;
      break;
    case TELNET_EV_TTYPE:
      // Only the first answer counts; later ones find the state no longer awaited. The name comes
      // from the caller, so its length is capped.
      if (event.ttype.cmd == TELNET_TTYPE_IS && type_answer_ == TypeAnswer::kAwaited) {
        terminal_type_ = std::string(event.ttype.name != nullptr ? event.ttype.name : "")
                             .substr(0, kLongestType);
        type_answer_ = TypeAnswer::kGiven;
      }
      break;
    case TELNET_EV_COMPRESS:
    case TELNET_EV_ERROR:
      // Nothing resets this here: from now on Receive and Send return at once, and further events
      // of the same call add no bytes.
      failed_ = true;
      break;
    default:
      break;
  }
}

void TelnetStream::TakeData(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (receive_binary_) {
      data_out_->push_back(static_cast<char>(byte));
      continue;
    }
    // CR LF and CR NUL both become a lone CR: 0D 0A 41 gives 0D 41, and 0D 0D 0A gives 0D 0D. The
    // flag is a member because the pair may be split between two reads.
    if (cr_pending_) {
      cr_pending_ = false;
      if (byte == kLineFeed || byte == 0) continue;
    }
    data_out_->push_back(static_cast<char>(byte));
    if (byte == kCarriageReturn) cr_pending_ = true;
  }
}

}  // namespace platform
