/*
 * Checks the console at two levels: the translations of characters, keys and colours are called
 * directly with tables of cases, and the whole console runs as a probe program inside a tmux pane.
 * The probe is a process of its own, so those tests meet it through tmux, which types keys and
 * captures what the pane shows, and through files in a temporary directory. They wait for "ready"
 * in the key log before typing, and for "end" or the shell's closing files before judging the
 * result. Without tmux the pane tests are skipped.
 */
#include "platform/console/console_terminal.h"

// Has to stand before curses.h, which reads it to decide whether to declare the wide-character
// functions.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/pc/clock.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

using platform::BiosKey;
using platform::CursesStyle;

TEST(Cp437, LowBytesBoxDrawingAndHighBytes) {
  // Bytes below 0x20 are pictures here, not control codes: 0x03 is a heart and 0x1A an arrow. Byte
  // 0 shows as a space.
  const struct {
    uint8_t byte;
    char32_t code_point;
  } cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x0F, 0x263C},
      {0x1A, 0x2192}, {0x1F, 0x25BC}, {' ', 0x0020},  {'A', 0x0041},  {'~', 0x007E},
      {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB3, 0x2502},
      {0xB8, 0x2555}, {0xBA, 0x2551}, {0xBB, 0x2557}, {0xC4, 0x2500}, {0xC9, 0x2554},
      {0xCD, 0x2550}, {0xD4, 0x2558}, {0xD5, 0x2552}, {0xDB, 0x2588}, {0xE1, 0x00DF},
      {0xE3, 0x03C0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(platform::Cp437ToUnicode(c.byte)),
              static_cast<uint32_t>(c.code_point))
        << "byte " << int{c.byte};
}

TEST(Cp437, EveryHighByteHasItsOwnGlyphAndComesBack) {
  // Starts at 0x7F because lower bytes may share a glyph: 0x00 and 0x20 both give U+0020, so not
  // every one of them could come back. From here up, a successful round trip for each byte also
  // proves that no two have the same glyph.
  for (int byte = 0x7F; byte <= 0xFF; ++byte) {
    const char32_t cp = platform::Cp437ToUnicode(static_cast<uint8_t>(byte));
    // The floor of 0xA0 keeps out U+0080 to U+009F, which are control characters and not glyphs.
    EXPECT_GE(static_cast<uint32_t>(cp), 0xA0u) << byte;
    EXPECT_EQ(platform::UnicodeToCp437(cp), static_cast<uint8_t>(byte)) << byte;
  }
  EXPECT_EQ(platform::UnicodeToCp437(U'x'), uint8_t{'x'});
  EXPECT_EQ(platform::UnicodeToCp437(0x4E2D), std::nullopt);
}

TEST(Cp437, Utf8Text) {
  // The space after \xBB also ends that escape; an 'a' directly behind it would be read as another
  // hex digit.
  EXPECT_EQ(platform::Cp437ToUtf8("\xC9\xCD\xBB a\x01\xE1"), "\u2554\u2550\u2557 a\u263A\u00DF");
}

