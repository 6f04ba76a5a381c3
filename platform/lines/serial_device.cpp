/*
 * Runs a terminal device with one thread that polls, reads and writes it in turn. The board's
 * bytes go from the hand-off's ring into to_line_ and from there to the device as it accepts them;
 * what is read goes to the hand-off, which keeps it until the UART has room. mutex_ guards the
 * descriptor, the settings and to_line_, and the thread releases it while it polls, which is when
 * the board's calls get in. Settings made before Start are kept and applied once the device is
 * open.
 */
#include "platform/lines/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr size_t kReadChunk = 256;
constexpr size_t kLineQueueLimit = 64 * 1024;
// A child program that has the line is read while less than this waits for
// the device, so its output goes at the line's pace.
constexpr size_t kChildOutputMark = 4 * 1024;
constexpr int kStatusPollMs = 10;

struct SpeedCode {
  uint32_t speed;
  speed_t code;
};
constexpr std::array<SpeedCode, 12> kSpeeds{{{110, B110},
                                             {150, B150},
                                             {300, B300},
                                             {600, B600},
                                             {1200, B1200},
                                             {2400, B2400},
                                             {4800, B4800},
                                             {9600, B9600},
                                             {19200, B19200},
                                             {38400, B38400},
                                             {57600, B57600},
                                             {115200, B115200}}};

// The nearest speed at or below the one asked for (110 at the least).
speed_t SpeedCodeFor(uint32_t speed) {
  speed_t code = B110;
  // The table ascends, so the last match is the nearest: 14400 passes 9600 but not 19200 and gives
  // B9600, while 75 matches nothing and stays at B110.
  for (const SpeedCode& s : kSpeeds) {
    if (s.speed <= speed) code = s.code;
  }
  return code;
}

}  // namespace

SerialDevice::SerialDevice(std::string path) : path_(std::move(path)) {}

SerialDevice::~SerialDevice() {
  Stop();
}

bool SerialDevice::Start(std::string* error) {
  std::lock_guard lock(mutex_);
  if (running_) return true;
  // O_NONBLOCK keeps open from waiting for carrier and later writes from stalling the thread while
  // it holds mutex_; O_NOCTTY keeps the device from becoming the process's controlling terminal.
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    if (error != nullptr) *error = path_ + ": " + std::strerror(errno);
    return false;
  }
  if (!hand_off_.Ready()) {
    if (error != nullptr) *error = std::string("eventfd: ") + std::strerror(hand_off_.WakeError());
    close(fd_);
    fd_ = -1;
    return false;
  }
  ApplyLineLocked();
  PollStatusLocked();
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SerialDevice::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  hand_off_.Wake();
  // Joined without mutex_, which Run needs to see stopping_ and leave; the descriptor is closed
  // only afterwards, since the thread may still be polling it.
  thread_.join();
  std::lock_guard lock(mutex_);
  close(fd_);
  fd_ = -1;
  running_ = false;
}

void SerialDevice::Attach(LinePort* port) {
  std::lock_guard lock(mutex_);
  hand_off_.Attach(port);
  PollStatusLocked();
  hand_off_.Pump();
}

void SerialDevice::Transmit(uint8_t byte) {
  if (hand_off_.Transmit(byte)) return;
  // The thread is behind by a whole ring: the bytes are queued from here.
  std::lock_guard lock(mutex_);
  // mutex_ keeps this Collect apart from the thread's own, as the ring allows one taker at a time.
  CollectLocked();
  hand_off_.Transmit(byte);
}

void SerialDevice::TransmitBytes(std::span<const uint8_t> bytes) {
  // With 300 bytes and room for 200, 200 are queued together and the other 100 go singly through
  // Transmit, which collects whenever the ring is full.
  for (const uint8_t byte : bytes.subspan(hand_off_.TransmitBytes(bytes)))
    Transmit(byte);
}

void SerialDevice::CollectLocked() {
  hand_off_.Collect(to_line_);
  // What a line that never drains would hold past the limit is dropped.
  if (to_line_.size() - to_line_sent_ > kLineQueueLimit)
    to_line_.resize(to_line_sent_ + kLineQueueLimit);
}

