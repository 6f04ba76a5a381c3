// A real modem on a serial device, through termios: the speed and format the
// board programs into the UART set the device's line, DTR and RTS follow the
// modem control register, and CD, RI, CTS and DSR are read from the device
// every few milliseconds into the UART's modem status. A device without modem
// lines (a pseudo-terminal, a USB adapter without them) counts as a direct
// line: CTS, DSR and carrier detect on, no ring.
//
// One thread of its own waits in poll() on the device and a wake-up
// descriptor; bytes from the device go to the UART only as its ReceiveRoom
// allows, and the device is not read while they wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/line_device.h"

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
  void ModemControl(bool dtr, bool rts) override;
  void SetLine(const LineSettings& settings) override;
  void ReceiveRoomAvailable() override;
  bool Idle() const override { return board_queue_empty_.load(); }

 private:
  void Run();
  void PumpLocked();
  void PollStatusLocked();
  void ApplyLineLocked();
  void Wake();

  const std::string path_;
  mutable std::mutex mutex_;
  std::thread thread_;
  bool running_ = false;
  bool stopping_ = false;
  int fd_ = -1;
  int wake_fd_ = -1;
  LinePort* port_ = nullptr;
  LineSettings line_{};
  ModemStatus status_{};
  bool status_valid_ = false;
  std::string to_board_;
  size_t to_board_sent_ = 0;
  std::atomic<bool> board_queue_empty_{true};
  std::string to_line_;
  size_t to_line_sent_ = 0;
};

}  // namespace platform
