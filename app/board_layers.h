// The top of the board joins the layers below it: what the terminal layer
// asks of the sysop console and the file base goes through the board's hooks
// (BoardHooks, core/board.h), set here. RunBoard does it at its start; a test
// that drives a subsystem on a board of its own does it when it wants the
// console's keys and status window.
#pragma once

struct Board;

void ConnectBoardLayers(Board& board);
