// Doors and the DOS shell: outside programs that get the caller's line (or
// the sysop's console) and give it back (line/outside_programs.h).
#pragma once

struct Board;

// DOOR.SYS in MAINDRV: the caller and the line for a door, six CR LF lines.
// False when the disk is full: no DOOR.SYS is left (the console says so).
bool WriteDoorSys(Board& board);
// DOOR.SYS, then DOOR.BAT with LOCAL or REMOTE; the line is set up again
// afterwards. The access test (DOOR_OK) is the main menu's. A DOOR.SYS the
// disk has no room for starts no door: the caller is told.
void RunDoor(Board& board);
// The DOS shell: an interactive interpreter at the console in a local call,
// MAINDRV's RCTTY.BAT on the line for a remote caller, who must be at the
// sysop's level (9) to get it.
void RunDosShell(Board& board);
