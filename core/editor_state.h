// State kept across the terminal layer's calls: the line editor's carried
// word and the screen display's final-pause switch.
#pragma once

#include <string>

struct LineEditorState {
  std::string CarriedWord;  // at most 30 characters
  bool WrapPending = false;
};

struct ScreenState {
  bool NoFinalPause = false;
};