TEST(ConsoleKeys, FunctionAltAndPlainKeys) {
  // The flag is needed because curses key codes and characters overlap as numbers: KEY_ENTER is
  // 343, which is also a letter's code point. In the result the character comes first, then the
  // scan code. F1 to F10 run from 0x3B, so F4 is 0x3B + 3 = 0x3E; a key without a counterpart
  // gives no value.
  const struct {
    const char* name;
    bool function_key;
    uint32_t code;
    std::optional<BiosKey> key;
  } cases[] = {
      {"F1", true, static_cast<uint32_t>(KEY_F(1)), BiosKey{0, 0x3B}},
      {"F4", true, static_cast<uint32_t>(KEY_F(4)), BiosKey{0, 0x3E}},
      {"F7", true, static_cast<uint32_t>(KEY_F(7)), BiosKey{0, 0x41}},
      {"F10", true, static_cast<uint32_t>(KEY_F(10)), BiosKey{0, 0x44}},
      {"F11 is not a PC key here", true, static_cast<uint32_t>(KEY_F(11)), std::nullopt},
      {"keypad Enter", true, KEY_ENTER, BiosKey{13, 0x1C}},
      {"Backspace key", true, KEY_BACKSPACE, BiosKey{8, 0x0E}},
      {"arrow", true, KEY_UP, std::nullopt},
      {"CR", false, 13, BiosKey{13, 0x1C}},
      {"LF", false, 10, BiosKey{13, 0x1C}},
      {"DEL byte", false, 127, BiosKey{8, 0x0E}},
      {"Ctrl-H", false, 8, BiosKey{8, 0x0E}},
      {"Ctrl-Q", false, 17, BiosKey{17, 0}},
      {"letter", false, 'a', BiosKey{'a', 0}},
      {"digit", false, '7', BiosKey{'7', 0}},
      {"space", false, ' ', BiosKey{' ', 0}},
      {"e acute is CP437 0x82", false, 0xE9, BiosKey{0x82, 0}},
      {"not in the code page", false, 0x4E2D, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::TranslateKey(c.function_key, c.code), c.key) << c.name;
}

TEST(ConsoleKeys, AltLettersGiveThePcScanCodes) {
  // Keyboard order, not alphabetical, because scan codes follow the rows: Q to P are 0x10 to 0x19,
  // A to L 0x1E to 0x26, Z to M 0x2C to 0x32. D is the thirteenth letter and takes the thirteenth
  // code, 0x20.
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const uint8_t codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (size_t i = 0; i < letters.size(); ++i) {
    const BiosKey expected{0, codes[i]};
    EXPECT_EQ(platform::TranslateAltKey(static_cast<uint32_t>(letters[i])), expected) << letters[i];
    // Shift makes no difference to an Alt key: the small letter gives the same scan code.
    EXPECT_EQ(platform::TranslateAltKey(static_cast<uint32_t>(letters[i] - 'A' + 'a')), expected)
        << letters[i];
  }
  EXPECT_EQ(platform::TranslateAltKey('1'), std::nullopt);
  EXPECT_EQ(platform::TranslateAltKey('['), std::nullopt);
}

TEST(ConsoleColours, PcAttributesAsCursesColours) {
  // The low four bits are the foreground, the next three the background, and 0x80 sets the style's
  // last flag. PC and curses number red and blue the other way round: 0x4B is bright cyan on PC
  // colour 4, which is COLOR_RED, 1. With sixteen colours brightness adds 8 to the foreground,
  // with eight it sets bold.
  const struct {
    uint8_t attribute;
    bool sixteen;
    CursesStyle style;
    int pair;
  } cases[] = {
      {0x07, true, {COLOR_WHITE, COLOR_BLACK, false, false}, 0},
      {0x0F, false, {COLOR_WHITE, COLOR_BLACK, true, false}, 0},
      {0x09, true, {COLOR_BLUE + 8, COLOR_BLACK, false, false}, 12 * 8},
      {0x09, false, {COLOR_BLUE, COLOR_BLACK, true, false}, 1 + 4 * 8},
      {0x0E, true, {COLOR_YELLOW + 8, COLOR_BLACK, false, false}, 11 * 8},
      {0x06, true, {COLOR_YELLOW, COLOR_BLACK, false, false}, 1 + 3 * 8},
      {0x04, true, {COLOR_RED, COLOR_BLACK, false, false}, 1 + 1 * 8},
      {0x02, false, {COLOR_GREEN, COLOR_BLACK, false, false}, 1 + 2 * 8},
      {0x00, true, {COLOR_BLACK, COLOR_BLACK, false, false}, 1},
      {0x1F, true, {COLOR_WHITE + 8, COLOR_BLUE, false, false}, 15 * 8 + 4},
      {0x4B, false, {COLOR_CYAN, COLOR_RED, true, false}, 1 + 6 * 8 + 1},
      {0x70, true, {COLOR_BLACK, COLOR_WHITE, false, false}, 1 + 7},
      {0x77, false, {COLOR_WHITE, COLOR_WHITE, false, false}, 7 * 8 + 7},
      {0xCE, true, {COLOR_YELLOW + 8, COLOR_RED, false, true}, 11 * 8 + 1},
  };
  for (const auto& c : cases) {
    const CursesStyle style = platform::StyleOfAttribute(c.attribute, c.sixteen);
    EXPECT_EQ(style, c.style) << std::hex << int{c.attribute} << " sixteen " << c.sixteen;
    // The number is foreground * 8 + background, except that white on black (56) takes pair 0 and
    // those below 56 move up one to make room. Cyan on red is 6 * 8 + 1 = 49 and becomes 50; white
    // on white stays 63.
    EXPECT_EQ(platform::ColourPairOf(style), c.pair) << std::hex << int{c.attribute};
  }
}

// An 8-colour terminal (xterm, screen, linux, ansi) has 64 pairs, pair 0
// among them: every foreground and background the PC has must fit, each
// with a pair of its own; a 16-colour terminal needs 128.
TEST(ConsoleColours, EveryAttributeHasAPairOfItsOwnWithinTheTerminalsPairs) {
  for (const bool sixteen : {false, true}) {
    std::map<int, std::pair<int, int>> colours_of_pair;
    for (int attribute = 0; attribute < 256; ++attribute) {
      const CursesStyle style =
          platform::StyleOfAttribute(static_cast<uint8_t>(attribute), sixteen);
      const int pair = platform::ColourPairOf(style);
      ASSERT_GE(pair, 0) << attribute;
      ASSERT_LT(pair, platform::ColourPairsNeeded(sixteen)) << attribute << " sixteen " << sixteen;
      const std::pair<int, int> colours{style.foreground, style.background};
      // emplace leaves an existing entry alone and returns it, so the next line compares with the
      // first colours seen under this pair. Attributes that differ just in bold or in the last
      // flag share a pair rightly.
      const auto [at, added] = colours_of_pair.emplace(pair, colours);
      EXPECT_EQ(at->second, colours) << "pair " << pair << " shared, attribute " << attribute;
    }
    // As many pairs used as are needed: 8 foregrounds by 8 backgrounds make 64, 16 by 8 make 128,
    // with no number left out.
    EXPECT_EQ(colours_of_pair.size(), static_cast<size_t>(platform::ColourPairsNeeded(sixteen)));
  }
  EXPECT_EQ(platform::ColourPairsNeeded(false), 64);
  EXPECT_EQ(platform::ColourPairsNeeded(true), 128);
}

// The shell around the probe records the terminal's modes before and after
// it, and its exit status.
std::string ProbeCommand(const TempDir& dir) {
  // The semicolons let the status and the modes be recorded when the probe fails too. "after" is
  // written last, so once it has a line, "rc" is complete. The sleep keeps the pane open for its
  // final screen to be looked at.
  return "cd " + TmuxPane::Quote(dir.path()) + " && stty -g > before && " + CONSOLE_PROBE +
         " keys.log; echo $? > rc; stty -g > after; exec sleep 600";
}

TEST(ConsoleTerminal, KeysAndScreenInARealTerminalAndTheTerminalComesBack) {
  // The skip leaves the test at once, so nothing below runs without tmux.
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxPane pane(ProbeCommand(dir));
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");

  const std::vector<std::string> rows = pane.Capture();
  ASSERT_GE(rows.size(), 24u);
  EXPECT_EQ(rows[0], "PROBE READY \u263A\u263B\u2665 \u2554\u2550\u2557");
  std::string double_line;
  for (int i = 0; i < 78; ++i)
    double_line += "\u2550";
  EXPECT_EQ(rows[22], double_line);
  EXPECT_EQ(rows[23], " NAME: SYSOP  LEV: 9");
  // Bright cyan on black, bright blue, bright white: the PC's 0x0B, 0x09, 0x0F.
  const std::vector<std::string> coloured = pane.Capture(true);
  ASSERT_GE(coloured.size(), 24u);
  // Two colour escapes of five characters each and the P make the eleven. The rows further down
  // name the foreground alone, since the black background is still in force there.
  EXPECT_EQ(coloured[0].substr(0, 11), "\x1b[96m\x1b[40mP");
  EXPECT_EQ(coloured[22], "\x1b[94m" + double_line + "\x1b[37m");
  EXPECT_EQ(coloured[23], "\x1b[97m NAME: SYSOP  LEV: 9\x1b[37m");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  pane.SendKeys("F1 F5 F10 M-t M-d M-x M-c M-T Enter BSpace a Z 7 C-q");
  // A bell on the screen rings the terminal's bell.
  EXPECT_EQ(pane.Format("#{window_bell_flag}"), "0");
  pane.SendKeys("b");
  EXPECT_TRUE(pane.WaitForFormat("#{window_bell_flag}", "1"));
  pane.SendKeys("q");
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "end")) << dir.Read("keys.log");
  // The first line is cut off because it holds the process number, which differs from run to run.
  // Keys with character 0 are logged as "0:" and the scan code, others as their character in hex.
  // Alt-t and Alt-T both appear as 0:14, and Ctrl-Q arrives as 11 instead of being swallowed by
  // the terminal's flow control.
  EXPECT_EQ(
      dir.Read("keys.log").substr(dir.Read("keys.log").find('\n') + 1),
      "0:3B\n0:3F\n0:44\n0:14\n0:20\n0:2D\n0:2E\n0:14\n0D\n08\n61\n5A\n37\n11\n62\n71\nend\n");

  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "0\n");
  // `stty -g` prints all the modes in one line, so equal text means the terminal's settings are as
  // they were found.
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  // Back on the ordinary screen, with the cursor visible and the keypad out of application mode.
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
  for (const std::string& row : pane.Capture())
    EXPECT_EQ(row.find("\u2550"), std::string::npos);
}

