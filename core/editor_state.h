// State kept across the terminal layer's calls: the line editor's carried
// word, the rest of an Enter still to come and the screen display's
// final-pause switch.
#pragma once

#include <string>

struct LineEditorState {
  std::string CarriedWord;  // at most 30 characters
  bool WrapPending = false;
  // The caller's last byte read as a key was a CR: an LF or NUL next is the
  // rest of that Enter. Cleared at every call's start.
  bool AfterCarriageReturn = false;
};

struct ScreenState {
  bool NoFinalPause = false;
};
