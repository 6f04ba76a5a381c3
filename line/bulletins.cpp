// Bulletins: plain text files the sysop writes, BULL1.TXT to BULL7.TXT in the
// BULLDRV directory, listed by the BULLET screen and shown a page at a time.
#include "line/bulletins.h"

#include <string>

#include "core/board.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"

namespace {

constexpr int16_t kLastBulletin = 7;

}  // namespace

void ShowBulletins(Board& board) {
  if (!CarrierPresent(board)) return;
  for (;;) {
    board.screens.NoFinalPause = false;
    SendBlankLines(board, 1);
    ShowScreen(board, "BULLET", 'Y', false);
    SendBlankLines(board, 1);
    CallerColour(board, 'G');
    const int16_t n =
        AskNumber(board, " Select Option or Press (ENTER) To Exit: ", kLastBulletin, 1);
    if (n < 1 || n > kLastBulletin) return;
    // The whole path: a DOS path was cut to 25 characters, which here would
    // hide every bulletin of a BULLDRV longer than 16.
    const std::string path = board.config.BULLDRV + "BULL" + std::to_string(n) + ".TXT";
    ClearScreen(board, board.console.StatusWindow);
    CallerColour(board, 'Y');
    ShowTextFile(board, path, false, 'G');
  }
}
