// A program started with a standard stream closed (a service manager's or
// a script's doing) would give that number to the first file it opens, and
// whatever it then wrote to standard output or error would land in that file
// or socket. Each closed one is opened on /dev/null first.
#pragma once

namespace platform {

void OpenClosedStandardStreams();

}  // namespace platform
