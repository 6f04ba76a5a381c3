// Typing a listed text file to the caller, and viewing an archive's contents
// through the sysop's VIEWARC.BAT.
#pragma once

struct Board;

// Asks for a name; a listed file that is on disk and not secured is shown,
// paged or continuous, counted as one access and logged as viewed.
void TypeFile(Board& board);
