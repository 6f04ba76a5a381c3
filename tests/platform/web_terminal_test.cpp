/*
 * Checks the two translations between the board's CP437 bytes and the browser terminal's UTF-8,
 * and the search for a file transfer's first header in the board's output. Most tests run tables
 * of input and expected output, with a fresh object for each case where the class keeps state.
 * Others feed one object several blocks in turn, because a sequence or header may be cut anywhere
 * and its beginning has to be remembered between calls.
 */
#include "platform/lines/web_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::BoardToBrowser;
using platform::BrowserKeysToBoard;

// One table row for both directions. In the keys test the fields swap roles: board holds what the
// browser sent, and browser holds the bytes the board should get.
struct MapCase {
  const char* name;
  std::string board;
  std::string browser;
};

// Uses a new mapper each time, so a sequence that one case leaves unfinished cannot swallow the
// start of the next.
std::string Mapped(const std::string& board) {
  BoardToBrowser mapper;
  std::string out;
  mapper.Map(board, out);
  return out;
}

TEST(BoardToBrowser, ShowsTheBoardsBytesAsAPcTerminalDoes) {
  // The NUL case gives its length, 4, because a string built from the bare literal would end at
  // the NUL and never test the bytes after it.
  const std::vector<MapCase> cases = {
      {"the welcome screen's box corner and line in bright blue",
       "\x1b[0;1;34;40m\xC9\xCD\xCD\xBB\r\n", "\x1b[0;1;34;40m╔══╗\r\n"},
      {"ASCII is left as it is", "Name? ", "Name? "},
      {"low bytes and DEL are the PC's glyphs", "\x01\x02\x03\x7f\x1f", "☺☻♥⌂▼"},
      {"high bytes are CP437, never C1 controls", "\x9b\xb3\xdb\xe1\xff", "¢│█ß\u00a0"},
      {"BEL BS TAB LF CR stay controls", "a\x07\x08\t\n\r", "a\x07\x08\t\n\r"},
      {"FF clears the screen and homes the cursor", "x\x0cy", "x\x1b[2J\x1b[Hy"},
      {"NUL, the fill byte, is dropped", std::string("\r\0ok", 4), "\rok"},
      {"ESC [ 2 J homes the cursor as the driver does", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"erase to the end of screen and line", "\x1b[J\x1b[1J\x1b[K\x1b[2K",
       "\x1b[0J\x1b[1J\x1b[0K\x1b[2K"},
      {"an erase the driver does not know is dropped", "a\x1b[3Jb", "ab"},
      {"cursor moves, position and save and restore pass",
       "\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[5;10H"
       "\x1b[1;1f\x1b[s\x1b[u",
       "\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[5;10H\x1b[1;1f\x1b[s\x1b[u"},
      {"a rendition keeps the numbers the driver knows", "\x1b[4;31;92;5m", "\x1b[31;5m"},
      {"a rendition of nothing the driver knows is dropped", "A\x1b[4mB", "AB"},
      {"an empty rendition is a reset", "\x1b[m", "\x1b[0m"},
      {"mouse reports and other modes never reach the browser", "\x1b[?1000h\x1b[?1ha", "a"},
      {"device queries are dropped, so the browser never answers", "\x1b[6n\x1b[c\x1b[>c", ""},
      {"a key redefinition with its quoted string is dropped", "\x1b[0;59;\"dir\";13p!", "!"},
      {"a two-byte escape is dropped and its text shows, as on the PC", "\x1b]0;title\x07",
       "0;title\x07"},
      {"a high byte breaks a sequence off and shows", "\x1b[1\xc9", "╔"},
      {"an ESC breaks a sequence off and starts the next", "\x1b[1\x1b[32mG", "\x1b[32mG"},
  };
  for (const MapCase& c : cases)
    EXPECT_EQ(Mapped(c.board), c.browser) << c.name;
}

