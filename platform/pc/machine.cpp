// The machine: one lock over the two UARTs, the two interrupt controllers,
// the vector table and the CPU's interrupt flag. A handler runs either on the
// thread whose port access made its interrupt deliverable (right after that
// access) or on the interrupt thread, which waits on a condition for
// interrupts that arrive from the line devices. A handler's pass holds the
// lock throughout: its port accesses, CLI and STI and every other call it
// makes into the machine find the lock already theirs (a thread-local mark)
// and take it no more, so a byte sent costs one lock, not one per access.
//
// What the accesses ask of the line devices (bytes sent, modem control,
// line settings, room freed) is gathered per UART in the order it arose and
// told after the access, or at the end of a handler's pass (every few KiB in
// a long one), with the lock let go: devices are never called with it held,
// since they call back into the port. A count of calls in progress lets
// ConnectLine swap a device safely.
#include "platform/pc/machine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"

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

// A handler's pass that sends more than this (a large ring drained in one
// go) tells the device on the way, so the line does not wait for the end.
constexpr size_t kTellEvery = 4096;

// The machine whose interrupt handler this thread is running, if any.
thread_local const void* t_handling = nullptr;
// The machine whose lock this thread holds for a handler's pass, if any.
thread_local const void* t_holding = nullptr;

int UartIndex(uint16_t port) {
  const auto base = static_cast<uint16_t>(port & ~7u);
  return base == kComPorts[0].base ? 0 : base == kComPorts[1].base ? 1 : -1;
}

// What a UART's device is to be told, in the order the accesses asked for
// it: the bytes sent, and the other effects at their places among them.
struct Telling {
  struct Other {
    size_t at = 0;  // how many of the bytes come before it
    std::optional<LineSettings> line;
    bool modem_control = false;
    bool dtr = false;
    bool rts = false;
    bool receive_room_freed = false;
  };
  std::vector<uint8_t> bytes;
  std::vector<Other> others;

