// The FileList: FILES.BBS held in memory from the file menu's entry to its
// end. Lookups never touch the disk; the disk copy is written once, when the
// list is saved. While the list is held, the serial driver stores received
// XON and XOFF bytes as data, since a transfer's bytes pass through.
#pragma once

#include <string_view>

#include "core/file_state.h"

struct Board;

// Reads FILES.BBS (an absent file is an empty list) and switches the serial
// driver's XON/XOFF handling off.
void LoadFileList(Board& board);
// Writes FILES.BBS through a temporary file flushed to disk and renamed over
// it, lets the list go (it is no longer held) and switches XON/XOFF handling
// on again.
void SaveFileList(Board& board);

int FileCount(Board& board);
// The entry at a position, 1..count.
FileEntry& FileAt(Board& board, int position);
// The first position whose name is exactly this one (case counts); 0 for none.
int FindFileEntry(Board& board, std::string_view name);
// Appends an entry (access count 0); false when the list already holds 200.
bool AppendFileEntry(Board& board, std::string_view name, int section);
// One more access of the entry (a download, a typing); the count stops at the
// largest value its 16 bits hold.
void CountAccess(FileEntry& entry);
