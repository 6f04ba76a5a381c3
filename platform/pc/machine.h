// The parts of the PC that the serial driver programs directly: port I/O, the
// 8259 interrupt controller (mask at 0x21/0xA1, end of interrupt at 0x20/0xA0),
// the interrupt vector table, the CPU's interrupt flag, the BIOS serial
// initialisation (interrupt 14h function 0) and an 8250 UART on COM1 (0x3F8,
// IRQ 4, vector 0x0C) and COM2 (0x2F8, IRQ 3, vector 0x0B), each with a line
// device behind it.
//
// Interrupts are taken as a CPU takes them: whenever an unmasked UART has an
// enabled cause pending, OUT2 is set and interrupts are enabled, the handler
// installed at the IRQ's vector runs. The main code takes them at its
// instruction boundaries (each port access, CLI and STI): an interrupt its own
// access raised runs on its own thread right after the access. A platform
// thread plays the interrupt line for what arrives while the main code is
// elsewhere (waiting in a delay): a byte from the line, a modem status change.
//
// On the real clock the board's thread waits by halting the machine (Sleep,
// the CPU's HLT): it sleeps until an interrupt or a line event comes, and
// while it sleeps the interrupt thread leaves the interrupts to it, so it wakes
// and takes them itself, as a halted CPU does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/line_device.h"
#include "platform/pc/clock.h"

namespace platform {

struct InterruptVector {
  void (*handler)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

// Sees every port write as the machine makes it, under the machine's lock,
// so it must not call back into the machine (the tests' PortWriteLog checks
// the order of what the driver wrote).
class PortWriteWatch {
 public:
  virtual void Wrote(uint16_t port, uint8_t value) = 0;

 protected:
  ~PortWriteWatch() = default;
};

// A port access, CLI or STI from outside a handler first waits for a handler
// running on the platform thread to end, so a handler's whole pass is one
// step as the main code sees it. Inside a handler CLI and STI change nothing,
// since handlers are never nested; a handler may call any of these methods
// (it holds the machine for its whole pass, and they do not lock it again).
class Machine final : public Sleeper {
 public:
  Machine();
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  InterruptVector GetVector(uint8_t number);
  void SetVector(uint8_t number, InterruptVector vector);

  // CLI and STI. While the main code has interrupts disabled no handler is
  // started (one already running finishes first).
  void DisableInterrupts();
  void EnableInterrupts();

  // Interrupt 14h function 0: port_index 0 is COM1; parameter as the BIOS
  // takes it (speed code in bits 7-5, parity bits 4-3, stop bit 2, length 1-0).
  void BiosSerialInit(uint8_t port_index, uint8_t parameter);

  // Puts a UART with this device behind it on COM1 or COM2 (com 1 or 2);
  // nullptr leaves the port without a UART, so the presence test fails there.
  // The device must outlive the machine or be disconnected first.
  void ConnectLine(int com, LineDevice* device);
  // Where a child program takes the UART's place on COM1 or COM2: the line of
  // the device behind it, nullptr when there is none or it cannot be lent.
  ChildLine* LineForChild(int com);
  // Whether the device behind COM1 or COM2 passes every byte as it is
  // (LineDevice::EightBitClean); false when there is none.
  bool LineEightBitClean(int com);
  // Where the caller on a port's line connected from
  // (LineDevice::CallerAddress); empty when that is not known.
  std::string LineCallerAddress(int com);
  // Whether the line of COM1 or COM2 brings characters of eight bits
  // (LineDevice::EightBitCharacters); false when there is none.
  bool LineEightBitCharacters(int com);

  // Waits until every pending interrupt cause has been handled and every line
  // device is idle (used by the test harness before virtual time moves on).
  // A cause that cannot be delivered (masked, OUT2 off, no handler, the line
  // in service, interrupts disabled) and a device that has bytes for a UART
  // with no room left count as settled, so this never waits for ever.
  void Settle();

  // The halt. Events counts every handler run, every byte and modem status
  // from a line device and every Wake; the count and the halt are tested and
  // set under the lock the interrupts take, so nothing that happens after
  // Events was read is slept through. Interrupts pending on entry and on
  // waking run on the calling thread.
  uint64_t Events() override;
  bool Sleep(uint64_t seen, std::span<const int> fds,
             std::chrono::steady_clock::time_point deadline) override;
  // Ends a Sleep now or makes the next one return at once: for whoever sets
  // Board::Ending from another thread.
  void Wake();
  // The eventfd a Sleep polls: a signal handler that writes to it ends the
  // Sleep, or makes the next one return at once.
  int WakeDescriptor() const;

  // Every port write from now on goes to the watch too (none: no more).
  void WatchPortWrites(PortWriteWatch* watch);

  // Stops the interrupt thread; called by the destructor.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
