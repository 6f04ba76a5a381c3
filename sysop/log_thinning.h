// Thinning the activity log: the lines of one kind taken out of BOARDREC.BBS.
#pragma once

struct Board;

// kind: the first character of the lines to drop ("_" activity, "*" log-on
// and log-off, "." comment).
void TrimActivityLog(Board& board, char kind);
