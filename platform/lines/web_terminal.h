// The browser's terminal (xterm.js on the web listener's page) made to behave
// as a PC terminal. Both directions are mapped here, on the board's side,
// where code page 437 and the DOS ANSI driver already live (cp437.h,
// ansi_driver.h); the page itself only moves text.
//
// Board to browser (BoardToBrowser): the board's bytes are read as the
// console's driver reads them. Text bytes become their Unicode characters in
// UTF-8, the control bytes 0x01-0x1F and 0x7F included, which the PC shows
// as glyphs; BEL, BS, TAB, LF and CR stay controls; FF clears the screen and
// homes the cursor as a PC terminal does on Ctrl-L; NUL, the fill byte, is
// dropped. Of the control sequences only those the driver acts on reach the
// browser, as the driver means them: ESC [ 2 J also homes the cursor, and a
// graphic rendition keeps only the numbers the driver knows. Everything else
// the driver would drop is dropped, so the board's bytes can never switch on
// the browser terminal's own modes (mouse reports, application keys) or ask
// it to answer.
//
// Browser to board (BrowserKeysToBoard): one message is what xterm.js gave
// for one key or one paste. Characters become their CP437 bytes (one the code
// page lacks is left out); Enter is CR; Backspace (DEL from xterm.js) is 8;
// and the keys xterm.js sends as sequences go out as a PC's ANSI terminal
// sends them, whatever modifier was held and whatever cursor-key mode:
//
//   arrows      ESC [ A  B  C  D        Home  ESC [ H     End   ESC [ K
//   Insert      ESC [ @                 Delete 127        PgUp  ESC [ V
//   PgDn        ESC [ U                 F1-F4 ESC O P .. S
//   F5-F12      ESC [ 15 ~  17 ~  18 ~  19 ~  20 ~  21 ~  23 ~  24 ~
//
// Any other sequence goes to the board as xterm.js sent it.
//
// A ZMODEM transfer (ZmodemStart) is the browser's to run: from the first
// header of a ZMODEM program on the line on, the line's bytes go to the page
// as they are, not through BoardToBrowser.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/ansi_driver.h"

namespace platform {

class BoardToBrowser {
 public:
  // Appends the browser's form of the board's bytes; a sequence split across
  // calls is carried over.
  void Map(std::string_view board_bytes, std::string& out);

 private:
  void Text(uint8_t c, std::string& out);
  void Sequence(std::string& out);

  AnsiDriverReader reader_;
  std::string glyphs_;  // text bytes waiting to be turned into UTF-8
};

std::string BrowserKeysToBoard(std::string_view keys);

// Finds where a ZMODEM transfer starts in the board's bytes: at the first
// header every ZMODEM program sends, "**", ZDLE, "B0" (a hex header asking
// for or offering a transfer). A ZDLE after "**" at the end of the bytes,
// or a ZDLE and "B", waits for the next call to tell whether it starts one,
// with the stars before it in the same bytes.
class ZmodemStart {
 public:
  // Appends the bytes before the transfer's start to text. True when it
  // started: raw then holds the header ("**" included, even when the stars
  // came in an earlier call and went to text) and everything after it.
  bool Split(std::string_view bytes, std::string& text, std::string& raw);

 private:
  std::string held_;         // ZDLE, or ZDLE and "B", after "**" (and those stars)
  char before_[2] = {0, 0};  // the last two bytes that went to text
};

}  // namespace platform
