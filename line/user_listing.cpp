#include "line/user_listing.h"

#include "core/board.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "line/activity_log.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kEnter;

// Shows the listing; false when the caller stopped it with N.
bool ShowListing(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  if (!platform::FileExists(board.Path(board.config.USERDRV + "USERIDS.BBS"))) {
    SendLine(board, "User File Not Found");
    return false;
  }
  const bool sysop = CallerIsSysop(board.call);
  // A level-9 caller gets two lines for every user.
  const int page_size = sysop ? 10 : 20;
  int active = 0;
  int on_page = 0;
  UserRecord record;
  // The colour goes out once the file is known to hold another record, so
  // nothing follows the last one but the total.
  for (uint16_t n = 1; CarrierPresent(board) && ReadUserRecord(board, n, record); ++n) {
    CallerColour(board, 'C');
    if (record.Active != 0) {
      // The number shown is the one the record holds, as the file has it.
      SendText(board, "USER: " + RightAlign(std::to_string(record.UserNumber), 4) + "     ");
      if (sysop) SendText(board, "ACCESS: " + std::to_string(record.AccessLevel));
      SendLine(board, "    NAME: " + record.Name + "    ");
      ++active;
      if (sysop) {
        CallerColour(board, 'W');
        SendText(board, " TEL: " + record.Telephone);
        SendLine(board, " LOC: " + record.Street + "  " + record.CityStateZip);
      }
      ++on_page;
    }
    if (on_page < page_size) continue;
    on_page = 0;
    SendBlankLines(board, 1);
    char key = 0;
    do {
      key = AskKey(board, "Continue (Y/N)? ");
    } while (key != kEnter && key != 'Y' && key != 'N' && CarrierPresent(board));
    if (key == 'N') return true;
    ClearScreen(board, board.console.StatusWindow);
  }
  SendBlankLines(board, 1);
  SendLine(board, "There are currently " + std::to_string(active) + " active users.");
  SendBlankLines(board, 1);
  AskKey(board, "Press Enter To Continue ");
  return true;
}

}  // namespace

void ListUsers(Board& board) {
  if (CarrierPresent(board) && !ShowListing(board)) return;
  WriteLog(board, 19, "USER LISTING");
}
