#include "platform/lines/virtual_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ascii.h"
#include "platform/lines/tcp_listener.h"

namespace platform {
namespace {

using ascii::kXoff;
using ascii::kXon;

// Bytes waiting for a slow caller: CTS drops at the high mark and comes back
// at the low one; past the hard limit the board's bytes are dropped.
constexpr size_t kCallerHighMark = 32 * 1024;
constexpr size_t kCallerLowMark = 8 * 1024;
constexpr size_t kCallerHardLimit = 256 * 1024;
constexpr size_t kReadChunk = 2048;
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kFirstRingDelay = std::chrono::milliseconds(100);
constexpr size_t kMaxLingering = 16;

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::time_point then) {
  if (then <= now) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

VirtualModem::VirtualModem(VirtualModemOptions options) : options_(std::move(options)) {}

VirtualModem::~VirtualModem() {
  Stop();
}

std::vector<uint16_t> VirtualModem::ListenerPorts() const {
  std::vector<uint16_t> ports;
  for (const auto& listener : listeners_)
    ports.push_back(listener->Port());
  return ports;
}

void VirtualModem::AddListener(std::unique_ptr<CallListener> listener) {
  std::lock_guard lock(mutex_);
  if (!running_) listeners_.push_back(std::move(listener));
}

bool VirtualModem::Start(std::string* error) {
  std::lock_guard lock(mutex_);
  if (running_) return true;
  auto fail = [&](std::string what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (!hand_off_.Ready()) {
    errno = hand_off_.WakeError();
    return fail("eventfd");
  }

  if (options_.in_fd >= 0) {
    stream_call_ = true;
    in_fd_ = options_.in_fd;
    out_fd_ = options_.out_fd >= 0 ? options_.out_fd : options_.in_fd;
    saved_in_flags_ = fcntl(in_fd_, F_GETFL);
    saved_out_flags_ = fcntl(out_fd_, F_GETFL);
    if (saved_in_flags_ >= 0) fcntl(in_fd_, F_SETFL, saved_in_flags_ | O_NONBLOCK);
    if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_ | O_NONBLOCK);
    int type = 0;
    socklen_t length = sizeof type;
    caller_is_socket_ = getsockopt(out_fd_, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
    SetCallerAddress(PeerAddress(in_fd_));
    stream_ = std::make_unique<TelnetStream>(options_.telnet);
    stream_->Start(to_caller_);
    UpdateEightBitCleanLocked();
    CallerFacts facts;
    facts.setting = options_.charset;
    facts.telnet = options_.telnet;
    StartTerminalLocked(facts);
    phase_ = Phase::kConnected;
    SetOnlineLocked(true);
  } else {
    if (listeners_.empty()) {
      listeners_.push_back(std::make_unique<TcpListener>(options_.host, options_.port,
                                                         options_.telnet, options_.charset));
    }
    for (auto& listener : listeners_) {
      if (!listener->Start(error)) {
        listeners_.clear();
        return false;
      }
    }
    listening_port_ = listeners_.front()->Port();
  }
  PushStatusLocked();
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void VirtualModem::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  hand_off_.Wake();
  thread_.join();
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::kIdle) EndCallLocked(false);
  for (const Lingering& l : lingering_)
    close(l.fd);
  lingering_.clear();
  CloseReleasedLocked();
  listeners_.clear();
  running_ = false;
}

void VirtualModem::Attach(LinePort* port) {
  std::lock_guard lock(mutex_);
  hand_off_.Attach(port);
  PushStatusLocked();
  hand_off_.Pump();
}

void VirtualModem::Transmit(uint8_t byte) {
  // Data for the caller goes through the hand-off's ring; a command is
  // carried out at once, as the modem answers it (after whatever data the
  // ring still holds), so its result is there when the board looks for it.
  // XON and XOFF are taken at once, so an XOFF holds the caller's bytes
  // before the next ones reach the board.
  const bool flow = byte == kXon || byte == kXoff;
  if (data_mode_.load() && !flow && hand_off_.Transmit(byte)) return;
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::kConnected && online_ && flow) {
    FlowControlLocked(byte);
    return;
  }
  ServiceBoardLocked();
  if (phase_ == Phase::kConnected && online_) {
    hand_off_.Transmit(byte);
    return;
  }
  CommandByteLocked(byte);
  UpdatePauseLocked();
}

void VirtualModem::TransmitBytes(std::span<const uint8_t> bytes) {
  // Data goes into the ring as a block, up to an XON or XOFF; what does not
  // fit, or comes in command mode, goes as Transmit takes it.
  while (data_mode_.load() && !bytes.empty()) {
    const auto flow =
        std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kXon || b == kXoff; });
    const size_t data = static_cast<size_t>(flow - bytes.begin());
    const size_t taken = hand_off_.TransmitBytes(bytes.first(data));
    bytes = bytes.subspan(taken);
    if (taken < data || bytes.empty()) break;
    Transmit(bytes.front());
    bytes = bytes.subspan(1);
  }
  for (const uint8_t byte : bytes)
    Transmit(byte);
}

