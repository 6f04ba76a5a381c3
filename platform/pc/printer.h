// The printer channel (LPT1 on the PC): a device or file named in the
// configuration. One that cannot be opened drops the echo silently.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Opens the device or file for appending; an empty path or a failure leaves
  // the printer closed, so every line is dropped.
  void Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // One line, ended by CR LF.
  void PrintLine(std::string_view text);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace platform
