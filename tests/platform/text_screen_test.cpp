#include "platform/console/text_screen.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Cell;
using platform::TextScreen;

// Columns and rows count from 1. The attribute is the text-mode byte: background in the high
// nibble with blink as its top bit, foreground in the low nibble with bold as its 0x08 bit.
struct AttributeAt {
  int column;
  int row;
  uint8_t attribute;
};

struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows;  // rows 1.. as text; rows after them must be empty
  int cursor_column;
  int cursor_row;
  std::vector<AttributeAt> attributes;
};

// A std::string, so that + joins it to literals, and kept apart from them because a hex escape
// takes in each hex digit that follows: "\x1b7c" would be one escape, not ESC, 7, c.
const std::string E = "\x1b";

// In the clamping case ESC[99A and ESC[99D leave the cursor at column 1, row 1 for the star.
// ESC[200C stops at column 80 for the exclamation mark, and writing there wraps at once to column
// 1 of row 2. ESC[99B then stops at row 25, ESC[A goes up to row 24, and # lands in column 1,
// which leaves the cursor at column 2, row 24.
std::vector<ScreenCase> Cases() {
  // Colour parameters number red as 1 and blue as 4, the attribute byte the other way round, so 31
  // gives 4 and 34 gives 1. Thus 1;36;44 is 0x10 for the blue background, 0x08 for bold and 3 for
  // cyan, together 0x1B. Reverse also applies to colours set after it: 7;31;42 would be 0x24 and
  // comes out as 0x42. Tabs stop at columns 9, 17 and 25, which puts the c of the tab case in
  // column 25.
  return {
      {"plain text and CR LF", "Hello\r\nWorld", {"Hello", "World"}, 6, 2, {}},
      {"cursor down keeps the column",
       "Hello\n" + E + "[2BWorld",
       {"Hello", "", "", "     World"},
       11,
       4,
       {}},
      {"cursor up right left",
       "abc" + E + "[B" + E + "[2Cx" + E + "[Ay" + E + "[3Dz",
       {"abc z y", "     x"},
       6,
       1,
       {}},
      {"moves clamp at the edges",
       E + "[99A" + E + "[99D*" + E + "[200C!" + E + "[99B" + E + "[A#",
       {"*" + std::string(78, ' ') + "!",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "#"},
       2,
       24,
       {}},
      {"position is row then column, 1-based",
       E + "[3;5HX" + E + "[2fY" + E + "[;7fZ",
       {"      Z", "Y", "    X"},
       8,
       1,
       {}},
      {"position defaults home and clamps",
       "ab" + E + "[Hc" + E + "[0;0fd" + E + "[30;99H",
       {"db"},
       80,
       25,
       {}},
      {"0 and missing counts move one", "abc" + E + "[0D" + E + "[Dx", {"axc"}, 3, 1, {}},
      {"2J clears and homes", "one\r\ntwo" + E + "[2Jz", {"z"}, 2, 1, {}},
      {"0J clears from the cursor on",
       "aaaa\r\nbbbb\r\ncc" + E + "[1;3H" + E + "[J",
       {"aa"},
       3,
       1,
       {}},
      {"1J clears up to the cursor",
       "aaaa\r\nbbbb" + E + "[2;2H" + E + "[1J",
       {"", "  bb"},
       2,
       2,
       {}},
      {"K clears to the end of the line", "abcdef" + E + "[1;3H" + E + "[K", {"ab"}, 3, 1, {}},
      {"1K and 2K",
       "abcdef\r\nghijk" + E + "[1;3H" + E + "[1K" + E + "[2;2H" + E + "[2K",
       {"   def"},
       2,
       2,
       {}},
      {"save and restore the cursor",
       "ab" + E + "[s" + E + "[10;10Hx" + E + "[uc",
       {"abc", "", "", "", "", "", "", "", "", "         x"},
       4,
       1,
       {}},
      {"tab goes to the next multiple of 8", "a\tb\t\tc", {"a       b               c"}, 26, 1, {}},
      {"backspace stops at column 1", "ab\b\b\bc", {"cb"}, 2, 1, {}},
      {"line wraps after column 80",
       std::string(80, 'x') + "y",
       {std::string(80, 'x'), "y"},
       2,
       2,
       {}},
      {"bell is counted, not shown", "a\ab", {"ab"}, 3, 1, {}},
      {"key redefinition is swallowed",
       E + "[0;68;\"dir\";13p" + E + "[65;\"Hello;m\"pA",
       {"A"},
       2,
       1,
       {}},
      {"unknown and mode sequences are swallowed",
       "a" + E + "[=7h" + E + "[?25l" + E + "[6n" + E + "[1;2;3zb" + E + "7c",
       {"abc"},
       4,
       1,
       {}},
      {"an open quote ends at the line's end", "a" + E + "[0;\"dir\r\nX", {"a", "X"}, 2, 2, {}},
      {"an overlong quote is broken off",
       E + "[\"" + std::string(255, 'q') + "zY",
       {"Y"},
       2,
       1,
       {}},
      {"a control byte breaks a sequence off", "a" + E + "[12\rb", {"b"}, 2, 1, {}},
      {"low bytes are shown as glyphs", std::string("\x01\x03\x1a", 3), {"\x01\x03\x1a"}, 4, 1, {}},
      {"colours: bold cyan on blue",
       E + "[0;1;36;44mA" + E + "[0mB",
       {"AB"},
       3,
       1,
       {{1, 1, 0x1B}, {2, 1, 0x07}}},
      {"colours: each SetColour letter",
       E + "[0;1;34;40mB" + E + "[0;1;31;40mR" + E + "[0;1;33;40mY" + E + "[0;1;37;40mW",
       {"BRYW"},
       5,
       1,
       {{1, 1, 0x09}, {2, 1, 0x0C}, {3, 1, 0x0E}, {4, 1, 0x0F}}},
      {"colours: blink, reverse, concealed",
       E + "[5;32mA" + E + "[0;7mB" + E + "[0;31;8mC",
       {"ABC"},
       4,
       1,
       {{1, 1, 0x82}, {2, 1, 0x70}, {3, 1, 0x00}}},
      {"colours: reverse then colours swaps them", E + "[7;31;42mA", {"A"}, 2, 1, {{1, 1, 0x42}}},
      {"m without parameters resets",
       E + "[1;31mA" + E + "[mB",
       {"AB"},
       3,
       1,
       {{1, 1, 0x0C}, {2, 1, 0x07}}},
      {"erase uses the current colour",
       E + "[44m" + E + "[2J",
       {},
       1,
       1,
       {{1, 1, 0x17}, {80, 25, 0x17}}},
  };
}

