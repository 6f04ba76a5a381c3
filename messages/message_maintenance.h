// Changing the standing of stored messages: deleted marks, whole threads,
// retagging, and the sysop's pack with its optional renumbering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Board;

void MarkDeleted(Board& board, int position);
void MarkUndeleted(Board& board, int position);
// Every message whose subject equals the tag.
void DeleteThread(Board& board, std::string_view tag);
void UndeleteThread(Board& board, std::string_view tag);
void RetagThread(Board& board, std::string_view old_subject, std::string_view new_subject);
// Called by the sysop's menu after its own confirmation.
void PackMessages(Board& board);
// A text renamed by the renumbering.
struct Renumbered {
  uint16_t from;
  uint16_t to;
};
// Gives positions 1..count the numbers 1..count, renaming the text files and
// listing every change in TEMP.FIL; the renames made. A full disk ends it
// where it is: the messages before renumbered, the rest as they were.
std::vector<Renumbered> RenumberMessages(Board& board);
// Reads TEMP.FIL back and retags the replies of every renumbered message.
void RetagFromList(Board& board);