// Terminals of 8 colours and 64 colour pairs show the PC's colours too:
// bright ones through bold, every foreground on every background.
TEST(ConsoleTerminal, EightColourTerminalsShowThePcColours) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> terms = {"xterm", "screen", "linux", "ansi"};
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<TmuxPane>> panes;
  // All four probes are started before any is waited for, so their start-up times overlap.
  for (const std::string& term : terms) {
    dirs.push_back(std::make_unique<TempDir>());
    panes.push_back(std::make_unique<TmuxPane>("cd " + TmuxPane::Quote(dirs.back()->path()) +
                                               " && TERM=" + term + " " + CONSOLE_PROBE +
                                               " keys.log; exec sleep 600"));
  }
  for (size_t t = 0; t < terms.size(); ++t) {
    SCOPED_TRACE(terms[t]);
    ASSERT_TRUE(panes[t]->ok());
    ASSERT_TRUE(WaitForFileText(dirs[t]->File("keys.log"), "ready")) << dirs[t]->Read("keys.log");
    // "ready" in the log does not say that tmux has drawn the screen yet, so the bottom row is
    // waited for before the cells are read.
    ASSERT_TRUE(panes[t]->WaitFor([](const std::vector<std::string>& rows) {
      return rows.size() > 23 && rows[23] == " NAME: SYSOP  LEV: 9";
    }));
    const std::vector<std::vector<PaneCell>> cells = panes[t]->CaptureCells();
    ASSERT_GE(cells.size(), 24u);
    // These size checks guard the fixed positions used in the table below; a short capture ends
    // the test here instead of being indexed past its end.
    ASSERT_GE(cells[0].size(), 1u);
    ASSERT_GE(cells[20].size(), 6u);
    ASSERT_GE(cells[22].size(), 78u);
    ASSERT_GE(cells[23].size(), 2u);
    // glyph, PC foreground, PC background
    const struct {
      // A reference into the captured cells, which therefore have to outlive the table.
      const PaneCell& cell;
      const char* glyph;
      int colour;
      int background;
    } expected[] = {
        {cells[0][0], "P", 0x0B, 0},  {cells[20][0], "Y", 0x0E, 1},
        {cells[20][1], "r", 0x07, 4}, {cells[20][2], "k", 0x00, 7},
        {cells[20][3], "n", 0x07, 0}, {cells[20][4], "g", 0x08, 0},
        {cells[20][5], "M", 0x0D, 5}, {cells[22][77], "\u2550", 0x09, 0},
        {cells[23][1], "N", 0x0F, 0},
    };
    for (const auto& e : expected) {
      EXPECT_EQ(e.cell.glyph, e.glyph);
      EXPECT_EQ(e.cell.colour, e.colour) << e.glyph;
      EXPECT_EQ(e.cell.background, e.background) << e.glyph;
    }
    panes[t]->SendKeys("q");
    EXPECT_TRUE(WaitForFileText(dirs[t]->File("keys.log"), "end"));
  }
}

// A paste longer than the BIOS keyboard buffer's 15 keys, made while the
// board is busy: the keys beyond the buffer wait in the terminal and every
// one arrives, in order.
TEST(ConsoleTerminal, APasteLongerThanTheKeyboardBufferArrivesWhole) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxPane pane(ProbeCommand(dir));
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  pane.SendKeys("w");
  // The paste must fall into the busy time, so it is sent once "w" (77) has been logged.
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "77\n"));
  // Ten digits, 26 letters and four digits more: 40 keys, well over twice what the buffer holds.
  const std::string paste = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  // -l makes tmux send the text as it stands rather than look for key names in it.
  pane.SendKeys("-l " + TmuxPane::Quote(paste));
  std::string logged;
  for (char c : paste) {
    char line[8];
    // '0' becomes "30" and 'Z' becomes "5A", one to a line. The expected text is then a single
    // unbroken run, so a lost, doubled or exchanged key makes the wait fail.
    std::snprintf(line, sizeof line, "%02X\n", static_cast<unsigned char>(c));
    logged += line;
  }
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "77\n" + logged)) << dir.Read("keys.log");
  pane.SendKeys("q");
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "end"));
  EXPECT_EQ(dir.Read("keys.log").substr(dir.Read("keys.log").find('\n') + 1),
            "77\n" + logged + "71\nend\n");
}

