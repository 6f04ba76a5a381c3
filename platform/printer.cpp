#include "platform/printer.h"

namespace platform {

Printer::~Printer() {
  Close();
}

void Printer::Open(const std::string& path) {
  Close();
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "abe");
}

void Printer::PrintLine(std::string_view text) {
  if (!file_) return;
  // A printer that fails while printing is given up: the echo is only a copy.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
      std::fputs("\r\n", file_) == EOF || std::fflush(file_) != 0)
    Close();
}

void Printer::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform
