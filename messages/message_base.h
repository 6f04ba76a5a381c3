// The message base: the index held in memory for the whole run and written
// back to MESSAGES.BBS, the text file names and reply tags, and the section
// and ownership rules that decide what the caller on line may see and change.
#pragma once

#include <cstdint>
#include <string>

#include "core/message_state.h"

struct Board;

void LoadMessageIndex(Board& board);
// Rewrites MESSAGES.BBS with positions 1 to count and clears the dirty flag.
void SaveMessageIndex(Board& board);
// Rewrites MESSAGES.BBS with the positions not marked deleted; the index in
// memory and its dirty flag stay as they are.
void SaveLiveMessages(Board& board);

// "O" + number + ".MSG"; callers put MESSDRV in front.
std::string MessageFileName(uint16_t number);
// The host path of a message's text file (MESSDRV + MessageFileName).
std::string MessageTextPath(Board& board, uint16_t number);
// "MSG " + number.
std::string ReplyTag(uint16_t number);

// The record at a position (1..count, or count + 1 for the work record).
MessageRecord& MessageAt(Board& board, int position);

bool MayManage(Board& board, int position);
bool InHiddenSection(Board& board, int position);
int HighestMessageSection(Board& board);
// The first position whose number is at least the given one; 0 for an empty
// index, count + 1 when no message is numbered that high.
int FirstPositionFrom(Board& board, uint16_t number);
void ShowMessageSections(Board& board);

void MessageMenu(Board& board);
void CheckMailbox(Board& board);
