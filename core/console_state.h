// The sysop console's own state: the paged and break-in flags of the call and
// the save area of the pop-up boxes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct BoxSaveArea {
  // Row n (1-25) holds the saved character and attribute pairs of that row.
  std::array<std::vector<uint8_t>, 26> rows{};
};

struct SysopConsoleState {
  bool Paged = false;
  bool BreakIn = false;
  BoxSaveArea box;
  // An outside program has the caller's line: the console's boxes float over
  // its screen, and what needs the line waits for its end: the key kept
  // (throw-off, break-in or exit; 0 none) and the caller's word of added time.
  bool ProgramRunning = false;
  uint8_t KeyAfterProgram = 0;
  bool TellAddedTime = false;
};
