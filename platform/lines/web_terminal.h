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

}  // namespace platform