TEST(TextScreen, InterpretsTheConsoleDriverSequences) {
  for (const ScreenCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    // A control byte inside a sequence both ends it and takes effect: with a, ESC[12, CR, b the CR
    // goes back to column 1 and b overwrites a. The digits of the broken sequence are not shown.
    screen.PutText(c.input);
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      const std::string expected =
          row <= static_cast<int>(c.rows.size()) ? c.rows[static_cast<size_t>(row - 1)] : "";
      // RowText leaves off trailing blanks but keeps leading ones, so the expected rows need no
      // padding to 80 columns.
      EXPECT_EQ(screen.RowText(row), expected) << "row " << row;
    }
    EXPECT_EQ(screen.CursorColumn(), c.cursor_column);
    EXPECT_EQ(screen.CursorRow(), c.cursor_row);
    for (const AttributeAt& a : c.attributes)
      EXPECT_EQ(screen.ReadCell(a.column, a.row).attribute, a.attribute)
          << "cell " << a.column << "," << a.row;
  }
}

TEST(TextScreen, BellsAreCounted) {
  TextScreen screen;
  screen.PutText("\a\a" + E + "[1m\a");
  EXPECT_EQ(screen.Bells(), 3u);
}

TEST(TextScreen, LineFeedOnTheBottomRowScrollsInTheCurrentColour) {
  TextScreen screen;
  for (int i = 1; i <= 25; ++i)
    screen.PutText("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(screen.RowText(1), "line 2");
  EXPECT_EQ(screen.RowText(24), "line 25");
  EXPECT_EQ(screen.RowText(25), "");
  EXPECT_EQ(screen.Scrolls(), 1u);
  screen.PutText(E + "[41m\n");
  EXPECT_EQ(screen.RowText(1), "line 3");
  // The row that scrolls in takes the colour in force: a red background (4) and grey text (7) give
  // 0x47. The former bottom row, now row 24, keeps 0x07.
  EXPECT_EQ(screen.ReadCell(1, 25), (Cell{' ', 0x47}));
  EXPECT_EQ(screen.ReadCell(1, 24), (Cell{' ', 0x07}));
}

// The console redraws only the marked cells: a scroll marks the cells whose
// content changed, and only those.
TEST(TextScreen, AScrollMarksTheCellsItChanges) {
  TextScreen screen;
  screen.PutText("aaa\r\naaa\r\nabc" + E + "[25;1H");
  std::array<Cell, TextScreen::kColumns * TextScreen::kRows> cells{};
  TextScreen::DirtyMap dirty{};
  screen.TakeChanges(cells, dirty);
  const uint64_t before = screen.Generation();
  screen.PutText("\n");
  screen.TakeChanges(cells, dirty);
  EXPECT_EQ(screen.RowText(1), "aaa");
  EXPECT_EQ(screen.RowText(2), "abc");
  // A cell's index is (row - 1) * 80 + column - 1, so row 2 starts at 80 and row 3 at 160. Row 1
  // takes "aaa" over "aaa" and stays unmarked.
  std::vector<int> marked;
  for (size_t i = 0; i < dirty.size(); ++i)
    if (dirty[i]) marked.push_back(static_cast<int>(i));
  // Row 2 takes "abc" over "aaa"; row 3 takes blanks over "abc".
  EXPECT_EQ(marked, (std::vector<int>{81, 82, 160, 161, 162}));
  EXPECT_EQ(screen.Generation() - before, 5u);
}

using Cells = std::array<Cell, TextScreen::kColumns * TextScreen::kRows>;

std::vector<int> Marked(const TextScreen::DirtyMap& dirty) {
  std::vector<int> marked;
  for (size_t i = 0; i < dirty.size(); ++i)
    if (dirty[i]) marked.push_back(static_cast<int>(i));
  return marked;
}

// Whatever the screen held, a scroll marks exactly the cells whose content
// changed and raises the generation once for each: rows equal to the row
// below, rows that differ in a few cells and rows that differ throughout.
TEST(TextScreen, AScrollMarksExactlyTheCellsThatChange) {
  std::mt19937 random(1220);
  for (int round = 0; round < 50; ++round) {
    TextScreen screen;
    // Few characters and colours, and whole rows copied, so that many cells
    // and rows equal the ones below them.
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      // 0 copies the row above, 1 gives a blank row, 2 and 3 give random cells. Row 1 has no row
      // above it, so there 0 ends up in the random branch too.
      const uint32_t kind = random() % 4;
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        if (kind == 0 && row > 1) {
          const Cell above = screen.ReadCell(column, row - 1);
          screen.WriteCell(column, row, above.character, above.attribute);
        } else if (kind == 1) {
          screen.WriteCell(column, row, ' ', 0x07);
        } else {
          const uint32_t r = random();
          screen.WriteCell(column, row, static_cast<uint8_t>('a' + r % 3),
                           static_cast<uint8_t>(r % 8 == 0 ? 0x1F : 0x07));
        }
      }
    }
    // Moves only the cursor; an LF scrolls just from the bottom row.
    screen.PutText(E + "[25;1H");
    Cells before{};
    TextScreen::DirtyMap dirty{};
    screen.TakeChanges(before, dirty);
    const uint64_t generation = screen.Generation();
    screen.PutText("\n");
    Cells after{};
    screen.TakeChanges(after, dirty);
    std::vector<int> changed;
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i] != after[i]) changed.push_back(static_cast<int>(i));
    ASSERT_EQ(Marked(dirty), changed) << "round " << round;
    ASSERT_EQ(screen.Generation() - generation, changed.size()) << "round " << round;
    ASSERT_EQ(screen.Scrolls(), 1u);
  }
}

