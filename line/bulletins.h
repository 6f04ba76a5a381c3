// The bulletin menu, offered by the main menu.
#pragma once

struct Board;

// Shows the BULLET screen and each bulletin asked for (BULL1.TXT to BULL7.TXT
// in BULLDRV) until the caller answers Enter, "?" or a number outside 1 to 7.
// Does nothing without a carrier; the main menu writes the activity line.
void ShowBulletins(Board& board);
