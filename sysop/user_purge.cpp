// Purge and restore pass USERIDS.BBS through ChangeUserRecords record by
// record, in the order of the file, and the records they change reach the
// disk in one step at the end (core/user_records.h): an interrupted purge or
// restore leaves every record as it was, a finished one every change made. A
// record they do not change is written back as stored.
//
// A user's messages are found by the record's position, which is the user
// number every message was stored with. The number stored inside the record
// is the same for every record the board writes; the position cannot be 0 or
// damaged, so a broken record never takes the messages addressed to all
// callers (addressee 0) with it.
#include "sysop/user_purge.h"

#include <cstdint>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/user_records.h"
#include "messages/message_base.h"
#include "messages/message_maintenance.h"

namespace {

constexpr uint8_t kSysopLevel = 9;

// Every message the user at this position sent or received.
void DeleteMessagesOf(Board& board, uint32_t position) {
  if (position > 0xFFFF) return;  // no message can name a user past 65,535
  for (int p = 1; p <= board.messages.index.count; ++p) {
    const MessageRecord& m = MessageAt(board, p);
    if (static_cast<uint16_t>(m.Sender) == position ||
        static_cast<uint16_t>(m.Addressee) == position) {
      MarkDeleted(board, p);
    }
  }
}

// Inactivates every active user below the sysop level whom the test picks,
// in the order of the file.
template <typename Picks>
void InactivateWhere(Board& board, Picks picked) {
  ChangeUserRecords(board, [&](uint32_t position, UserRecord& record) {
    if (record.Active == 0 || record.AccessLevel >= kSysopLevel || !picked(record)) return false;
    SendLine(board, record.Name + " - Inactivated");
    record.Active = 0;
    DeleteMessagesOf(board, position);
    return true;
  });
}

int Today(Board& board) {
  UpdateCallClock(board, 0);
  return DayNumber(board.date.Month, board.date.Day, board.date.Year);
}

}  // namespace

void PurgeByLevel(Board& board) {
  ClearLocalScreen(board);
  if (AskKey(board, "Delete By Access Level (Y/N)? ") != 'Y') return;
  // Enter gives 0 and "?" gives -1: no level is below either.
  const int16_t minimum = AskNumber(board, "Minimum Access To Remain: ", 8, 0);
  if (minimum > 0) Pause(board, 500);
  SendLine(board, " ");
  CallerColour(board, 'Y');
  InactivateWhere(board, [minimum](const UserRecord& r) { return r.AccessLevel < minimum; });
  CallerColour(board, 'G');
  SendBlankLines(board, 1);
  SendLine(board, "Done!");
  Pause(board, 2000);
}

void PurgeUsers(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'G');
  PurgeByLevel(board);
  ClearLocalScreen(board);
  const bool by_days = AskKey(board, "Delete By # Of Days Since Last On (Y/N)? ") == 'Y';
  if (by_days) {
    const int16_t days = AskNumber(board, "# Of Days Since Last Call: ", 1000, 0);
    const int cutoff = Today(board) - days;
    ClearScreen(board, board.console.StatusWindow);
    CallerColour(board, 'C');
    SendLine(board, " ");
    CallerColour(board, 'Y');
    if (days > 0) {
      // Only the lower 16 bits of the stored day are the day number.
      InactivateWhere(board, [cutoff](const UserRecord& r) {
        return static_cast<int>(r.LastCallDay & 0xFFFF) < cutoff;
      });
    }
    CallerColour(board, 'G');
    SendBlankLines(board, 1);
  }
  SendLine(board, "Done!");
  Pause(board, by_days ? 2000 : 1500);
}

void RestoreUsers(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  SendLine(board, "Inactive Users Will Be Restored");
  // USERIDS.BBS is created empty when it is missing.
  ChangeUserRecords(board, [&](uint32_t, UserRecord& record) {
    if (record.Active != 0 || record.AccessLevel == 0) return false;
    record.Active = 1;
    SendLine(board, record.Name + " - Activated");
    return true;
  });
  SendLine(board, "Done!");
  Pause(board, 2000);
}
