// The listing of registered users, offered by the main menu, the sysop menu
// and message entry.
#pragma once

struct Board;

// Writes its own activity-log line (kind 19, "USER LISTING").
void ListUsers(Board& board);
