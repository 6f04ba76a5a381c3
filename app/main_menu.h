// The main menu: log-on on the first pass, then commands until the carrier is gone.
#pragma once

struct Board;

void MainMenu(Board& board);