void VirtualModem::FlowControlLocked(uint8_t byte) {
  xoff_held_ = byte == kXoff;
  if (xoff_held_) xoff_until_ = Clock::now() + kXoffLimit;
  UpdatePauseLocked();
  // The modem's thread reads the caller again.
  if (!xoff_held_) hand_off_.Wake();
}

void VirtualModem::SetOnlineLocked(bool online) {
  online_ = online;
  data_mode_ = online;
}

void VirtualModem::ModemControl(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  // What the board sent before the change is taken first, in order.
  ServiceBoardLocked();
  bool dropped = dtr_ && !dtr;
  dtr_ = dtr;
  rts_ = rts;
  UpdatePauseLocked();
  if (!dropped || phase_ != Phase::kConnected) return;
  switch (profile_.dtr_mode) {
    case 0:
      break;
    case 1:
      if (online_) {
        SetOnlineLocked(false);
        ResultLocked(ResultCode::kOk);
      }
      break;
    case 3:
      EndCallLocked(false);
      profile_ = ModemProfile{};
      PushStatusLocked();
      break;
    default:
      EndCallLocked(false);
      break;
  }
}

void VirtualModem::SetLine(const LineSettings&) {}

void VirtualModem::ReceiveRoomAvailable() {
  hand_off_.ReceiveRoomAvailable();
}

bool VirtualModem::Idle() const {
  return hand_off_.Idle();
}

void VirtualModem::ServiceBoardLocked() {
  from_board_.clear();
  bool from_child = false;
  if (hand_off_.Collect(from_board_, &from_child) == 0) return;
  std::string_view bytes = from_board_;
  // Command bytes one at a time, since any of them may end a line that
  // changes the state; once the call is online the rest is data, in one block.
  while (!bytes.empty() && !(phase_ == Phase::kConnected && online_)) {
    CommandByteLocked(static_cast<uint8_t>(bytes.front()));
    bytes.remove_prefix(1);
  }
  UpdatePauseLocked();
  if (bytes.empty() || stream_ == nullptr) return;
  if (WaitingForCallerLocked() >= kCallerHardLimit) return;
  if (from_child || terminal_ == nullptr) {
    // A door's or a transfer's bytes cross as they are.
    stream_->Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), to_caller_);
    UpdateCtsLocked();
    return;
  }
  CallerTerminal::Out out;
  terminal_->FromBoard(bytes, out);
  TerminalOutLocked(out);
}

// With RTS/CTS flow control (&K3) a low RTS asks the modem to hold its bytes
// for the board, and so does the board's XOFF.
void VirtualModem::UpdatePauseLocked() {
  hand_off_.SetPaused((profile_.flow_control == 3 && !rts_) || xoff_held_);
}

void VirtualModem::StartTerminalLocked(const CallerFacts& facts) {
  CallerTerminal::Out out;
  type_told_ = false;
  terminal_ = std::make_unique<CallerTerminal>(facts, Clock::now(), out);
  TerminalOutLocked(out);
}

void VirtualModem::TerminalTypeLocked() {
  if (type_told_ || stream_ == nullptr || terminal_ == nullptr) return;
  const TelnetStream::TypeAnswer answer = stream_->TerminalTypeAnswer();
  if (answer == TelnetStream::TypeAnswer::kAwaited) return;
  type_told_ = true;
  CallerTerminal::Out out;
  terminal_->TerminalType(stream_->TerminalType(), Clock::now(), out);
  TerminalOutLocked(out);
}