  bool Empty() const { return bytes.empty() && others.empty(); }
  void Clear() {
    bytes.clear();
    others.clear();
  }
  void Add(const UartEffects& effects) {
    if (effects.line || effects.modem_control)
      others.push_back(
          {bytes.size(), effects.line, effects.modem_control, effects.dtr, effects.rts, false});
    if (effects.transmit) bytes.push_back(*effects.transmit);
    if (effects.receive_room_freed) others.push_back({bytes.size(), {}, false, false, false, true});
  }
  void TellTo(LineDevice& device) const {
    size_t sent = 0;
    const auto send_to = [&](size_t end) {
      if (end > sent)
        device.TransmitBytes(std::span<const uint8_t>(bytes).subspan(sent, end - sent));
      sent = end;
    };
    for (const Other& other : others) {
      send_to(other.at);
      if (other.line) device.SetLine(*other.line);
      if (other.modem_control) device.ModemControl(other.dtr, other.rts);
      if (other.receive_room_freed) device.ReceiveRoomAvailable();
    }
    send_to(bytes.size());
  }
};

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

  // The machine lock, or nothing when this thread holds it for a handler's
  // pass already.
  class Hold {
   public:
    explicit Hold(Impl& m) : lock_(m.mutex, std::defer_lock) {
      if (!m.Holding()) lock_.lock();
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  std::mutex mutex;
  // The main code's waits (for a handler to end, for quiet, for device calls
  // to end) and the interrupt thread's wait, apart, so that waking one does
  // not wake the other for nothing.
  std::condition_variable changed;
  std::condition_variable interrupt_wanted;
  std::array<Uart8250, 2> uarts{};
  std::array<LineDevice*, 2> devices{};
  std::array<int, 2> device_calls{};
  std::array<Port, 2> ports{};
  std::array<Telling, 2> telling{};
  bool telling_due = false;
  // The UARTs' interrupt outputs as they reach the controller (bit n for
  // the UART at index n), worked out again only for a UART changed since
  // (stale), so the test at each instruction boundary costs next to nothing
  // and a handler's accesses only mark their UART.
  mutable uint8_t requests = 0;
  mutable uint8_t stale = 0;
  Pic8259 master{0xB8, 0};  // the BIOS leaves the serial lines masked
  Pic8259 slave{0xFF, 0};
  std::array<InterruptVector, 256> vectors{};
  bool interrupts_enabled = true;
  bool handler_running = false;
  bool stopping = false;
  PortWriteWatch* port_watch = nullptr;
  bool thread_waits = false;  // the interrupt thread waits to be wanted
  // The running pass's lock, for telling the devices on the way.
  std::unique_lock<std::mutex>* pass_lock = nullptr;
  // Threads blocked until the machine is quiet, and until device calls end:
  // a register access wakes anyone only when a waiter can go on, so a
  // handler's many accesses do not wake the main code for nothing.
  int quiet_waiters = 0;
  int device_waiters = 0;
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
  bool Holding() const { return t_holding == this; }

  // Runs what must happen with the lock let go (calls to the devices), with
  // this thread's hold on it let go too, so a device's call back into the
  // port takes the lock as any other thread's does.
  template <typename F>
  void Unlocked(std::unique_lock<std::mutex>& lock, F&& what) {
    const void* held = t_holding;
    t_holding = nullptr;
    lock.unlock();
    what();
    lock.lock();
    t_holding = held;
  }

  void MarkChanged(size_t index) { stale = static_cast<uint8_t>(stale | 1u << index); }

  // The IRQ the CPU would take now, or -1. IRQ 3 (COM2) outranks IRQ 4 (COM1).
  int Deliverable() const {
    if (!interrupts_enabled || handler_running) return -1;
    for (size_t i = 0; stale != 0 && i < uarts.size(); ++i) {
      const auto bit = static_cast<uint8_t>(1u << i);
      if (!(stale & bit)) continue;
      if (devices[i] && uarts[i].InterruptLine()) {
        requests |= bit;
      } else {
        requests &= static_cast<uint8_t>(~bit);
      }
    }
    stale = 0;
    if (requests == 0) return -1;
    for (int i = static_cast<int>(kComPorts.size()) - 1; i >= 0; --i) {
      const int irq = kComPorts[i].irq;
      if ((requests & (1u << i)) && master.CanDeliver(irq) &&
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
    if (!taken_here && thread_waits && !halted.load() && Deliverable() >= 0)
      interrupt_wanted.notify_one();
    if (quiet_waiters > 0 && Quiet()) changed.notify_all();
  }

  // Tells the devices what the accesses since the last telling asked for,
  // with the lock let go. A device swapped meanwhile is not told what was
  // meant for the one before it.
  void Tell(std::unique_lock<std::mutex>& lock) {
    if (!telling_due) return;
    // Each telling thread hands its own buffers over in exchange, so the
    // bytes' storage circulates instead of being allocated each time.
    thread_local std::array<Telling, 2> told;
    std::array<LineDevice*, 2> to{};
    for (size_t i = 0; i < telling.size(); ++i) {
      if (telling[i].Empty()) continue;
      std::swap(told[i], telling[i]);
      to[i] = devices[i];
      if (to[i]) ++device_calls[i];
    }
    telling_due = false;
    Unlocked(lock, [&] {
      for (size_t i = 0; i < to.size(); ++i)
        if (to[i]) told[i].TellTo(*to[i]);
    });
    for (size_t i = 0; i < to.size(); ++i) {
      told[i].Clear();
      if (to[i]) --device_calls[i];
    }
    if (device_waiters > 0) changed.notify_all();
  }

  // Runs the handler for the IRQ on this thread, holding the lock for the
  // whole pass; the lock is held on entry and on return.
  void RunHandler(int irq, std::unique_lock<std::mutex>& lock) {
    master.Deliver(irq);
    const InterruptVector vector = vectors[kMasterVectorBase + irq];
    handler_running = true;
    t_handling = this;
    t_holding = this;
    pass_lock = &lock;
    vector.handler(vector.context);
    // Still running as far as the others see: nothing interleaves with the
    // telling, which is the end of the pass.
    Tell(lock);
    pass_lock = nullptr;
    t_holding = nullptr;
    t_handling = nullptr;
    handler_running = false;
    Event();
    // Only a thread blocked until the handler ended has cause to wake: an
    // interrupt deliverable now is taken by the thread that ran this one,
    // which looks again before it goes on.
    if (quiet_waiters > 0) changed.notify_all();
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

  // After a register access from the main code: whoever waits for quiet
  // learns of it, the devices are told, and what is deliverable now runs.
  void AfterAccess(std::unique_lock<std::mutex>& lock) {
    if (quiet_waiters > 0 && Quiet()) changed.notify_all();
    Tell(lock);
    TakePendingInterrupts(lock);
  }

  // The interrupt thread takes what arrives while the main code is not at a
  // boundary (waiting in a delay, say).
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      // A halted board takes its interrupts itself.
      thread_waits = true;
      interrupt_wanted.wait(lock,
                            [this] { return stopping || (!halted.load() && Deliverable() >= 0); });
      thread_waits = false;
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

  // The UARTs' registers first: a handler's pass reads and writes little else.
  // Both are compiled into In and Out, so an access inside a pass costs no
  // call beyond the one into the machine.
  [[gnu::always_inline]] uint8_t Read(uint16_t port) {
    if (const int index = UartIndex(port); index >= 0) {
      if (!devices[index]) return 0xFF;
      UartEffects effects;
      const uint8_t value =
          uarts[index].Read(static_cast<uint8_t>(port - kComPorts[index].base), effects);
      MarkChanged(static_cast<size_t>(index));
      if (effects.receive_room_freed) Gather(index, effects);
      return value;
    }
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
        return 0xFF;
    }
  }

  [[gnu::always_inline]] void Write(uint16_t port, uint8_t value) {
    if (port_watch) port_watch->Wrote(port, value);
    if (const int index = UartIndex(port); index >= 0) {
      if (!devices[index]) return;
      UartEffects effects;
      uarts[index].Write(static_cast<uint8_t>(port - kComPorts[index].base), value, effects);
      MarkChanged(static_cast<size_t>(index));
      if (effects.transmit && !effects.modem_control && !effects.line) {
        telling[index].bytes.push_back(*effects.transmit);
        telling_due = true;
      } else if (effects.transmit || effects.modem_control || effects.line) {
        Gather(index, effects);
      }
      return;
    }
    switch (port) {
      case kMasterCommand:
        master.Command(value);
        return;
      case kMasterMask:
        master.mask = value;
        return;
      case kSlaveCommand:
        slave.Command(value);
        return;
      case kSlaveMask:
        slave.mask = value;
        return;
      default:
        return;
    }
  }

  void Gather(int index, const UartEffects& effects) {
    telling[index].Add(effects);
    telling_due = true;
  }

  // Inside a pass: a long one tells the devices on the way.
  void TellIfMuch() {
    if (telling[0].bytes.size() >= kTellEvery || telling[1].bytes.size() >= kTellEvery)
      Tell(*pass_lock);
  }

  void Receive(int index, uint8_t byte) {
    Hold hold(*this);
    if (!devices[index]) return;
    uarts[index].Receive(byte);
    MarkChanged(static_cast<size_t>(index));
    Event();
    Changed(false);
  }

  // A batch of bytes from the device under one lock.
  size_t ReceiveMany(int index, const uint8_t* bytes, size_t count) {
    Hold hold(*this);
    if (!devices[index]) return 0;
    const size_t taken = std::min(count, uarts[index].ReceiveRoom());
    for (size_t i = 0; i < taken; ++i)
      uarts[index].Receive(bytes[i]);
    if (taken > 0) {
      MarkChanged(static_cast<size_t>(index));
      Event();
      Changed(false);
    }
    return taken;
  }

  size_t Room(int index) {
    Hold hold(*this);
    return devices[index] ? uarts[index].ReceiveRoom() : 0;
  }

  void Status(int index, ModemStatus status) {
    Hold hold(*this);
    if (!devices[index]) return;
    uarts[index].SetModemStatus(status);
    MarkChanged(static_cast<size_t>(index));
    Event();
    Changed(false);
  }
};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}

Machine::~Machine() {
  Stop();
}

// A port access is one instruction: interrupts are taken before it and after
// it. Inside a handler's pass the lock is held already and no interrupt is
// taken (handlers are never nested).
uint8_t Machine::In(uint16_t port) {
  Impl& m = *impl_;
  if (m.Holding()) return m.Read(port);
  std::unique_lock lock(m.mutex);
  m.TakePendingInterrupts(lock);
  const uint8_t value = m.Read(port);
  m.AfterAccess(lock);
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  Impl& m = *impl_;
  if (m.Holding()) {
    m.Write(port, value);
    m.TellIfMuch();
    return;
  }
  std::unique_lock lock(m.mutex);
  m.TakePendingInterrupts(lock);
  m.Write(port, value);
  m.AfterAccess(lock);
}

InterruptVector Machine::GetVector(uint8_t number) {
  Impl::Hold hold(*impl_);
  return impl_->vectors[number];
}

void Machine::SetVector(uint8_t number, InterruptVector vector) {
  Impl::Hold hold(*impl_);
  impl_->vectors[number] = vector;
  impl_->Changed(false);
}

void Machine::DisableInterrupts() {
  if (impl_->InHandler()) return;
  std::unique_lock lock(impl_->mutex);
  impl_->TakePendingInterrupts(lock);
  impl_->interrupts_enabled = false;
}

void Machine::EnableInterrupts() {
  if (impl_->InHandler()) return;
  std::unique_lock lock(impl_->mutex);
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
  Impl& m = *impl_;
  const auto index = static_cast<size_t>(com - 1);
  // From inside a handler's pass the pass's own lock is the one to wait with.
  std::unique_lock<std::mutex> own(m.mutex, std::defer_lock);
  std::unique_lock<std::mutex>& lock = m.Holding() ? *m.pass_lock : own;
  if (!m.Holding()) lock.lock();
  LineDevice* old = m.devices[index];
  m.devices[index] = nullptr;
  m.MarkChanged(index);
  ++m.device_waiters;
  m.changed.wait(lock, [&] { return m.device_calls[index] == 0; });
  --m.device_waiters;
  m.uarts[index] = Uart8250();
  m.telling[index].Clear();
  m.devices[index] = device;
  m.MarkChanged(index);
  m.Changed(false);
  m.Unlocked(lock, [&] {
    if (old) old->Attach(nullptr);
    if (device) device->Attach(&m.ports[index]);
  });
}

ChildLine* Machine::LineForChild(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return nullptr;
  Impl::Hold hold(*impl_);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr ? device->LineForChild() : nullptr;
}

bool Machine::LineEightBitClean(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return false;
  Impl::Hold hold(*impl_);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr && device->EightBitClean();
}

bool Machine::LineEightBitCharacters(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return false;
  Impl::Hold hold(*impl_);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr && device->EightBitCharacters();
}

std::string Machine::LineCallerAddress(int com) {
  if (com < 1 || com > static_cast<int>(kComPorts.size())) return {};
  Impl::Hold hold(*impl_);
  LineDevice* device = impl_->devices[static_cast<size_t>(com - 1)];
  return device != nullptr ? device->CallerAddress() : std::string();
}

void Machine::Settle() {
  Impl& m = *impl_;
  // A handler waiting for quiet would wait for its own end.
  if (m.InHandler()) return;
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
      bool idle = true;
      m.Unlocked(lock, [&] { idle = device->Idle(); });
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
  // A handler does not halt: nothing could end the halt but its own end.
  if (m.InHandler()) return false;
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

void Machine::WatchPortWrites(PortWriteWatch* watch) {
  Impl::Hold hold(*impl_);
  impl_->port_watch = watch;
}

void Machine::Stop() {
  Impl& m = *impl_;
  {
    Impl::Hold hold(m);
    m.stopping = true;
  }
  m.Event();
  m.interrupt_wanted.notify_all();
  m.changed.notify_all();
  // A handler that stops the machine cannot wait for the thread that may be
  // running it, nor for one that waits for its lock: the destructor does.
  if (m.InHandler()) return;
  if (m.thread.joinable()) m.thread.join();
}

}  // namespace platform