// A board that looked at the keyboard for every byte of a screen and then
// goes on at the pace of a slow loop, without waiting on its clock: the
// sysop's next key is still taken.
TEST(ConsoleTerminal, AKeyIsTakenWhenTheBoardSlowsDownAfterAFastScreen) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxPane pane(ProbeCommand(dir));
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  pane.SendKeys("r");
  // "k" is held back until the log says "slow": sent earlier, it could be taken during the fast
  // screen, and the slow loop would go untested.
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "72\nslow\n")) << dir.Read("keys.log");
  pane.SendKeys("k");
  pane.SendKeys("q");
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "end"));
  // "taken" stands ahead of 6B: the key was noticed in the slow loop first and logged as a key
  // afterwards.
  EXPECT_EQ(dir.Read("keys.log").substr(dir.Read("keys.log").find('\n') + 1),
            "72\nslow\ntaken\n6B\n71\nend\n");
}

TEST(ConsoleTerminal, WithoutATerminalTheProgramRunsHeadless) {
  TempDir dir;
  const std::string run =
      std::string("cd ") + TmuxPane::Quote(dir.path()) + " && " + CONSOLE_PROBE + " keys.log";
  // system() returns a wait status, so the exit code has to be unpacked; 3 is the probe's answer
  // when it finds no usable terminal.
  EXPECT_EQ(WEXITSTATUS(std::system((run + " < /dev/null > /dev/null").c_str())), 3);
  EXPECT_EQ(dir.Read("keys.log"), "headless\n");
  // The skip comes this late because the first half needs no tmux and is checked on every machine.
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  // A terminal type that cannot address the cursor.
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && TERM=dumb " + CONSOLE_PROBE +
                " dumb.log; echo $? > rc; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "3\n");
  EXPECT_EQ(dir.Read("dumb.log"), "headless\n");
  // The probe gave up without leaving the pane on the alternate screen, with a hidden cursor or
  // with the keypad switched.
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

// In the one-call mode standard input and output carry the caller: the
// console is then the controlling terminal, unless that is the caller's line.
TEST(ConsoleTerminal, TheOneCallModeUsesTheControllingTerminal) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // Two runs in one pane. The first has the pane as its standard input, so the controlling
  // terminal is the caller's own line and the probe must run headless. The second has both streams
  // sent elsewhere, which leaves the terminal free for the console.
  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + CONSOLE_PROBE +
                " --tty same.log; echo $? > rc; " + CONSOLE_PROBE +
                " --tty keys.log < /dev/null > caller.out; echo $? >> rc; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  EXPECT_EQ(dir.Read("same.log"), "headless\n");
  // The shell writes this line before it starts the second probe, so it is there once that one is
  // ready; the second status is appended to it later.
  EXPECT_EQ(dir.Read("rc"), "3\n");
  EXPECT_EQ(pane.Capture()[0], "PROBE READY \u263A\u263B\u2665 \u2554\u2550\u2557");
  pane.SendKeys("F7 q");
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "3\n0\n")) << dir.Read("rc");
  EXPECT_EQ(dir.Read("keys.log").substr(dir.Read("keys.log").find('\n') + 1), "0:41\n71\nend\n");
  // Nothing of the screen or its escapes may reach standard output, which belongs to the caller in
  // this mode.
  EXPECT_EQ(dir.Read("caller.out"), "");
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