TEST(BoardToBrowser, ASequenceSplitAcrossBlocksIsCarriedOver) {
  // One mapper and one output string serve all four calls, as Map appends. The cuts fall inside
  // the colour number 33 and straight after an ESC, so both parameter digits and a lone ESC must
  // survive until the next block.
  BoardToBrowser mapper;
  std::string out;
  mapper.Map("\xba\x1b[0;1", out);
  mapper.Map(";3", out);
  mapper.Map("3mY\x1b", out);
  mapper.Map("[2J", out);
  EXPECT_EQ(out, "║\x1b[0;1;33mY\x1b[2J\x1b[H");
}

TEST(BoardToBrowser, EveryByteOutsideASequenceGivesValidUtf8OrAControl) {
  // The page's WebSocket carries text frames: whatever the board sends must
  // be UTF-8 the browser accepts.
  for (int b = 0; b < 256; ++b) {
    // An ESC opens a sequence instead of standing for a character, so it is outside what this test
    // covers.
    if (b == 0x1b) continue;
    const std::string out = Mapped(std::string(1, static_cast<char>(b)));
    size_t i = 0;
    while (i < out.size()) {
      const auto lead = static_cast<uint8_t>(out[i]);
      // The lead byte gives the character's length, and 0 marks a byte that cannot begin one here.
      // For 0xC9 the output is ╔, E2 95 94: E2 & F0 is E0, so n is 3 and i moves from 0 to 3.
      const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
      // Must stop the test, not just record a failure: with n at 0, i would never advance and the
      // loop would not end.
      ASSERT_NE(n, 0u) << "byte " << b;
      // Checked before the continuation bytes are read, so a character cut short fails here
      // instead of being read past its end.
      ASSERT_LE(i + n, out.size()) << "byte " << b;
      for (size_t k = 1; k < n; ++k)
        ASSERT_EQ(static_cast<uint8_t>(out[i + k]) & 0xC0, 0x80) << "byte " << b;
      i += n;
    }
  }
}

TEST(BrowserKeysToBoard, SendsWhatAPcTerminalSends) {
  // Each input is a whole message. A lone ESC therefore comes out in the same call, unlike in the
  // other direction, where it is held for the next block.
  const std::vector<MapCase> cases = {
      {"Enter is CR", "\r", "\r"},
      {"Backspace (DEL from the browser) is 8", "\x7f", "\x08"},
      {"Ctrl-H is 8 too", "\x08", "\x08"},
      {"letters and digits", "Jo 42", "Jo 42"},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "\x1b[A\x1b[B\x1b[C\x1b[D"},
      {"arrows in application cursor mode", "\x1bOA\x1bOD", "\x1b[A\x1b[D"},
      {"arrows with Ctrl or Shift held", "\x1b[1;5A\x1b[1;2C", "\x1b[A\x1b[C"},
      {"Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", "\x1b[H\x1b[K\x1b[H\x1b[K"},
      {"Insert and Delete", "\x1b[2~\x1b[3~", "\x1b[@\x7f"},
      {"Page Up and Page Down", "\x1b[5~\x1b[6~", "\x1b[V\x1b[U"},
      {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "\x1bOP\x1bOQ\x1bOR\x1bOS"},
      {"F1 with a modifier", "\x1b[1;2P", "\x1bOP"},
      {"F5 to F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
      {"F5 with a modifier", "\x1b[15;5~", "\x1b[15~"},
      {"the Esc key alone", "\x1b", "\x1b"},
      {"Alt and a key", "\x1bx", "\x1bx"},
      {"characters the code page has become its bytes", "é│ü½", "\x82\xb3\x81\xab"},
      {"characters it lacks are left out", "a€😀b", "ab"},
      {"broken UTF-8 is left out", "a\xff\xc3z", "az"},
      {"a sequence the table does not know goes as it came", "\x1b[200~x", "\x1b[200~x"},
      {"a paste of lines keeps its CRs", "one\rtwo\r", "one\rtwo\r"},
  };
  for (const MapCase& c : cases)
    EXPECT_EQ(BrowserKeysToBoard(c.board), c.browser) << c.name;
}

}  // namespace

