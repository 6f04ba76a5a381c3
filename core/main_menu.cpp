#include "core/main_menu.h"

#include "core/board.h"
#include "line/modem.h"

// Stand-in until the main menu lands: the call is hung up at once.
void MainMenu(Board& board) { HangUp(board); }
