#include "core/display_screens.h"

#include "core/board.h"

// Stand-ins until the display screens land.
void ShowScreen(Board&, std::string_view, char, bool) {}
void ShowTextFile(Board&, std::string_view, bool, char) {}
