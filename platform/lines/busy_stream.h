// The busy line for a call handed over on a stream (the one-call mode) when
// the board cannot take it: the line is written, the stream's sending side
// is closed, and what the caller still sends is read and dropped until the
// caller hangs up or a short while has passed, so that closing never resets
// the connection before the caller has read the line.
#pragma once

namespace platform {

void TurnAwayStreamCaller(int in_fd, int out_fd);

}  // namespace platform