void VirtualModem::TerminalOutLocked(CallerTerminal::Out& out) {
  if (!out.to_caller.empty() && stream_ != nullptr) {
    stream_->Send(reinterpret_cast<const uint8_t*>(out.to_caller.data()), out.to_caller.size(),
                  to_caller_);
  }
  UpdateCtsLocked();
  // What the caller typed before the call was answered goes nowhere.
  if (phase_ == Phase::kConnected && online_) ToBoardLocked(out.to_board);
}

size_t VirtualModem::WaitingForCallerLocked() const {
  return to_caller_.size() - to_caller_sent_ + (terminal_ ? terminal_->HeldOutput() : 0);
}

void VirtualModem::CommandByteLocked(uint8_t byte) {
  // XON and XOFF from the board are its flow control, not command
  // characters: never echoed (an echoed XOFF would stop the board's own
  // output) and never part of a command line.
  if (byte == kXon || byte == kXoff) return;
  if (profile_.echo) ToBoardLocked(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  switch (reader_.Take(byte, profile_.s[3], profile_.s[5])) {
    case AtLineReader::Event::kLine:
      last_line_ = reader_.Line();
      last_overflow_ = reader_.Overflow();
      RunLineLocked(last_line_, last_overflow_);
      break;
    case AtLineReader::Event::kRepeat:
      RunLineLocked(last_line_, last_overflow_);
      break;
    case AtLineReader::Event::kNone:
      break;
  }
}

void VirtualModem::RunLineLocked(const std::string& line, bool overflow) {
  if (overflow) {
    ResultLocked(ResultCode::kError);
    return;
  }
  AtOutcome out = RunAtCommands(profile_, line);
  ToBoardLocked(out.info);
  if (out.hook == HookRequest::kOnHook) {
    off_hook_ = false;
    if (phase_ == Phase::kConnected) EndCallLocked(false);
  } else if (out.hook == HookRequest::kOffHook) {
    off_hook_ = true;
    if (phase_ == Phase::kConnected) EndCallLocked(false);
    if (phase_ == Phase::kRinging) {
      TurnAwayLocked(in_fd_);
      in_fd_ = out_fd_ = -1;
      stream_.reset();
      terminal_.reset();
      UpdateEightBitCleanLocked();
      phase_ = Phase::kIdle;
      status_.ri = false;
      profile_.s[1] = 0;
    }
  }
  PushStatusLocked();
  if (out.error) {
    ResultLocked(ResultCode::kError);
  } else if (out.answer) {
    if (phase_ == Phase::kRinging) {
      AnswerLocked();
    } else {
      ResultLocked(ResultCode::kNoCarrier);
    }
  } else if (out.online) {
    if (phase_ == Phase::kConnected) {
      SetOnlineLocked(true);
      ResultLocked(ResultCode::kConnect);
    } else {
      ResultLocked(ResultCode::kNoCarrier);
    }
  } else if (out.dial) {
    ResultLocked(ResultCode::kNoCarrier);
  } else {
    ResultLocked(ResultCode::kOk);
  }
}

void VirtualModem::ResultLocked(ResultCode code) {
  ToBoardLocked(FormatResult(profile_, code, options_.connect_speed));
}

void VirtualModem::ToBoardLocked(std::string_view bytes) {
  hand_off_.Deliver(bytes);
}

void VirtualModem::PushStatusLocked() {
  status_.dcd = phase_ == Phase::kConnected || profile_.dcd_mode == 0;
  hand_off_.SetModemStatus(status_);
}

void VirtualModem::UpdateCtsLocked() {
  const size_t waiting = WaitingForCallerLocked();
  if (status_.cts && waiting >= kCallerHighMark) {
    status_.cts = false;
    PushStatusLocked();
  } else if (!status_.cts && waiting <= kCallerLowMark) {
    status_.cts = true;
    PushStatusLocked();
  }
}

std::string VirtualModem::CallerAddress() const {
  std::lock_guard lock(address_mutex_);
  return caller_address_;
}

void VirtualModem::SetCallerAddress(std::string address) {
  std::lock_guard lock(address_mutex_);
  caller_address_ = std::move(address);
}

void VirtualModem::UpdateEightBitCleanLocked() {
  eight_bit_clean_.store(
      stream_ != nullptr &&
      (!stream_->telnet() || (stream_->CallerReceivesBinary() && stream_->CallerSendsBinary())));
}

void VirtualModem::AcceptLocked(CallListener& listener) {
  for (;;) {
    const std::optional<ArrivingCall> call = listener.Accept();
    if (!call) return;
    const int fd = call->fd;
    if (phase_ != Phase::kIdle || off_hook_ || stream_call_ || stopping_) {
      TurnAwayLocked(fd);
      continue;
    }
    in_fd_ = out_fd_ = fd;
    caller_is_socket_ = true;
    SetCallerAddress(call->address);
    to_caller_.clear();
    to_caller_sent_ = 0;
    stream_ = std::make_unique<TelnetStream>(call->telnet);
    stream_->Start(to_caller_);
    UpdateEightBitCleanLocked();
    StartTerminalLocked({.setting = call->charset,
                         .telnet = call->telnet,
                         .terminal_type = call->terminal_type,
                         .as_is = call->as_is});
    // The first ring comes a moment after the caller dials, as on a
    // telephone line: a caller who hangs up before it (a burst of
    // connections that close at once) never rings the board.
    phase_ = Phase::kRinging;
    profile_.s[1] = 0;
    status_.ri = false;
    next_ring_at_ = Clock::now() + kFirstRingDelay;
  }
}

void VirtualModem::StartRingLocked(Clock::time_point now) {
  if (profile_.s[1] < 255) ++profile_.s[1];
  status_.ri = true;
  ri_off_at_ = now + std::chrono::milliseconds(options_.ring_on_ms);
  next_ring_at_ = now + std::chrono::milliseconds(options_.ring_cycle_ms);
  // A RING is not queued behind bytes the board has not taken: rings that
  // come faster than the board reads pile up nothing (the ring indicator
  // still rises with each).
  if (!hand_off_.HoldsInput()) ResultLocked(ResultCode::kRing);
  PushStatusLocked();
}

void VirtualModem::RingTimersLocked(Clock::time_point now) {
  if (phase_ != Phase::kRinging) return;
  if (status_.ri && now >= ri_off_at_) {
    status_.ri = false;
    PushStatusLocked();
    if (profile_.s[0] > 0 && profile_.s[1] >= profile_.s[0]) {
      AnswerLocked();
      return;
    }
  }
  if (now >= next_ring_at_) StartRingLocked(now);
}

void VirtualModem::AnswerLocked() {
  phase_ = Phase::kConnected;
  SetOnlineLocked(true);
  status_.ri = false;
  profile_.s[1] = 0;
  reader_.Reset();
  if (terminal_ != nullptr) terminal_->Answered();
  ResultLocked(ResultCode::kConnect);
  PushStatusLocked();
}

void VirtualModem::EndCallLocked(bool report_no_carrier) {
  CloseCallerLocked();
  phase_ = Phase::kIdle;
  SetOnlineLocked(false);
  status_.ri = false;
  status_.cts = true;
  profile_.s[1] = 0;
  reader_.Reset();
  PushStatusLocked();
  if (report_no_carrier) ResultLocked(ResultCode::kNoCarrier);
  hand_off_.Wake();
}

void VirtualModem::CloseCallerLocked() {
  if (in_fd_ < 0) return;
  WriteCallerLocked();
  if (stream_call_) {
    // The descriptors' open files may be shared (a terminal, the socket of
    // the program that answered): they get their own flags back.
    if (saved_in_flags_ >= 0) fcntl(in_fd_, F_SETFL, saved_in_flags_);
    if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_);
    released_.push_back(in_fd_);
    if (out_fd_ != in_fd_) released_.push_back(out_fd_);
  } else {
    LingerLocked(in_fd_);
  }
  in_fd_ = out_fd_ = -1;
  stream_.reset();
  terminal_.reset();
  UpdateEightBitCleanLocked();
  to_caller_.clear();
  to_caller_sent_ = 0;
  xoff_held_ = false;
  UpdatePauseLocked();
}

