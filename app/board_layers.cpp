/*
 * Points three board hooks at the sysop console's and file list's own functions.
 */
#include "app/board_layers.h"

#include "core/board.h"
#include "files/file_list.h"
#include "line/sysop_console.h"

void ConnectBoardLayers(Board& board) {
  board.hooks.PollSysopKeys = PollSysopKeys;
  board.hooks.ShowStatusWindow = ShowStatusWindow;
  board.hooks.SaveFileList = SaveFileList;
}
