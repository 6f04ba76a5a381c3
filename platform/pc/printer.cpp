#include "platform/pc/printer.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The echo holds what callers wrote: a printer file the board creates is its
// owner's alone; a device or file that exists keeps its own mode.
constexpr mode_t kOwnerOnly = 0600;

}  // namespace

Printer::~Printer() {
  Close();
}

void Printer::Open(const std::string& path) {
  Close();
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return;
  file_ = ::fdopen(fd, "a");
  if (!file_) ::close(fd);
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