TEST(ConsoleTerminal, TheFileErrorStopRestoresTheTerminalBeforeItsReport) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxPane pane(ProbeCommand(dir));
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  pane.SendKeys("f");
  // The status and the modes are recorded after the probe has ended, so from here on the pane
  // shows what it left behind.
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "2\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
  // The report is on the terminal's own screen, not lost with the board's.
  EXPECT_EQ(pane.Capture()[0].rfind("orbinex: file error: could not write PROBE.DAT", 0), 0u)
      << pane.Capture()[0];
}

TEST(ConsoleTerminal, AShortTerminalShowsTheBottomOfTheScreen) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // One row fewer than the board's 25, so everything sits one row higher than in a full pane: the
  // double line moves from index 22 to 21 and the name row from 23 to 22.
  TmuxPane pane(ProbeCommand(dir), 24);
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  std::string double_line;
  for (int i = 0; i < 78; ++i)
    double_line += "\u2550";
  ASSERT_TRUE(pane.WaitFor([&](const std::vector<std::string>& rows) {
    return rows.size() == 24 && rows[21] == double_line;
  }));
  const std::vector<std::string> rows = pane.Capture();
  EXPECT_EQ(rows[0], "");  // the screen's second row; its first is left out
  EXPECT_EQ(rows[22], " NAME: SYSOP  LEV: 9");
  pane.SendKeys("q");
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  EXPECT_EQ(dir.Read("rc"), "0\n");
}

TEST(ConsoleTerminal, SigtermRestoresTheTerminal) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxPane pane(ProbeCommand(dir));
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(WaitForFileText(dir.File("keys.log"), "ready")) << dir.Read("keys.log");
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");
  // The log's first line is "ready " and the process number; those six characters are skipped, and
  // atoi stops at the line's end.
  const int pid = std::atoi(dir.Read("keys.log").substr(6).c_str());
  // atoi gives 0 for text that is no number, and kill with 0 would send the signal to the test's
  // own process group.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitForFileText(dir.File("after"), "\n"));
  // The shell reports a process ended by a signal as 128 plus its number, and SIGTERM is 15.
  EXPECT_EQ(dir.Read("rc"), "143\n");
  EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag} #{keypad_flag}"), "0 1 0");
}

}  // namespace
