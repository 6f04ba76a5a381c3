// The machine: one lock over the two UARTs, the two interrupt controllers,
// the vector table and the CPU's interrupt flag. A handler runs with the lock
// let go, either on the thread whose port access made its interrupt
// deliverable (right after that access) or on the interrupt thread, which
// waits on a condition for interrupts that arrive from the line devices.
// Line devices are always called with the lock let go, and a count of calls
// in progress lets ConnectLine swap a device safely.
#include "platform/machine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/pic8259.h"
#include "platform/uart8250.h"

namespace platform {

namespace {

using pic::kMasterCommand;
using pic::kMasterMask;
using pic::kSlaveCommand;
using pic::kSlaveMask;
constexpr uint8_t kMasterVectorBase = 0x08;

struct ComPort {
  uint16_t base;
  int irq;
};
// COM1 and COM2.
constexpr std::array<ComPort, 2> kComPorts{{{0x3F8, 4}, {0x2F8, 3}}};

// Divisors for the BIOS speed codes 0-7: 110 to 9600 bit/s.
constexpr std::array<uint16_t, 8> kBiosDivisors{1047, 768, 384, 192, 96, 48, 24, 12};

// A Settle that finds devices still busy after this long gives up rather than
// hold the board for ever.
constexpr auto kSettleLimit = std::chrono::seconds(5);

// The machine whose interrupt handler this thread is running, if any.
thread_local const void* t_handling = nullptr;

int UartIndex(uint16_t port) {
  for (size_t i = 0; i < kComPorts.size(); ++i) {
    if (port >= kComPorts[i].base && port < kComPorts[i].base + 8) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

struct Machine::Impl {
  // The LinePort a device sees: forwards to its UART under the machine lock.
  struct Port final : LinePort {
    Impl* impl = nullptr;
    int index = 0;
    void ReceiveByte(uint8_t byte) override { impl->Receive(index, byte); }
    size_t ReceiveRoom() const override { return impl->Room(index); }
    size_t ReceiveBytes(const uint8_t* bytes, size_t count) override {
      return impl->ReceiveMany(index, bytes, count);
    }
    void SetModemStatus(ModemStatus status) override { impl->Status(index, status); }
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::array<Uart8250, 2> uarts{};
  std::array<LineDevice*, 2> devices{};
  std::array<int, 2> device_calls{};
  std::array<Port, 2> ports{};
  Pic8259 master{0xB8, 0};  // the BIOS leaves the serial lines masked
  Pic8259 slave{0xFF, 0};
  std::array<InterruptVector, 256> vectors{};
  bool interrupts_enabled = true;
  bool handler_running = false;
  bool stopping = false;
  bool recording = false;
  // Threads blocked until the machine is quiet, and until device calls end:
  // a register access wakes anyone only when a waiter can go on, so a
  // handler's many accesses do not wake the main code for nothing.
  int quiet_waiters = 0;
  int device_waiters = 0;
  std::vector<PortWrite> writes;
  std::thread thread;

  // The halt: the board's thread sleeps in poll() on halt_fd (and the
  // console's descriptors) while halted is set.
  std::atomic<uint64_t> events{0};
  std::atomic<bool> halted{false};
  std::atomic<bool> halt_signalled{false};
  std::atomic<bool> halt_taken{false};  // a thread is in Sleep's halt
  int halt_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::vector<pollfd> halt_poll;

  Impl() {
    for (size_t i = 0; i < ports.size(); ++i) {
      ports[i].impl = this;
      ports[i].index = static_cast<int>(i);
    }
    thread = std::thread([this] { Run(); });
  }
  ~Impl() {
    if (halt_fd >= 0) close(halt_fd);
  }

  // Something the halted board may be waiting for has happened. The count
  // moves before the halt is looked at, and the halt is set before the count
  // is looked at (in Sleep), so one side always sees the other.
  void Event() {
    events.fetch_add(1);
    if (halted.load() && !halt_signalled.exchange(true)) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(halt_fd, &one, sizeof one);
    }
  }

  bool InHandler() const { return t_handling == this; }

  // The IRQ the CPU would take now, or -1. IRQ 3 (COM2) outranks IRQ 4 (COM1).
  int Deliverable() const {
    if (!interrupts_enabled || handler_running) return -1;
    for (int i = static_cast<int>(kComPorts.size()) - 1; i >= 0; --i) {
      const int irq = kComPorts[i].irq;
      if (devices[i] && uarts[i].InterruptLine() && master.CanDeliver(irq) &&
          vectors[kMasterVectorBase + irq].handler) {
        return irq;
      }
    }
    return -1;
  }

  bool Quiet() const { return stopping || (!handler_running && Deliverable() < 0); }

  // After a change: the interrupt thread is woken for a deliverable interrupt
  // unless the thread that made the change takes it itself at its next
  // instruction boundary; waiters for quiet are woken once it is quiet.
  void Changed(bool taken_here) {
    if ((!taken_here && !halted.load() && Deliverable() >= 0) || (quiet_waiters > 0 && Quiet())) {
      changed.notify_all();
    }
  }

  // Runs the handler for the IRQ on this thread; the lock is held on entry
  // and on return, and let go while the handler runs.
  void RunHandler(int irq, std::unique_lock<std::mutex>& lock) {
    master.Deliver(irq);
    const InterruptVector vector = vectors[kMasterVectorBase + irq];
    handler_running = true;
    const void* outer = t_handling;
    t_handling = this;
    lock.unlock();
    vector.handler(vector.context);
    lock.lock();
    t_handling = outer;
    handler_running = false;
    Event();
    // Only a thread blocked until the handler ended, or the interrupt thread
    // when another interrupt is now deliverable, has cause to wake: waking the
    // interrupt thread after every handler would cost a wake-up and a fight
    // for the lock per byte the board sends.
    if (quiet_waiters > 0 || Deliverable() >= 0) changed.notify_all();
  }

  // The main code is at an instruction boundary: an interrupt already running
  // on the interrupt thread ends first, and a deliverable one runs here, as
  // the CPU running the main code would take it.
  void TakePendingInterrupts(std::unique_lock<std::mutex>& lock) {
    if (InHandler()) return;
    while (!stopping) {
      if (handler_running) {
        ++quiet_waiters;
        changed.wait(lock);
        --quiet_waiters;
        continue;
      }
      const int irq = Deliverable();
      if (irq < 0) break;
      RunHandler(irq, lock);
    }
  }

  // The interrupt thread takes what arrives while the main code is not at a
  // boundary (waiting in a delay, say).
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      // A halted board takes its interrupts itself.
      changed.wait(lock, [this] { return stopping || (!halted.load() && Deliverable() >= 0); });
      if (stopping) return;
      RunHandler(Deliverable(), lock);
    }
  }

  // The board's thread is about to halt: devices that hold its bytes for a
  // block send them now. Called with the lock let go.
  void TellBoardWaits() {
    std::array<LineDevice*, 2> told{};
    {
      std::lock_guard lock(mutex);
      for (size_t i = 0; i < devices.size(); ++i) {
        told[i] = devices[i];
        if (told[i]) ++device_calls[i];
      }
    }
    for (LineDevice* device : told)
      if (device) device->BoardWaits();
    std::lock_guard lock(mutex);
    for (size_t i = 0; i < told.size(); ++i)
      if (told[i]) --device_calls[i];
    if (device_waiters > 0) changed.notify_all();
  }

  // Tells the device what a register access asked for, with the lock let go.
  void Tell(int index, const UartEffects& effects, std::unique_lock<std::mutex>& lock) {
    LineDevice* device = devices[index];
    if (!device) return;
    if (!effects.transmit && !effects.modem_control && !effects.line &&
        !effects.receive_room_freed) {
      return;
    }
    ++device_calls[index];
    lock.unlock();
    if (effects.line) device->SetLine(*effects.line);
    if (effects.modem_control) device->ModemControl(effects.dtr, effects.rts);
    if (effects.transmit) device->Transmit(*effects.transmit);
    if (effects.receive_room_freed) device->ReceiveRoomAvailable();
    lock.lock();
    --device_calls[index];
    if (device_waiters > 0) changed.notify_all();
  }

  uint8_t Read(uint16_t port, std::unique_lock<std::mutex>& lock) {
    switch (port) {
      case kMasterCommand:
        return master.in_service;
      case kMasterMask:
        return master.mask;
      case kSlaveCommand:
        return slave.in_service;
      case kSlaveMask:
        return slave.mask;
      default:
        break;
    }
    const int index = UartIndex(port);
    if (index < 0 || !devices[index]) return 0xFF;
    UartEffects effects;
    const uint8_t value =
        uarts[index].Read(static_cast<uint8_t>(port - kComPorts[index].base), effects);
    Changed(true);
    Tell(index, effects, lock);
    return value;
  }

  void Write(uint16_t port, uint8_t value, std::unique_lock<std::mutex>& lock) {
    if (recording) writes.push_back({port, value});
    switch (port) {
      case kMasterCommand:
        master.Command(value);
        Changed(true);
        return;
      case kMasterMask:
        master.mask = value;
        Changed(true);
        return;
      case kSlaveCommand:
        slave.Command(value);
        return;
      case kSlaveMask:
        slave.mask = value;
        return;
      default:
        break;
    }
    const int index = UartIndex(port);
    if (index < 0 || !devices[index]) return;
    UartEffects effects;
    uarts[index].Write(static_cast<uint8_t>(port - kComPorts[index].base), value, effects);
    Changed(true);
    Tell(index, effects, lock);
  }

  void Receive(int index, uint8_t byte) {
    std::lock_guard lock(mutex);
    if (!devices[index]) return;
    uarts[index].Receive(byte);
    Event();
    Changed(false);
  }

  // A batch of bytes from the device under one lock.
  size_t ReceiveMany(int index, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(mutex);
    if (!devices[index]) return 0;
    const size_t taken = std::min(count, uarts[index].ReceiveRoom());
    for (size_t i = 0; i < taken; ++i)
      uarts[index].Receive(bytes[i]);
    if (taken > 0) {
      Event();
      Changed(false);
    }
    return taken;
  }

  size_t Room(int index) {
    std::lock_guard lock(mutex);
    return devices[index] ? uarts[index].ReceiveRoom() : 0;
  }

  void Status(int index, ModemStatus status) {
    std::lock_guard lock(mutex);
    if (!devices[index]) return;
    uarts[index].SetModemStatus(status);
    Event();
    Changed(false);
  }
};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}

Machine::~Machine() {
  Stop();
}

// A port access is one instruction: interrupts are taken before it and after it.
uint8_t Machine::In(uint16_t port) {
  std::unique_lock lock(impl_->mutex);
  impl_->TakePendingInterrupts(lock);
  const uint8_t value = impl_->Read(port, lock);
  impl_->TakePendingInterrupts(lock);
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  std::unique_lock lock(impl_->mutex);
  impl_->TakePendingInterrupts(lock);
  impl_->Write(port, value, lock);
  impl_->TakePendingInterrupts(lock);
}

InterruptVector Machine::GetVector(uint8_t number) {
  std::lock_guard lock(impl_->mutex);
  return impl_->vectors[number];
}

void Machine::SetVector(uint8_t number, InterruptVector vector) {
  std::lock_guard lock(impl_->mutex);
  impl_->vectors[number] = vector;
  impl_->Changed(false);
}

void Machine::DisableInterrupts() {
  std::unique_lock lock(impl_->mutex);
  if (impl_->InHandler()) return;
  impl_->TakePendingInterrupts(lock);
  impl_->interrupts_enabled = false;
}

void Machine::EnableInterrupts() {
  std::unique_lock lock(impl_->mutex);
  if (impl_->InHandler()) return;
  impl_->interrupts_enabled = true;
  impl_->TakePendingInterrupts(lock);
}

void Machine::BiosSerialInit(uint8_t port_index, uint8_t parameter) {
  if (port_index >= kComPorts.size()) return;
  const uint16_t base = kComPorts[port_index].base;
  const uint16_t divisor = kBiosDivisors[parameter >> 5];
  Out(base + uart::kLineControl, uart::kLcrDlab);
  Out(base + uart::kData, static_cast<uint8_t>(divisor & 0xFF));
  Out(base + uart::kInterruptEnable, static_cast<uint8_t>(divisor >> 8));
  // Bits 4-0 of the parameter are the line control bits; parity 10 (bit 4
  // alone) is "none" to the BIOS and to the UART alike.
  Out(base + uart::kLineControl, parameter & 0x1F);
}

void Machine::ConnectLine(int com, LineDevice* device) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return;
  const int index = com - 1;
  LineDevice* old = nullptr;
  {
    std::unique_lock lock(impl_->mutex);
    old = impl_->devices[index];
    impl_->devices[index] = nullptr;
    ++impl_->device_waiters;
    impl_->changed.wait(lock, [&] { return impl_->device_calls[index] == 0; });
    --impl_->device_waiters;
    impl_->uarts[index] = Uart8250();
    impl_->devices[index] = device;
    impl_->Changed(false);
  }
  if (old) old->Attach(nullptr);
  if (device) device->Attach(&impl_->ports[index]);
}

