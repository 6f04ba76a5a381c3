// The log-off dialogue, offered by the main menu and the file menu.
#pragma once

struct Board;

// Shows GOODBYE, asks whether to disconnect and whether to leave a comment,
// and hangs up once the caller is sure; a caller who is not stays on line.
// Does nothing without a carrier.
void Goodbye(Board& board);