void VirtualModem::TurnAwayLocked(int fd) {
  if (fd < 0) return;
  ssize_t ignored = send(fd, kBusyLine.data(), kBusyLine.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
  LingerLocked(fd);
}

void VirtualModem::LingerLocked(int fd) {
  shutdown(fd, SHUT_WR);
  if (lingering_.size() >= kMaxLingering) {
    close(fd);
    return;
  }
  lingering_.push_back({fd, Clock::now() + kLingerTime});
}

void VirtualModem::ServiceLingeringLocked(const std::vector<int>& readable, Clock::time_point now) {
  std::erase_if(lingering_, [&](const Lingering& l) {
    bool done = now >= l.until;
    if (!done && std::find(readable.begin(), readable.end(), l.fd) != readable.end()) {
      char sink[512];
      ssize_t n = recv(l.fd, sink, sizeof sink, MSG_DONTWAIT);
      done = n == 0 || (n < 0 && !WouldBlock(errno));
    }
    if (done) close(l.fd);
    return done;
  });
}

void VirtualModem::CloseReleasedLocked() {
  for (int fd : released_) {
    if (fd <= 2) {
      // Standard input and output stay open on /dev/null, so nothing the
      // program opens later takes their numbers.
      int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_fd >= 0) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    } else {
      close(fd);
    }
  }
  released_.clear();
}

