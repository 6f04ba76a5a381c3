// What stands on the far side of a serial port's UART: a modem on a real
// serial device, the built-in virtual modem on TCP, the standard input and
// output of the one-call mode, or the simulated modem of the tests.
//
// The UART calls the device (Transmit, ModemControl, LineSettings) from
// whichever thread wrote the register, never while holding its own lock, so a
// device may call back into its LinePort from inside them. A device calls its
// LinePort from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/process/child_process.h"

namespace platform {

struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
  bool operator==(const ModemStatus&) const = default;
};

struct LineSettings {
  uint32_t speed = 2400;  // bits per second
  uint8_t data_bits = 8;
  char parity = 'N';  // N, E, O, M, S
  uint8_t stop_bits = 1;
  bool operator==(const LineSettings&) const = default;
};

// The UART's side of the line, as the device sees it.
class LinePort {
 public:
  virtual ~LinePort() = default;
  // A byte arriving from the line. The UART keeps arriving bytes in order and
  // presents them one at a time in its receive buffer register.
  virtual void ReceiveByte(uint8_t byte) = 0;
  // How many more arriving bytes the UART will hold; a device stops reading
  // its own source while this is 0, so nothing grows without bound.
  virtual size_t ReceiveRoom() const = 0;
  // Hands over, in order, as many of the bytes as there is room for; how many.
  virtual size_t ReceiveBytes(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    for (size_t room = ReceiveRoom(); taken < count && room > 0; --room)
      ReceiveByte(bytes[taken++]);
    return taken;
  }
  virtual void SetModemStatus(ModemStatus status) = 0;
};

class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // Connects the device to a UART (nullptr disconnects it).
  virtual void Attach(LinePort* port) = 0;
  // A byte the UART sent.
  virtual void Transmit(uint8_t byte) = 0;
  // Bytes the UART sent, in order: what a handler's pass sent at once.
  virtual void TransmitBytes(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes)
      Transmit(byte);
  }
  // The modem control outputs changed.
  virtual void ModemControl(bool dtr, bool rts) = 0;
  // Speed and format as programmed into the UART.
  virtual void SetLine(const LineSettings& settings) = 0;
  // The UART had no room left and the board has taken a byte since: a device
  // that stopped handing bytes over may go on (called without the UART's lock).
  virtual void ReceiveRoomAvailable() {}
  // The board has stopped to wait (its thread halts): a device that holds
  // the board's bytes to send them in blocks sends what it has now.
  virtual void BoardWaits() {}
  // True when the device has nothing on its way to the UART that it has not
  // handed over yet (the harness waits for this before virtual time moves).
  virtual bool Idle() const { return true; }
  // Where a child program takes the UART's place on this line (doors,
  // transfers); nullptr for a device that cannot give its line to one.
  virtual ChildLine* LineForChild() { return nullptr; }
  // Whether every byte crosses the line both ways as it is (from any
  // thread). Not so for a telnet caller who has not agreed to binary both
  // ways: a CR goes to it as CR NUL and its CR LF and CR NUL come in as CR, so
  // a program sending binary data must escape control characters there.
  virtual bool EightBitClean() const { return true; }
  // Where the caller on the line connected from (an IP address, from any
  // thread); empty when the line cannot tell (a serial line, no call).
  virtual std::string CallerAddress() const { return {}; }
  // Whether the caller's bytes are characters of eight bits (from any
  // thread): so on the virtual modem, whose callers come over TCP, where
  // nothing sets the eighth bit but the caller's own character. A real
  // modem's caller may have a parity bit there, which the board clears.
  virtual bool EightBitCharacters() const { return false; }
};

}  // namespace platform
