// The file menu of the main menu's F, and the sysop's file menu.
#pragma once

struct Board;

// Loads the FileList, runs the caller's menu (or, entered from the sysop
// menu with the sysop file-menu flag set, the sysop's file menu once) until
// Q or the carrier is gone, and saves the list.
void FileMenu(Board& board);
// The sysop's commands over the listings, until Enter.
void SysopFileMenu(Board& board);
