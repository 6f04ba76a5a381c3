// The activity log BOARDREC.BBS and the caller's comment to the sysop.
#pragma once

#include <string_view>

struct Board;

// Kinds: 1 upload, 2 log-on/log-off, 3 download, 5 viewed, 6 restricted area,
// 8 entered messages, 10 page, 11 comment, 13 looked for, 19 checked, 20 a
// wrong password and 21 a refused log-on (the item: where the caller is).
void WriteLog(Board& board, int kind, std::string_view item);
void TakeComment(Board& board);
