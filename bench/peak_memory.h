// The rise of a benchmark's resident memory over a run, from the kernel's
// counters in /proc/self: the peak is reset before the run, so the figure is
// what the run itself took at its highest.
#pragma once

#include <fstream>
#include <string>

inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// The peak resident set starts again from the present one.
inline void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Records the peak's rise over the run (the largest of the iterations).
struct PeakGrowth {
  long before_kb = 0;
  long most_kb = 0;
  void Start() {
    ResetPeak();
    before_kb = StatusKb("VmRSS:");
  }
  void Stop() {
    const long growth = StatusKb("VmHWM:") - before_kb;
    if (growth > most_kb) most_kb = growth;
  }
};
