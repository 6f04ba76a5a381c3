/*
 * Carries bytes and signal levels between a test's script and the attached port. Bytes for the
 * board queue up and move when a port attaches, when more are sent or when the port reports room;
 * bytes from the board are only recorded. The port is called with mutex_ held, so on that thread
 * it must not call back into a method that takes the same mutex, or it would deadlock.
 */
#include "tests/doubles/sim_modem.h"

namespace platform {

SimModem::SimModem() = default;

void SimModem::Attach(LinePort* port) {
  std::lock_guard lock(mutex_);
  port_ = port;
  // A newly attached port learns the signal levels before it gets bytes queued while nothing was
  // attached.
  PushStatusLocked();
  PumpLocked();
}

void SimModem::Transmit(uint8_t byte) {
  std::lock_guard lock(mutex_);
  transmitted_.push_back(static_cast<char>(byte));
  // Carrier is judged as the byte is sent, so a later change does not move earlier bytes in or out
  // of this record.
  if (status_.dcd) transmitted_online_.push_back(static_cast<char>(byte));
}

void SimModem::TransmitBytes(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  transmitted_.append(bytes.begin(), bytes.end());
  if (status_.dcd) transmitted_online_.append(bytes.begin(), bytes.end());
}

void SimModem::ModemControl(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  // Only a change from raised to lowered counts; a first call with dtr false is no drop, since
  // dtr_ starts false.
  const bool dropped = dtr_ && !dtr;
  dtr_ = dtr;
  rts_ = rts;
  changes_.push_back({dtr, rts});
  if (dropped && hang_up_on_dtr_drop_ && status_.dcd) {
    status_.dcd = false;
    PushStatusLocked();
  }
}

void SimModem::SetLine(const LineSettings& settings) {
  std::lock_guard lock(mutex_);
  line_ = settings;
}

void SimModem::ReceiveRoomAvailable() {
  std::lock_guard lock(mutex_);
  PumpLocked();
}

bool SimModem::Idle() const {
  std::lock_guard lock(mutex_);
  // Without a port nothing can take the queue, so waiting bytes do not count.
  return port_ == nullptr || to_board_.empty();
}

void SimModem::Send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  to_board_.insert(to_board_.end(), bytes.begin(), bytes.end());
  PumpLocked();
}

void SimModem::SetCarrier(bool on) {
  std::lock_guard lock(mutex_);
  status_.dcd = on;
  PushStatusLocked();
}

void SimModem::SetRing(bool on) {
  std::lock_guard lock(mutex_);
  status_.ri = on;
  PushStatusLocked();
}

void SimModem::SetCts(bool on) {
  std::lock_guard lock(mutex_);
  status_.cts = on;
  PushStatusLocked();
}

void SimModem::SetDsr(bool on) {
  std::lock_guard lock(mutex_);
  status_.dsr = on;
  PushStatusLocked();
}

std::string SimModem::Transmitted() const {
  std::lock_guard lock(mutex_);
  return transmitted_;
}

std::string SimModem::TakeTransmitted() {
  std::lock_guard lock(mutex_);
  // The whole record stays and taken_ marks how far it was read: after "ATZ" is taken, a further
  // "ATA" comes back alone.
  std::string out = transmitted_.substr(taken_);
  taken_ = transmitted_.size();
  return out;
}

std::string SimModem::TransmittedOnline() const {
  std::lock_guard lock(mutex_);
  return transmitted_online_;
}

bool SimModem::Dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool SimModem::Rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

bool SimModem::Carrier() const {
  std::lock_guard lock(mutex_);
  return status_.dcd;
}

size_t SimModem::Waiting() const {
  std::lock_guard lock(mutex_);
  return to_board_.size();
}

std::vector<SimModem::ControlChange> SimModem::ControlChanges() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

LineSettings SimModem::Line() const {
  std::lock_guard lock(mutex_);
  return line_;
}

void SimModem::SetHangUpOnDtrDrop(bool on) {
  std::lock_guard lock(mutex_);
  hang_up_on_dtr_drop_ = on;
}

bool SimModem::EightBitClean() const {
  return eight_bit_clean_.load();
}

std::string SimModem::CallerAddress() const {
  std::lock_guard lock(address_mutex_);
  return caller_address_;
}

void SimModem::SetCallerAddress(std::string address) {
  std::lock_guard lock(address_mutex_);
  caller_address_ = std::move(address);
}

void SimModem::SetEightBitClean(bool on) {
  eight_bit_clean_.store(on);
}

// Hands over as many waiting bytes as the UART has room for; the rest go when
// the UART reports room again.
void SimModem::PumpLocked() {
  if (!port_) return;
  // Room is asked for again before each byte, since the last one may have used it up.
  while (!to_board_.empty() && port_->ReceiveRoom() > 0) {
    port_->ReceiveByte(to_board_.front());
    to_board_.pop_front();
  }
}

void SimModem::PushStatusLocked() {
  if (port_) port_->SetModemStatus(status_);
}

}  // namespace platform
