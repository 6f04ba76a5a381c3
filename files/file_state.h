// The file base's program-wide state.
#pragma once

#include <string>

struct FileBaseState {
  bool FileListHeld = false;
  std::string CurrentProtocolName;  // the protocol of the last transfer, named in its log line  //
                                    // the file list is loaded and must be saved when left
};
