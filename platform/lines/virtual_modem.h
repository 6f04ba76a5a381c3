// The virtual modem: a Hayes-style modem whose telephone line is TCP. It
// listens for callers (telnet or raw), or in the one-call mode has its call
// already connected on a pair of file descriptors (standard input and output).
//
// Toward the board it behaves as a modem on a serial port: command state with
// the AT interpreter (at_command.h) and its result codes, the ring indicator
// raised for ring_on_ms at the start of every ring cycle while a caller waits
// (the first a moment after the caller connects), with a RING result at each
// cycle unless one still waits for the board; a caller who hangs up stops the
// ringing, even while the board takes none of its bytes; answer on ATA or
// after S0 rings; the
// connect result for the configured speed; carrier detect while the caller is
// connected (or always, with &C0); the call ended by ATH, by Z, or by a DTR
// drop (&D2, &D3; &D1 keeps the call in command state, ATO goes back to it).
// There is no "+++" escape: everything the caller sends is data. XON and XOFF
// from the board in command state are its flow control: never echoed, never
// part of a command line. The caller is watched for a hang-up whatever the
// flow-control state, so the carrier drops at once. ATH1 takes
// the line off hook; a caller who connects then, or while another call rings
// or is in progress, gets the busy line and is closed at once.
//
// Bytes both ways go through a LineHandOff: toward the board they are handed
// to the UART as its ReceiveRoom allows, and while RTS is up (with &K3, the
// default); the socket is not read while any wait, so a caller cannot make the
// board's memory grow. In command state the board's bytes go to the AT
// interpreter at once, on the board's thread, so a result is there as soon as
// the command's last byte is. In data state they collect in the hand-off's
// ring and the modem's thread takes them in blocks, encodes them for telnet in
// one piece and sends them in one send(). Bytes toward a caller who does not
// read hold CTS down past a high mark, and past a hard limit are dropped.
//
// Callers come through its listeners (call_listener.h): telnet, raw TCP or
// SSH, one or more, all ringing the one line; a caller on any of them while
// the line rings, is in a call or off hook gets the busy line.
//
// Each caller's terminal (caller_terminal.h) is told apart as the call
// arrives (the listener's setting, the terminal type, the probe), and the
// board's bytes and the caller's cross in its character set; a child
// program that has the line (a door, a transfer) gets the bytes untouched.
//
// XON and XOFF from the board in data state are its flow control toward the
// modem, never data for the caller: as a modem doing local flow control, it
// stops handing the caller's bytes over on XOFF (and stops reading the
// socket once one block waits) and goes on at XON. An XOFF with no XON for
// kXoffLimit is let go (a stray 0x13 byte in a screen must not lock the
// caller's keys for good).
//
// One thread of its own waits in poll() on the listeners, the caller, and
// the hand-off's wake-up descriptor; Stop (or the destructor) ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/at_command.h"
#include "platform/lines/call_listener.h"
#include "platform/lines/caller_terminal.h"
#include "platform/lines/line_device.h"
#include "platform/lines/line_hand_off.h"
#include "platform/lines/telnet_stream.h"

namespace platform {

struct VirtualModemOptions {
  bool telnet = true;
  // The listening address of a modem given no listeners of its own
  // (AddListener): telnet (or raw) TCP; port 0 takes a free port (see
  // ListeningPort).
  std::string host = "127.0.0.1";
  uint16_t port = 2323;
  // When in_fd is 0 or more, the modem does not listen: its one call is
  // already connected on these descriptors.
  int in_fd = -1;
  int out_fd = -1;
  uint32_t connect_speed = 2400;
  uint32_t ring_cycle_ms = 6000;
  uint32_t ring_on_ms = 1000;
  // The character set of callers on the modem's own listener (one given by
  // AddListener has its own) and of the one call on descriptors.
  CallerCharset charset = CallerCharset::kCp437;
};

inline constexpr std::string_view kBusyLine =
    "The board is busy with another call. Please call again later.\r\n";

class VirtualModem final : public LineDevice {
 public:
  static constexpr std::chrono::seconds kXoffLimit{10};

  explicit VirtualModem(VirtualModemOptions options);
  ~VirtualModem() override;
  VirtualModem(const VirtualModem&) = delete;
  VirtualModem& operator=(const VirtualModem&) = delete;

  // A way for callers to reach the line, added before Start.
  void AddListener(std::unique_ptr<CallListener> listener);
  // Starts the listeners (or takes the connected descriptors) and the
  // modem's thread; false with a reason when that fails.
  bool Start(std::string* error);
  // Ends the call, closes every socket and joins the thread.
  void Stop();
  // The first listener's port.
  uint16_t ListeningPort() const { return listening_port_; }
  // Every listener's port, in the order they were added (the ones taken,
  // where 0 was asked for).
  std::vector<uint16_t> ListenerPorts() const;