ChildLine* Machine::LineForChild(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return nullptr;
  std::lock_guard lock(impl_->mutex);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr ? device->LineForChild() : nullptr;
}

bool Machine::LineEightBitClean(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return false;
  std::lock_guard lock(impl_->mutex);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr && device->EightBitClean();
}

void Machine::Settle() {
  Impl& m = *impl_;
  const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
  std::unique_lock lock(m.mutex);
  for (;;) {
    ++m.quiet_waiters;
    const bool quiet = m.changed.wait_until(lock, deadline, [&] { return m.Quiet(); });
    --m.quiet_waiters;
    if (!quiet) return;
    if (m.stopping) return;
    bool busy = false;
    for (size_t i = 0; i < m.devices.size(); ++i) {
      LineDevice* device = m.devices[i];
      if (!device || m.uarts[i].ReceiveRoom() == 0) continue;
      ++m.device_calls[i];
      lock.unlock();
      const bool idle = device->Idle();
      lock.lock();
      --m.device_calls[i];
      if (m.device_waiters > 0) m.changed.notify_all();
      if (!idle) busy = true;
    }
    if (!busy && m.Quiet()) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    if (busy) m.changed.wait_for(lock, std::chrono::milliseconds(1));
  }
}

uint64_t Machine::Events() {
  return impl_->events.load();
}

