// The file base's program-wide state.
#pragma once

struct FileBaseState {
  bool FileListHeld = false;  // the file list is loaded and must be saved when left
};
