// Goodbye: the caller confirms, may leave the sysop a comment (no activity
// line is written for it: the call's log-off line follows), and the line is
// hung up a second after the closing blank line, once the caller has read it.
#include "line/goodbye.h"

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "line/activity_log.h"

void Goodbye(Board& board) {
  if (!CarrierPresent(board)) return;
  ShowScreen(board, "GOODBYE", 'Y', false);
  CallerColour(board, 'W');
  if (AskKey(board, "Disconnect, are you sure (Y/N)? ") != 'Y') return;
  CallerColour(board, 'Y');
  if (AskKey(board, "Leave any comments (Y/N)? ") == 'Y') TakeComment(board);
  CallerColour(board, 'C');
  SendBlankLines(board, 1);
  Pause(board, 1000);
  HangUp(board);
}