bool Machine::Sleep(uint64_t seen, std::span<const int> fds,
                    std::chrono::steady_clock::time_point deadline) {
  Impl& m = *impl_;
  int timeout_ms = -1;
  if (deadline != std::chrono::steady_clock::time_point::max()) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // Rounded up, so the sleep does not end just short of the deadline.
    timeout_ms = static_cast<int>(
        std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, 60'000));
  }
  // One thread halts: the board's. Another that waits on the same clock at
  // the same time (a test's own thread) only naps a millisecond at a time.
  if (m.halt_taken.exchange(true)) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(timeout_ms < 0 ? 1 : std::min(timeout_ms, 1)));
    return false;
  }
  m.TellBoardWaits();
  {
    std::unique_lock lock(m.mutex);
    m.TakePendingInterrupts(lock);
    m.halted.store(true);
    if (m.events.load() != seen || m.stopping) {
      m.halted.store(false);
      m.halt_taken.store(false);
      return false;
    }
  }
  m.halt_poll.assign(1, {m.halt_fd, POLLIN, 0});
  for (const int fd : fds)
    m.halt_poll.push_back({fd, POLLIN, 0});
  const int ready = poll(m.halt_poll.data(), m.halt_poll.size(), timeout_ms);
  if ((m.halt_poll[0].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(m.halt_fd, &count, sizeof count);
  }
  bool readable = false;
  for (size_t i = 1; ready > 0 && i < m.halt_poll.size(); ++i)
    readable = readable || m.halt_poll[i].revents != 0;
  std::unique_lock lock(m.mutex);
  m.halted.store(false);
  m.halt_signalled.store(false);
  m.halt_taken.store(false);
  m.TakePendingInterrupts(lock);
  return readable;
}

void Machine::Wake() {
  impl_->Event();
}

int Machine::WakeDescriptor() const {
  return impl_->halt_fd;
}

void Machine::RecordPortWrites(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->recording = on;
  impl_->writes.clear();
}

std::vector<PortWrite> Machine::TakePortWrites() {
  std::lock_guard lock(impl_->mutex);
  std::vector<PortWrite> out;
  out.swap(impl_->writes);
  return out;
}

void Machine::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->Event();
  impl_->changed.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace platform