// Erases and runs of text over a screen of mixed content mark exactly the
// cells whose content changed and raise the generation once for each.
TEST(TextScreen, ErasesAndRunsMarkExactlyTheCellsThatChange) {
  // The first five erase around row 12, column 7. The seventh writes 79 letters from column 2,
  // which fills row 3 to column 80 and wraps, then 2 plain and 41 bright red letters in columns 1
  // to 43 of row 4. The last erases rows 20 to 25 in blue.
  const std::vector<std::string> actions = {
      E + "[12;7H" + E + "[K",
      E + "[12;7H" + E + "[1K",
      E + "[12;7H" + E + "[2K",
      E + "[12;7H" + E + "[J",
      E + "[12;7H" + E + "[1J",
      E + "[2J",
      E + "[3;2H" + std::string(79, 'b') + "ab" + E + "[1;31mbaab" + std::string(37, 'a'),
      E + "[44m" + E + "[20;1H" + E + "[J"};
  std::mt19937 random(1221);
  for (size_t a = 0; a < actions.size(); ++a) {
    for (int round = 0; round < 10; ++round) {
      TextScreen screen;
      for (int row = 1; row <= TextScreen::kRows; ++row) {
        // Some blank rows, but not the ones the actions start in.
        const bool blank = row != 3 && row != 12 && random() % 3 == 0;
        for (int column = 1; column <= TextScreen::kColumns; ++column) {
          // One number sets both parts of the cell. A multiple of 8 is also a multiple of 4, so
          // 0x4C goes only to spaces, giving coloured blanks that differ from the 0x07 blanks an
          // erase leaves.
          const uint32_t r = random();
          screen.WriteCell(column, row,
                           blank || r % 4 == 0 ? ' ' : static_cast<uint8_t>('a' + r % 2),
                           static_cast<uint8_t>(r % 8 == 0 ? 0x4C : 0x07));
        }
      }
      Cells before{};
      TextScreen::DirtyMap dirty{};
      screen.TakeChanges(before, dirty);
      const uint64_t generation = screen.Generation();
      screen.PutText(actions[a]);
      Cells after{};
      screen.TakeChanges(after, dirty);
      std::vector<int> changed;
      for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(static_cast<int>(i));
      // Without this, an action that touched nothing would pass the two comparisons below with
      // empty lists.
      ASSERT_FALSE(changed.empty()) << "action " << a;
      ASSERT_EQ(Marked(dirty), changed) << "action " << a << " round " << round;
      ASSERT_EQ(screen.Generation() - generation, changed.size())
          << "action " << a << " round " << round;
    }
  }
}

