// The sysop's maintenance menu, for level-9 callers and the console's
// maintenance log-on.
#pragma once

struct Board;

void SysopMenu(Board& board);