void SerialDevice::ModemControl(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return;
  bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
  bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
  ioctl(fd_, TIOCMSET, &bits);
}

void SerialDevice::SetLine(const LineSettings& settings) {
  std::lock_guard lock(mutex_);
  line_ = settings;
  ApplyLineLocked();
}

void SerialDevice::ReceiveRoomAvailable() {
  hand_off_.ReceiveRoomAvailable();
}

void SerialDevice::ApplyLineLocked() {
  if (fd_ < 0) return;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return;
  cfmakeraw(&tio);
  // CLOCAL makes the terminal ignore loss of carrier, so a dropped call does not hang up the
  // descriptor; PollStatusLocked reports carrier instead.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (line_.data_bits) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    default:
      tio.c_cflag |= CS8;
      break;
  }
  switch (line_.parity) {
    case 'E':
      tio.c_cflag |= PARENB;
      break;
    case 'O':
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 'M':
      // CMSPAR fixes the parity bit: 1 (mark) with PARODD, 0 (space) without.
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (line_.stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  speed_t code = SpeedCodeFor(line_.speed);
  cfsetispeed(&tio, code);
  cfsetospeed(&tio, code);
  tcsetattr(fd_, TCSANOW, &tio);
}

void SerialDevice::PollStatusLocked() {
  ModemStatus status{true, true, false, true};
  int bits = 0;
  if (fd_ >= 0 && ioctl(fd_, TIOCMGET, &bits) == 0) {
    status.cts = (bits & TIOCM_CTS) != 0;
    status.dsr = (bits & TIOCM_DSR) != 0;
    status.ri = (bits & TIOCM_RNG) != 0;
    status.dcd = (bits & TIOCM_CAR) != 0;
  }
  hand_off_.SetModemStatus(status);
}

void SerialDevice::Run() {
  std::unique_lock lock(mutex_);
  // After a hang-up on the device (the far end of a pseudo-terminal closed)
  // poll would return at once; the device is left out for one round instead.
  bool hung_up = false;
  std::vector<pollfd> fds;
  while (!stopping_) {
    PollStatusLocked();
    hand_off_.Pump();
    if (hand_off_.OutputDue()) CollectLocked();
    hand_off_.SetOutputRoom(to_line_.size() - to_line_sent_ < kChildOutputMark);
    // poll skips a negative descriptor and leaves its revents 0, so hung_up clears and the
    // following round tries the device again.
    fds.assign({hand_off_.WakePollFd(), {hung_up ? -1 : fd_, 0, 0}});
    if (!hand_off_.HoldsInput()) fds[1].events |= POLLIN;
    if (to_line_sent_ < to_line_.size()) fds[1].events |= POLLOUT;
    lock.unlock();
    hand_off_.Poll(fds, kStatusPollMs);
    lock.lock();
    // A hang-up with bytes still to read does not count yet, so the last input is read first.
    hung_up = (fds[1].revents & (POLLHUP | POLLERR)) != 0 && (fds[1].revents & POLLIN) == 0;
    if ((fds[1].revents & POLLIN) != 0) {
      char buffer[kReadChunk];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) hand_off_.Deliver(std::string_view(buffer, static_cast<size_t>(n)));
    }
    // Asked again so that what the board sent during the poll goes out in this round.
    if (hand_off_.OutputDue()) CollectLocked();
    if (to_line_sent_ < to_line_.size()) {
      // A short or refused write keeps the rest: if 120 of 300 bytes go, to_line_sent_ is 120 and
      // the next round asks for POLLOUT.
      ssize_t n = write(fd_, to_line_.data() + to_line_sent_, to_line_.size() - to_line_sent_);
      if (n > 0) to_line_sent_ += static_cast<size_t>(n);
      if (to_line_sent_ == to_line_.size()) {
        to_line_.clear();
        to_line_sent_ = 0;
      }
    }
  }
}

}  // namespace platform