// Text written over the same text changes nothing the console must redraw.
TEST(TextScreen, ARunMarksOnlyTheCellsItChanges) {
  TextScreen screen;
  screen.PutText("Hello World");
  Cells cells{};
  TextScreen::DirtyMap dirty{};
  screen.TakeChanges(cells, dirty);
  const uint64_t before = screen.Generation();
  // CR returns to column 1 without altering a cell. Eleven characters are rewritten and one of
  // them differs; the twelfth cell, index 11, was blank. Bold adds 0x08 to 0x07, hence the 0x0F
  // below.
  screen.PutText("\rHelpo World" + E + "[1mW");
  screen.TakeChanges(cells, dirty);
  EXPECT_EQ(screen.RowText(1), "Helpo WorldW");
  // 'p' over 'l', and the bright 'W' after the end of the old text.
  EXPECT_EQ(Marked(dirty), (std::vector<int>{3, 11}));
  EXPECT_EQ(screen.Generation() - before, 2u);
  EXPECT_EQ(cells[11], (Cell{'W', 0x0F}));
}

// Text handed over in runs of any length, cut anywhere (inside a sequence
// too), leaves the screen, the cursor, the counts and the change marks just as
// the same bytes written one at a time do.
TEST(TextScreen, TextInRunsShowsWhatTheBytesOneByOneShow) {
  std::mt19937 random(20261221);
  // Started in column 1, the runs of 79, 80 and 83 end just before, at and past the edge of the
  // row. The lone ESC at the end of the list joins whatever piece is drawn next, so sequences also
  // begin in unplanned places.
  const std::vector<std::string> pieces = {"Main Menu",
                                           std::string(79, '\xCD'),
                                           std::string(80, '-'),
                                           std::string(83, 'x'),
                                           "\r\n",
                                           "\n",
                                           "\t",
                                           "\b\b",
                                           "\a",
                                           E + "[1;33m",
                                           E + "[0m",
                                           E + "[44m",
                                           E + "[2J",
                                           E + "[K",
                                           E + "[5;70H",
                                           E + "[25;75H",
                                           E + "[s",
                                           E + "[u",
                                           E + "[0;68;\"x\"p",
                                           std::string("\x01\x1a", 2),
                                           E + "[12\rbroke",
                                           "                    ",
                                           "abc",
                                           E};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    for (int i = 0; i < 400; ++i)
      text += pieces[random() % pieces.size()];
    TextScreen runs;
    TextScreen bytes;
    // Cuts the text into chunks of 1 to 200 bytes, the last one shorter if less is left. The 1 +
    // keeps n above zero, so each pass moves forward and the loop ends.
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min<size_t>(text.size() - at, 1 + random() % 200);
      runs.PutText(std::string_view(text).substr(at, n));
      at += n;
    }
    for (char c : text)
      bytes.PutChar(static_cast<uint8_t>(c));
    Cells run_cells{};
    Cells byte_cells{};
    TextScreen::DirtyMap run_dirty{};
    TextScreen::DirtyMap byte_dirty{};
    runs.TakeChanges(run_cells, run_dirty);
    bytes.TakeChanges(byte_cells, byte_dirty);
    ASSERT_EQ(run_cells, byte_cells) << "round " << round;
    ASSERT_EQ(run_dirty, byte_dirty) << "round " << round;
    ASSERT_EQ(runs.Generation(), bytes.Generation()) << "round " << round;
    ASSERT_EQ(runs.Scrolls(), bytes.Scrolls()) << "round " << round;
    ASSERT_EQ(runs.Bells(), bytes.Bells()) << "round " << round;
    ASSERT_EQ(runs.CursorColumn(), bytes.CursorColumn()) << "round " << round;
    ASSERT_EQ(runs.CursorRow(), bytes.CursorRow()) << "round " << round;
    ASSERT_EQ(runs.CurrentAttribute(), bytes.CurrentAttribute()) << "round " << round;
    // Once the marks are taken, what is written next marks the same cells.
    runs.PutText("\r\nafter" + E + "[31m!");
    for (char c : "\r\nafter" + E + "[31m!")
      bytes.PutChar(static_cast<uint8_t>(c));
    runs.TakeChanges(run_cells, run_dirty);
    bytes.TakeChanges(byte_cells, byte_dirty);
    ASSERT_EQ(run_cells, byte_cells) << "round " << round;
    ASSERT_EQ(run_dirty, byte_dirty) << "round " << round;
  }
}