  // LineDevice
  void Attach(LinePort* port) override;
  void Transmit(uint8_t byte) override;
  void TransmitBytes(std::span<const uint8_t> bytes) override;
  void ModemControl(bool dtr, bool rts) override;
  void SetLine(const LineSettings& settings) override;
  void ReceiveRoomAvailable() override;
  void BoardWaits() override { hand_off_.BoardWaits(); }
  bool Idle() const override;
  ChildLine* LineForChild() override { return &hand_off_; }
  // A raw call, or a telnet caller who agreed to binary both ways.
  bool EightBitClean() const override { return eight_bit_clean_.load(); }
  std::string CallerAddress() const override;
  bool EightBitCharacters() const override { return true; }

 private:
  enum class Phase : uint8_t { kIdle, kRinging, kConnected };
  using Clock = std::chrono::steady_clock;

  void Run();
  // Everything below runs with mutex_ held.
  void CommandByteLocked(uint8_t byte);
  void RunLineLocked(const std::string& line, bool overflow);
  void ResultLocked(ResultCode code);
  void ToBoardLocked(std::string_view bytes);
  // Takes what the board has sent: commands, or data for the caller.
  void ServiceBoardLocked();
  void UpdatePauseLocked();
  // Data state (connected and online): the board's bytes are data.
  void SetOnlineLocked(bool online);
  void PushStatusLocked();
  void AcceptLocked(CallListener& listener);
  void AnswerLocked();
  void EndCallLocked(bool report_no_carrier);
  void CloseCallerLocked();
  void TurnAwayLocked(int fd);
  void LingerLocked(int fd);
  void ServiceLingeringLocked(const std::vector<int>& readable, Clock::time_point now);
  void CloseReleasedLocked();
  void StartRingLocked(Clock::time_point now);
  void RingTimersLocked(Clock::time_point now);
  void ReadCallerLocked();
  void CallerHungUpLocked();
  void WriteCallerLocked();
  void UpdateCtsLocked();
  void UpdateEightBitCleanLocked();
  void SetCallerAddress(std::string address);
  // The caller's terminal: begun for a new call, told the telnet terminal
  // type, and what it gives sent on.
  void StartTerminalLocked(const CallerFacts& facts);
  void TerminalTypeLocked();
  void TerminalOutLocked(CallerTerminal::Out& out);
  // The board's XON or XOFF in data state.
  void FlowControlLocked(uint8_t byte);
  size_t WaitingForCallerLocked() const;
  int PollTimeoutLocked(Clock::time_point now) const;

  const VirtualModemOptions options_;
  LineHandOff hand_off_;
  mutable std::mutex mutex_;
  std::thread thread_;
  bool running_ = false;
  bool stopping_ = false;
  std::vector<std::unique_ptr<CallListener>> listeners_;
  uint16_t listening_port_ = 0;

  ModemStatus status_{true, true, false, false};
  bool dtr_ = false;
  bool rts_ = false;

  ModemProfile profile_;
  AtLineReader reader_;
  std::string last_line_;
  bool last_overflow_ = false;

  Phase phase_ = Phase::kIdle;
  bool online_ = false;                 // connected and in data state
  std::atomic<bool> data_mode_{false};  // online_, for Transmit without the lock
  bool off_hook_ = false;               // ATH1
  int in_fd_ = -1;                      // the caller (a socket, or the one-call input)
  int out_fd_ = -1;                     // the same socket, or the one-call output
  bool stream_call_ = false;
  int saved_in_flags_ = -1;
  int saved_out_flags_ = -1;
  std::unique_ptr<TelnetStream> stream_;
  std::unique_ptr<CallerTerminal> terminal_;  // beside stream_, for the same call
  bool type_told_ = false;                    // the telnet answer went to terminal_
  bool xoff_held_ = false;                    // the board's XOFF holds the caller's bytes
  Clock::time_point xoff_until_{};
  // What the caller's telnet options make of the line, kept beside the
  // stream: the machine asks under its own lock, so never behind mutex_.
  std::atomic<bool> eight_bit_clean_{false};
  // Where the caller of the call in progress came from, under a lock of its
  // own for the same reason.
  mutable std::mutex address_mutex_;
  std::string caller_address_;
  bool caller_is_socket_ = true;
  std::string from_board_;  // what the board sent, taken from the hand-off
  std::string to_caller_;
  size_t to_caller_sent_ = 0;

  // A turned-away or hung-up caller's socket, closed once the caller has read
  // what was sent and closed its end (or after a short while).
  struct Lingering {
    int fd;
    Clock::time_point until;
  };
  std::vector<Lingering> lingering_;
  std::vector<int> released_;  // descriptors the modem's thread closes
  Clock::time_point ri_off_at_{};
  Clock::time_point next_ring_at_{};
};

}  // namespace platform
