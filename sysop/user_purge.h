// The sysop's purge and restore of users in USERIDS.BBS. A purge inactivates
// users below the sysop level (by access level, then by days since their last
// call) and marks their messages deleted; a restore makes every inactive user
// with a level above 0 active again.
#pragma once

struct Board;

void PurgeUsers(Board& board);
void PurgeByLevel(Board& board);
void RestoreUsers(Board& board);
