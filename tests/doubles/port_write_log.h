// The port writes a machine makes, in order, for tests that check what the
// serial driver wrote to the UART and the interrupt controller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

struct PortWrite {
  uint16_t port = 0;
  uint8_t value = 0;
  bool operator==(const PortWrite&) const = default;
};

inline void PrintTo(const PortWrite& w, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "%03X:%02X", w.port, w.value);
  *os << text;
}

class PortWriteLog final : public PortWriteWatch {
 public:
  explicit PortWriteLog(Machine& machine) : machine_(machine) {}
  ~PortWriteLog() { machine_.WatchPortWrites(nullptr); }
  PortWriteLog(const PortWriteLog&) = delete;
  PortWriteLog& operator=(const PortWriteLog&) = delete;

  // Records every port write from now on, what came before forgotten.
  void Start() {
    Take();
    machine_.WatchPortWrites(this);
  }
  // What was written since the last Take.
  std::vector<PortWrite> Take() {
    std::lock_guard lock(mutex_);
    std::vector<PortWrite> out;
    out.swap(writes_);
    return out;
  }
  void Wrote(uint16_t port, uint8_t value) override {
    std::lock_guard lock(mutex_);
    writes_.push_back({port, value});
  }

 private:
  Machine& machine_;
  std::mutex mutex_;
  std::vector<PortWrite> writes_;
};

}  // namespace platform