namespace zmodem_start {

using platform::ZmodemStart;

// The literal is broken after \x18 because a hex escape takes in all the hex digits that follow,
// and B and 0 are hex digits.
const std::string kZrqinit =
    "**\x18"
    "B00000000000000\r\x8a\x11";

// The text field assumes the stars and the ZDLE arrive in one block; the test adds any stars that
// an earlier block has already let out.
struct StartCase {
  const char* name;
  std::string bytes;
  std::string text;  // what goes to the terminal
  std::string raw;   // empty: no transfer started
};

// The whole of a case's bytes, given in two blocks split at every place:
// the same text and transfer bytes wherever the split falls.
TEST(ZmodemStart, FindsTheFirstHeaderWhereverTheBlocksSplit) {
  // A case without a transfer must not end in two stars and a ZDLE, with or without a B: those
  // bytes stay held until another block comes, and the text would look short.
  const std::vector<StartCase> cases = {
      {"a download: sz's rz line, then its header and data", "Ready\r\nrz\r" + kZrqinit + "DATA",
       "Ready\r\nrz\r", kZrqinit + "DATA"},
      {"an upload: rz's header alone",
       "**\x18"
       "B0100000023be50\r\x8a\x11",
       "",
       "**\x18"
       "B0100000023be50\r\x8a\x11"},
      {"plain text with stars", "** Menu **\r\nPassword: ***", "** Menu **\r\nPassword: ***", ""},
      {"ZDLE after one star is text",
       "*\x18"
       "B0",
       "*\x18"
       "B0",
       ""},
      {"ZDLE and B after stars, then no 0",
       "**\x18"
       "B1x",
       "**\x18"
       "B1x",
       ""},
      {"ZDLE after stars, then text", "**\x18x", "**\x18x", ""},
      {"text ending in the stars", "Done **", "Done **", ""},
  };
  for (const StartCase& c : cases) {
    // Both ends are included, so an empty first block and an empty second block are tried too.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      ZmodemStart start;
      std::string text;
      std::string raw;
      bool started = start.Split(std::string_view(c.bytes).substr(0, split), text, raw);
      // Once it started, the rest is the transfer's, as the listener takes it.
      if (started)
        raw += c.bytes.substr(split);
      else
        started = start.Split(std::string_view(c.bytes).substr(split), text, raw);
      std::string expected_text = c.text;
      // Stars that came before the block holding the ZDLE went out as text.
      if (!c.raw.empty() && split < c.bytes.size()) {
        // The first ZDLE must be the header's own, with two stars before it, or zdle - 2 points at
        // the wrong place or wraps round.
        const size_t zdle = c.bytes.find('\x18');
        // In the download case the stars are at 10 and 11 and the ZDLE at 12. A split at 11 adds
        // one star to the text, at 12 both, and at 13 none, since the ZDLE is then in the first
        // block. The raw bytes hold both stars in each case.
        if (split <= zdle && split > zdle - 2)
          expected_text += c.bytes.substr(zdle - 2, split - (zdle - 2));
      }
      EXPECT_EQ(started, !c.raw.empty()) << c.name << ", split at " << split;
      EXPECT_EQ(text, expected_text) << c.name << ", split at " << split;
      EXPECT_EQ(raw, c.raw) << c.name << ", split at " << split;
    }
  }
}

// Stars are held back only together with a ZDLE in their block. A following B still fits a header,
// so nothing more goes out; the 9 rules it out, and the held bytes are released in their order
// ahead of the new text.
TEST(ZmodemStart, AHeldZdleThatStartsNothingGoesOutWithTheNextBlock) {
  ZmodemStart start;
  std::string text;
  std::string raw;
  EXPECT_FALSE(start.Split("ok **\x18", text, raw));
  EXPECT_EQ(text, "ok ");
  EXPECT_FALSE(start.Split("B", text, raw));
  EXPECT_EQ(text, "ok ");
  EXPECT_FALSE(start.Split("9 ok", text, raw));
  EXPECT_EQ(text,
            "ok **\x18"
            "B9 ok");
  EXPECT_EQ(raw, "");
}

}  // namespace zmodem_start
