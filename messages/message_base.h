// The message base: index storage, the message menu and the mailbox check.
#pragma once

struct Board;

void LoadMessageIndex(Board& board);
void SaveMessageIndex(Board& board);
void MessageMenu(Board& board);
void CheckMailbox(Board& board);
