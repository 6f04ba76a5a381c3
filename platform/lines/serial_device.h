// A real modem on a serial device, through termios: the speed and format the
// board programs into the UART set the device's line, DTR and RTS follow the
// modem control register, and CD, RI, CTS and DSR are read from the device
// every few milliseconds into the UART's modem status. A device without modem
// lines (a pseudo-terminal, a USB adapter without them) counts as a direct
// line: CTS, DSR and carrier detect on, no ring.
//
// One thread of its own waits in poll() on the device and the wake-up
// descriptor of its LineHandOff, through which the bytes go both ways: from
// the device to the UART only as its ReceiveRoom allows (the device is not read
// while they wait), from the board to the device in blocks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/lines/line_device.h"
#include "platform/lines/line_hand_off.h"

namespace platform {

class SerialDevice final : public LineDevice {
 public:
  explicit SerialDevice(std::string path);
  ~SerialDevice() override;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens the device in raw mode at 2400 bit/s, 8N1, and starts the thread.
  bool Start(std::string* error);
  void Stop();

  // LineDevice
  void Attach(LinePort* port) override;
  void Transmit(uint8_t byte) override;
  void TransmitBytes(std::span<const uint8_t> bytes) override;
  void ModemControl(bool dtr, bool rts) override;
  void SetLine(const LineSettings& settings) override;
  void ReceiveRoomAvailable() override;
  void BoardWaits() override { hand_off_.BoardWaits(); }
  bool Idle() const override { return hand_off_.Idle(); }
  ChildLine* LineForChild() override { return &hand_off_; }

 private:
  void Run();
  // Takes what the board has sent into the queue for the device.
  void CollectLocked();
  void PollStatusLocked();
  void ApplyLineLocked();

  const std::string path_;
  LineHandOff hand_off_;
  mutable std::mutex mutex_;
  std::thread thread_;
  bool running_ = false;
  bool stopping_ = false;
  int fd_ = -1;
  LineSettings line_{};
  std::string to_line_;
  size_t to_line_sent_ = 0;
};

}  // namespace platform
