#include "platform/process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    // The lowest free number: this one, since those below are open.
    const int null_device = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_device >= 0 && null_device != fd) ::close(null_device);
  }
}

}  // namespace platform