void VirtualModem::ReadCallerLocked() {
  uint8_t buffer[kReadChunk];
  ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n < 0 && WouldBlock(errno)) return;
  if (n <= 0) {
    CallerHungUpLocked();
    return;
  }
  std::string data;
  stream_->Receive(buffer, static_cast<size_t>(n), data, to_caller_);
  UpdateEightBitCleanLocked();
  if (stream_->Failed()) {
    if (phase_ == Phase::kConnected) {
      EndCallLocked(true);
    } else {
      TurnAwayLocked(in_fd_);
      in_fd_ = out_fd_ = -1;
      stream_.reset();
      terminal_.reset();
      UpdateEightBitCleanLocked();
      phase_ = Phase::kIdle;
      status_.ri = false;
      PushStatusLocked();
    }
    return;
  }
  TerminalTypeLocked();
  if (terminal_ == nullptr || hand_off_.ChildHasLine()) {
    if (phase_ == Phase::kConnected && online_) ToBoardLocked(data);
    return;
  }
  CallerTerminal::Out out;
  terminal_->FromCaller(data, out);
  TerminalOutLocked(out);
}

// A caller who hangs up while the line rings stops the ringing; during a
// call the carrier drops.
void VirtualModem::CallerHungUpLocked() {
  if (phase_ != Phase::kRinging) {
    EndCallLocked(true);
    return;
  }
  CloseCallerLocked();
  phase_ = Phase::kIdle;
  status_.ri = false;
  profile_.s[1] = 0;
  PushStatusLocked();
}

