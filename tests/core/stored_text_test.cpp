// A caller's stored text on its way to other callers: colour and cursor
// sequences pass, strings and queries a terminal would act on or answer do
// not.
#include "core/stored_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/board_harness.h"

namespace {

TEST(SafeStoredLine, KeepsTheSequencesOfAnsiArt) {
  const char* kept[] = {
      "\x1b[0;1;33;40mHello\x1b[0m world",
      "\x1b[2J\x1b[10;20H*\x1b[5C\x1b[2A\x1b[K\x1b[1J",
      "\x1b[s\x1b[u\x1b"
      "7\x1b"
      "8\x1b"
      "D\x1b"
      "M",
      "\x1b[?7h\x1b[=7h\x1b[?25l\x1b[?33h\x1b[=1l",
      "\xDB\xB2\xB1\xB0 \x9B\x9D (code page characters)",
      "tab\there, bell\a too",
  };
  for (const char* line : kept)
    EXPECT_EQ(Visible(SafeStoredLine(line)), Visible(line));
}

TEST(SafeStoredLine, DropsStringsQueriesAndWhatTerminalsWouldAnswer) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\x1b]0;window title\ab", "ab"},          // OSC ended by BEL
      {"a\x1b]52;c;aGVsbG8=\x1b\\b", "ab"},       // OSC 52 clipboard, ended by ST
      {"ok\x1b]2;to the end of the line", "ok"},  // never ended
      {"\x1bP$qm\x1b\\x", "x"},                   // DECRQSS
      {"\x1bP+q544e\x1b\\x", "x"},                // XTGETTCAP
      {"1\x1b_apc\x1b\\2\x1b^pm\x1b\\3\x1bXsos\x1b\\4", "1234"},
      {"\x1b[6n\x1b[5n\x1b[?6n|", "|"},       // status reports
      {"\x1b[c\x1b[0c\x1b[>c\x1b[=c|", "|"},  // attribute reports
      {"\x1b[21t\x1b[14t\x1b[8;1;1t|", "|"},  // window reports and changes
      {"\x1b[x\x1b[>q\x1b[?2026$p\x1b[1;1;1;1;1;1*y|", "|"},
      {"\x05|\x0e|\x0f|", "|||"},  // ENQ, SO, SI
      {"\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b[12l\x1b[20h\x1b[4h|", "|"},
      {"\x1b[>4;2m\x1b[>1u\x1b[?u|", "|"},  // keyboard settings
      {"\x1b"
       "c\x1bZ\x1b(0\x1b)B\x1b=\x1b>|",
       "|"},                                        // reset, identify, charsets, keypad
      {"key\x1b[0;59;\"dir\";13p", "keyir\";13p"},  // a key redefinition loses its ESC
      {"cut\x1b[1;3", "cut"},                       // broken off at the line's end
      {"end\x1b", "end"},
      {"\x1b\x1b[1mB", "\x1b[1mB"},  // a second ESC starts again
  };
  for (const auto& c : cases)
    EXPECT_EQ(Visible(SafeStoredLine(c.in)), Visible(c.out)) << Visible(c.in);
}

}  // namespace
