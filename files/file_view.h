// Typing a listed text file to the caller, and viewing an archive's contents
// through the sysop's VIEWARC.BAT.
#pragma once

struct Board;

// Asks for a name; a listed file that is on disk and not secured is shown,
// paged or continuous, counted as one access and logged as viewed.
void TypeFile(Board& board);
// Asks for a name; for a listed archive that is on disk and not secured the
// sysop's VIEWARC.BAT runs as "VIEWARC.BAT LOCAL|REMOTE PATH" (PATH the
// archive's host path), on the caller's line or at the console, and the
// board waits for it; the line is set up again afterwards.
void ViewArchive(Board& board);