void VirtualModem::WriteCallerLocked() {
  // A pipe is written only by the modem's thread, which has SIGPIPE blocked,
  // so a closed pipe gives EPIPE instead of ending the program.
  if (!caller_is_socket_ && std::this_thread::get_id() != thread_.get_id()) return;
  while (out_fd_ >= 0 && to_caller_sent_ < to_caller_.size()) {
    const char* data = to_caller_.data() + to_caller_sent_;
    size_t size = to_caller_.size() - to_caller_sent_;
    ssize_t n = caller_is_socket_ ? send(out_fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(out_fd_, data, size);
    if (n < 0 && errno == ENOTSOCK) {
      caller_is_socket_ = false;
      if (std::this_thread::get_id() != thread_.get_id()) break;
      continue;
    }
    if (n <= 0) break;
    to_caller_sent_ += static_cast<size_t>(n);
  }
  if (to_caller_sent_ == to_caller_.size()) {
    to_caller_.clear();
    to_caller_sent_ = 0;
  } else if (to_caller_sent_ > kCallerLowMark) {
    to_caller_.erase(0, to_caller_sent_);
    to_caller_sent_ = 0;
  }
  UpdateCtsLocked();
}

int VirtualModem::PollTimeoutLocked(Clock::time_point now) const {
  int timeout = -1;
  auto sooner = [&timeout](int ms) {
    if (timeout < 0 || ms < timeout) timeout = ms;
  };
  if (phase_ == Phase::kRinging) {
    if (status_.ri) sooner(MillisecondsUntil(now, ri_off_at_));
    sooner(MillisecondsUntil(now, next_ring_at_));
  }
  for (const Lingering& l : lingering_)
    sooner(MillisecondsUntil(now, l.until));
  if (terminal_ != nullptr && terminal_->Deadline() != Clock::time_point::max())
    sooner(MillisecondsUntil(now, terminal_->Deadline()));
  if (xoff_held_) sooner(MillisecondsUntil(now, xoff_until_));
  return timeout;
}

void VirtualModem::Run() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::unique_lock lock(mutex_);
  std::vector<pollfd> fds;
  std::vector<int> lingering_readable;
  while (!stopping_) {
    CloseReleasedLocked();
    auto now = Clock::now();
    RingTimersLocked(now);
    if (terminal_ != nullptr && now >= terminal_->Deadline()) {
      CallerTerminal::Out out;
      terminal_->Tick(now, out);
      TerminalOutLocked(out);
    }
    if (xoff_held_ && now >= xoff_until_) FlowControlLocked(kXon);
    if (hand_off_.OutputDue()) ServiceBoardLocked();
    // What has collected goes at once, in one send; only what the socket
    // would not take waits for it to be writable.
    WriteCallerLocked();

    fds.clear();
    fds.push_back(hand_off_.WakePollFd());
    for (const auto& listener : listeners_)
      fds.push_back({listener->ReadyFd(), POLLIN, 0});
    int polled_in = -1;
    int polled_out = -1;
    size_t in_index = 0;
    size_t out_index = 0;
    const bool room_for_output = to_caller_.size() - to_caller_sent_ < kCallerHighMark;
    bool room_for_input = !hand_off_.HoldsInput() && room_for_output;
    hand_off_.SetOutputRoom(room_for_output);
    // The caller is watched for a hang-up even while its bytes are not read
    // (the board is not taking them, or is not being read by the caller), so
    // the carrier drops whatever the flow-control state.
    if (in_fd_ >= 0) {
      polled_in = in_fd_;
      in_index = fds.size();
      fds.push_back({in_fd_, static_cast<short>(POLLRDHUP | (room_for_input ? POLLIN : 0)), 0});
    }
    if (out_fd_ >= 0 && to_caller_sent_ < to_caller_.size()) {
      polled_out = out_fd_;
      out_index = fds.size();
      fds.push_back({out_fd_, POLLOUT, 0});
    }
    size_t lingering_index = fds.size();
    for (const Lingering& l : lingering_)
      fds.push_back({l.fd, POLLIN, 0});
    int timeout = PollTimeoutLocked(now);

    lock.unlock();
    int ready = hand_off_.Poll(fds, timeout);
    lock.lock();
    if (ready < 0) continue;
    if (stopping_) break;
    for (size_t i = 0; i < listeners_.size(); ++i) {
      if (fds[1 + i].revents != 0) AcceptLocked(*listeners_[i]);
    }
    // The call may have ended on another thread while poll waited; only the
    // descriptors still in use are served.
    if (polled_in >= 0 && polled_in == in_fd_ && fds[in_index].revents != 0) {
      if (room_for_input) {
        ReadCallerLocked();
      } else {
        // Gone while what it sent waits: what is left unread goes with the
        // line, as on a real one.
        CallerHungUpLocked();
      }
    }
    if (polled_out >= 0 && polled_out == out_fd_ && fds[out_index].revents != 0) {
      if ((fds[out_index].revents & (POLLERR | POLLHUP)) != 0 && polled_in != polled_out) {
        EndCallLocked(true);
      } else {
        WriteCallerLocked();
      }
    }
    lingering_readable.clear();
    for (size_t i = lingering_index; i < fds.size(); ++i) {
      if (fds[i].revents != 0) lingering_readable.push_back(fds[i].fd);
    }
    ServiceLingeringLocked(lingering_readable, Clock::now());
  }
}

}  // namespace platform