TEST(TextScreen, TheLastCellOfTheScreenScrollsAsTheBiosDoes) {
  TextScreen screen;
  // Writing in column 80 wraps at once. Row 25 has no row below it, so the screen scrolls instead:
  // Z moves up to row 24 and the cursor stays on row 25.
  screen.PutText(E + "[25;80HZ");
  EXPECT_EQ(screen.RowText(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(TextScreen, SequenceSplitAcrossWritesStillWorks) {
  TextScreen screen;
  // The bytes arrive one per call, so the screen has to keep the half-read sequence between calls.
  // 33 gives 6 and bold adds 8, together 0x0E.
  for (char c : E + "[1;33mX")
    screen.PutChar(static_cast<uint8_t>(c));
  EXPECT_EQ(screen.ReadCell(1, 1), (Cell{'X', 0x0E}));
}

TEST(TextScreen, DirectCellWritesLeaveTheCursorAndAreTracked) {
  TextScreen screen;
  std::array<Cell, TextScreen::kColumns * TextScreen::kRows> cells{};
  TextScreen::DirtyMap dirty{};
  screen.TakeChanges(cells, dirty);
  screen.PutText("ab");
  screen.WriteCell(10, 23, 0xCD, 0x09);
  screen.WriteCell(81, 1, 'x', 0x07);  // off the screen: ignored
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.ReadCell(10, 23), (Cell{0xCD, 0x09}));
  EXPECT_EQ(screen.ReadCell(0, 1), (Cell{' ', 0x07}));
  screen.TakeChanges(cells, dirty);
  EXPECT_TRUE(dirty[0]);
  EXPECT_TRUE(dirty[1]);
  EXPECT_FALSE(dirty[2]);
  // Column 10 of row 23: 22 full rows of 80, then 9 cells, index 1769.
  EXPECT_TRUE(dirty[22 * 80 + 9]);
  EXPECT_EQ(cells[22 * 80 + 9], (Cell{0xCD, 0x09}));
  // Nothing was written since the last call, so the map must come back all false: the call
  // overwrites old marks rather than adding to them.
  screen.TakeChanges(cells, dirty);
  for (bool d : dirty)
    ASSERT_FALSE(d);
}

// With the status window up the text keeps to the 22 rows above it: whatever
// the board or a caller's screen writes, the window's rows keep what was
// drawn there, and the text scrolls, stops and erases within its rows.
TEST(TextScreen, TextKeepsToTheRowsAboveTheStatusWindow) {
  struct Case {
    const char* what;
    std::string before;  // written with every row the text's
    std::string text;    // written with 22 rows
    int row;             // the row that shows "here"
    int cursor_row;
  };
  std::string thirty_lines;
  for (int i = 1; i <= 30; ++i)
    thirty_lines += "line " + std::to_string(i) + "\r\n";
  const std::vector<Case> cases = {
      {"lines scroll above the window", "", thirty_lines + "here", 22, 22},
      {"a line wrapping on the last row scrolls", "", E + "[22;1H" + std::string(80, 'x') + "here",
       22, 22},
      {"a cursor below moves up", E + "[24;1H", "here", 22, 22},
      {"a position below stops on the last row", "", E + "[25;3Hhere", 22, 22},
      {"moving down stops on the last row", "", E + "[99Bhere", 22, 22},
      {"a saved cursor below comes back on the last row", E + "[24;1H" + E + "[s",
       E + "[H" + E + "[uhere", 22, 22},
      {"an erase of the display leaves the window", "filler", E + "[2Jhere", 1, 1},
      {"an erase to the end leaves the window", "", E + "[10;1H" + E + "[Jhere", 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen screen;
    screen.PutText(c.before);
    for (int row = 23; row <= 25; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column)
        screen.WriteCell(column, row, static_cast<uint8_t>('a' + row - 23), 0x09);
    }
    screen.SetTextRows(22);
    screen.PutText(c.text);
    EXPECT_EQ(screen.RowText(c.row).substr(screen.RowText(c.row).size() - 4), "here");
    EXPECT_EQ(screen.CursorRow(), c.cursor_row);
    for (int row = 23; row <= 25; ++row) {
      EXPECT_EQ(screen.RowText(row), std::string(80, static_cast<char>('a' + row - 23))) << row;
      EXPECT_EQ(screen.ReadCell(80, row).attribute, 0x09);
    }
    EXPECT_EQ(screen.TextRows(), 22);
    // A cleared screen is the text's whole again.
    screen.Clear();
    EXPECT_EQ(screen.TextRows(), TextScreen::kRows);
    screen.PutText(E + "[25;1Hbottom");
    EXPECT_EQ(screen.RowText(25), "bottom");
  }
}

// A scroll of the text above the window marks exactly the cells it changes,
// and none of the window's.
TEST(TextScreen, AScrollAboveTheWindowMarksOnlyTheCellsItChanges) {
  TextScreen screen;
  screen.PutText("aaa\r\naaa\r\nabc");
  screen.WriteCell(1, 23, 0xCD, 0x09);
  screen.SetTextRows(22);
  screen.PutText(E + "[22;1H");
  Cells cells{};
  TextScreen::DirtyMap dirty{};
  screen.TakeChanges(cells, dirty);
  const uint64_t before = screen.Generation();
  screen.PutText("\n");
  screen.TakeChanges(cells, dirty);
  EXPECT_EQ(Marked(dirty), (std::vector<int>{81, 82, 160, 161, 162}));
  EXPECT_EQ(screen.Generation() - before, 5u);
  EXPECT_EQ(cells[22 * 80], (Cell{0xCD, 0x09}));
}

// The overlay is shown, read and drawn over the screen while the text under it
// goes on changing; taken away, it leaves the text as it is by then, and only
// the cells where the two differ count as changed.
TEST(TextScreen, AnOverlayShowsOverTextThatGoesOnUnderIt) {
  TextScreen screen;
  screen.PutText("under the box");
  screen.WriteOverlayCell(1, 1, 0xC9, 0x0E);
  screen.WriteOverlayCell(2, 1, 0xBB, 0x0E);
  screen.WriteOverlayCell(0, 1, 'x', 0x07);  // off the screen: ignored
  EXPECT_EQ(screen.ReadCell(1, 1), (Cell{0xC9, 0x0E}));
  EXPECT_EQ(screen.RowText(1),
            "\xC9\xBB"
            "der the box");
  // Text written under the overlay stays under it.
  screen.PutText("\rNE");
  EXPECT_EQ(screen.RowText(1),
            "\xC9\xBB"
            "der the box");
  Cells cells{};
  TextScreen::DirtyMap dirty{};
  screen.TakeChanges(cells, dirty);
  EXPECT_EQ(cells[0], (Cell{0xC9, 0x0E}));
  EXPECT_EQ(cells[2], (Cell{'d', 0x07}));
  // Only the second cell differs from what is under it once the overlay goes:
  // the first was written with the overlay's own cell.
  screen.PutText(E + "[1;33m\r\xC9" + E + "[0m");
  screen.TakeChanges(cells, dirty);
  const uint64_t before = screen.Generation();
  screen.ClearOverlay();
  screen.TakeChanges(cells, dirty);
  EXPECT_EQ(screen.RowText(1),
            "\xC9"
            "Eder the box");
  EXPECT_EQ(Marked(dirty), std::vector<int>{1});
  EXPECT_EQ(screen.Generation() - before, 1u);
  EXPECT_EQ(cells[1], (Cell{'E', 0x07}));
  // A cleared screen has no overlay.
  screen.WriteOverlayCell(5, 5, '*', 0x0E);
  screen.Clear();
  EXPECT_EQ(screen.ReadCell(5, 5), (Cell{' ', 0x07}));
}

TEST(TextScreen, RandomBytesNeverPutTheCursorOffTheScreen) {
  std::mt19937 random(20261220);
  // Bytes weighted towards the ones the interpreter acts on.
  const std::string interesting = "\x1b[;0123456789ABCDHJKfmsupz\"=?\r\n\b\t\a";
  for (int round = 0; round < 200; ++round) {
    TextScreen screen;
    // Every other round with the status window's rows kept from the text.
    const int text_rows = round % 2 == 0 ? TextScreen::kRows : 22;
    screen.SetTextRows(text_rows);
    for (int i = 0; i < 2000; ++i) {
      const uint32_t r = random();
      const uint8_t byte = (r & 1)
                               ? static_cast<uint8_t>(interesting[(r >> 1) % interesting.size()])
                               : static_cast<uint8_t>(r >> 8);
      screen.PutChar(byte);
      ASSERT_GE(screen.CursorColumn(), 1);
      ASSERT_LE(screen.CursorColumn(), TextScreen::kColumns);
      ASSERT_GE(screen.CursorRow(), 1);
      ASSERT_LE(screen.CursorRow(), text_rows);
    }
    for (int row = text_rows + 1; row <= TextScreen::kRows; ++row)
      ASSERT_EQ(screen.RowText(row), "") << "round " << round << " row " << row;
    // Whatever came before, the driver still understands a fresh sequence.
    screen.PutText("\x18\r\n" + E + "[1;1H" + E + "[0;1;32mQ");
    EXPECT_EQ(screen.ReadCell(1, 1).character, 'Q') << "round " << round;
  }
}

// The change watch an attached console's server sleeps on: once armed by a
// copy, the first change of what a copy shows (a cell, the cursor, a bell)
// signals it once, and nothing else does.
TEST(TextScreen, TheChangeWatchIsSignalledOnceAtTheFirstChangeAfterACopy) {
  const int watch = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(watch, 0);
  auto signals = [watch] {
    uint64_t count = 0;
    return read(watch, &count, sizeof count) == sizeof count ? count : 0;
  };
  TextScreen screen;
  screen.SetChangeWatch(watch);
  screen.PutText("not armed yet");
  EXPECT_EQ(signals(), 0u);
  struct Change {
    const char* name;
    std::function<void(TextScreen&)> make;
    bool changes;
  };
  const std::vector<Change> changes = {
      {"a cell written as it is", [](TextScreen& s) { s.WriteCell(1, 1, 'n', 0x07); }, false},
      {"a colour alone", [](TextScreen& s) { s.PutText(E + "[1;31m"); }, false},
      {"a cell", [](TextScreen& s) { s.WriteCell(1, 1, 'N', 0x07); }, true},
      {"the cursor", [](TextScreen& s) { s.PutText(E + "[10;10H"); }, true},
      {"a bell", [](TextScreen& s) { s.PutChar(7); }, true},
      {"a clear", [](TextScreen& s) { s.Clear(); }, true},
      {"the cursor put", [](TextScreen& s) { s.SetCursor(80, 25); }, true},
      {"an overlay cell", [](TextScreen& s) { s.WriteOverlayCell(1, 1, 'O', 0x0E); }, true},
      {"the overlay taken away", [](TextScreen& s) { s.ClearOverlay(); }, true},
      {"the text rows, the cursor kept", [](TextScreen& s) { s.SetTextRows(25); }, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    TextScreen::Shown shown;
    screen.CopyShown(shown);
    change.make(screen);
    EXPECT_EQ(signals(), change.changes ? 1u : 0u);
    // Until the next copy nothing more is told.
    screen.PutText("more\r\n");
    EXPECT_EQ(signals(), change.changes ? 0u : 1u);
  }
  // A copy shows what the console terminal shows: the overlay over the cells.
  screen.WriteOverlayCell(2, 1, 'O', 0x0E);
  TextScreen::Shown shown;
  screen.CopyShown(shown);
  EXPECT_EQ(shown.cells[1], (Cell{'O', 0x0E}));
  screen.SetChangeWatch(-1);
  close(watch);
}

}  // namespace
