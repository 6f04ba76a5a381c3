// The simulated modem of the tests: a line device whose far side is a script.
// The test plays the caller and the modem at once: it raises the ring
// indicator and the carrier, sends result codes and the caller's bytes, holds
// CTS or DSR down, and reads everything the board sent. Every modem-control
// change is recorded, so a test can check the order of DTR drops.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lines/line_device.h"

namespace platform {

class SimModem final : public LineDevice {
 public:
  struct ControlChange {
    bool dtr = false;
    bool rts = false;
    bool operator==(const ControlChange&) const = default;
  };

  SimModem();

  // LineDevice
  void Attach(LinePort* port) override;
  void Transmit(uint8_t byte) override;
  void TransmitBytes(std::span<const uint8_t> bytes) override;
  void ModemControl(bool dtr, bool rts) override;
  void SetLine(const LineSettings& settings) override;
  void ReceiveRoomAvailable() override;
  bool Idle() const override;
  bool EightBitClean() const override;
  std::string CallerAddress() const override;
  bool EightBitCharacters() const override { return eight_bit_characters_.load(); }

  // The far side.
  // Bytes arriving at the board (the caller's keys, or the modem's result codes).
  void Send(std::string_view bytes);
  void SetCarrier(bool on);
  void SetRing(bool on);
  void SetCts(bool on);
  void SetDsr(bool on);
  // Every byte the board has sent so far, and the same taken since the last take.
  std::string Transmitted() const;
  std::string TakeTransmitted();
  // The bytes the board sent while the carrier was up: what a caller saw
  // (the rest went to the modem's command mode).
  std::string TransmittedOnline() const;
  bool Dtr() const;
  bool Rts() const;
  bool Carrier() const;
  // Bytes given to Send that the UART has not taken yet.
  size_t Waiting() const;
  std::vector<ControlChange> ControlChanges() const;
  LineSettings Line() const;
  // When set, a DTR drop while the carrier is up drops the carrier, as a real
  // modem hangs up (on by default).
  void SetHangUpOnDtrDrop(bool on);
  // Whether the line passes every byte as it is, as a telnet caller in
  // binary mode's does (on by default).
  void SetEightBitClean(bool on);
  // Where the scripted caller comes from (none: empty).
  void SetCallerAddress(std::string address);
  // The caller's bytes are characters of eight bits, as a virtual modem's.
  void SetEightBitCharacters(bool on) { eight_bit_characters_.store(on); }

 private:
  void PumpLocked();
  void PushStatusLocked();

  mutable std::mutex mutex_;
  LinePort* port_ = nullptr;
  std::deque<uint8_t> to_board_;
  std::string transmitted_;
  std::string transmitted_online_;
  size_t taken_ = 0;
  ModemStatus status_{true, true, false, false};
  bool dtr_ = false;
  bool rts_ = false;
  bool hang_up_on_dtr_drop_ = true;
  // Read under the machine's lock, so never behind this modem's own.
  std::atomic<bool> eight_bit_clean_{true};
  mutable std::mutex address_mutex_;
  std::string caller_address_;
  std::vector<ControlChange> changes_;
  LineSettings line_{};
  std::atomic<bool> eight_bit_characters_{false};
};

}  // namespace platform
