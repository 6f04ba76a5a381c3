// The sysop console's drawing operations and key table against a bare board:
// the cells written into the text screen, the flags and call fields the keys
// change.
#include "line/sysop_console.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/board_layers.h"
#include "core/board.h"
#include "core/terminal_output.h"
#include "core/user_records.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/temp_dir.h"

namespace {

// Runs the sysop console's drawing and key handling on a Board wired to a virtual clock, an
// in-memory screen and a queued keyboard, with a temporary directory for its files. A test sets
// call fields or flags, queues keys, then calls PollSysopKeys or a console function and reads back
// screen cells, flags and files. Nothing types while the code under test runs, so an answer a box
// will ask for must be queued before the call that opens the box. Each test builds its own
// BareBoard, so no state passes from one to the next.
struct BareBoard {
  BareBoard() : board({clock, screen, keyboard, machine, printer}, dir.path()) {
    clock.SetRunning(true);
  }
  TempDir dir;
  platform::VirtualClock clock{{1993, 3, 5, 5, 9, 7, 0, 0}};
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  // Declared last because members are built in declaration order: the directory and devices passed
  // to the constructor exist before the board does, and they are destroyed after it.
  Board board;

  // The characters of a row segment as text.
  std::string Text(int column, int row, int width) const {
    // Blanks are kept, so the result has exactly width characters. That shows padding which
    // RowText, with its trailing blanks dropped, cannot show.
    std::string text;
    for (int i = 0; i < width; ++i) {
      // The cast lets a frame byte such as 0xCD compare equal to "\xCD" in a literal, also where
      // char is signed.
      text.push_back(static_cast<char>(screen.ReadCell(column + i, row).character));
    }
    return text;
  }
  // True when every cell of the segment has the attribute.
  bool AllAttribute(int column, int row, int width, uint8_t attribute) const {
    for (int i = 0; i < width; ++i) {
      if (screen.ReadCell(column + i, row).attribute != attribute) return false;
    }
    return true;
  }
  // Queues plain keys without running the board. Function and ALT keys go in through PushExtended
  // instead.
  void Type(std::string_view text) {
    for (char c : text)
      keyboard.Push(static_cast<uint8_t>(c), 0);
  }
  // The user the maintenance log-on goes by.
  void StoreSysop() {
    // F6 looks for a user by the name SYSOP, so the name is what makes this record serve.
    UserRecord r;
    r.Name = "SYSOP";
    r.AccessLevel = 9;
    r.UserNumber = 1;
    r.Active = 1;
    // Zeroed first, so a byte the encoder does not set is written as 0 and not as stack content.
    std::array<uint8_t, kUserRecordSize> bytes{};
    EncodeUserRecord(r, bytes);
    // Built from the byte range and not from a C string, since a record holds zero bytes that
    // would cut it short.
    dir.Write("USERIDS.BBS", std::string(bytes.begin(), bytes.end()));
  }
  // Fills the screen with a pattern, so that what a box covers can be told.
  void FillPattern() {
    // Rows and columns count from 1.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // Neighbouring cells differ, so cells restored one place off are noticed. Column 3, row 2
        // gets 'f' (5 past 'a') with attribute 23. One column right and one row up has the same
        // letter, but its attribute is 29.
        screen.WriteCell(column, row, static_cast<uint8_t>('a' + (column + row) % 26),
                         static_cast<uint8_t>((column * 7 + row) & 0x7F));
      }
    }
  }
};

// ---- drawing ----

TEST(PutScreenText, WritesCharactersWithTheAttributeAndLeavesTheCursor) {
  BareBoard b;
  // Taken before drawing, because the text must go into the cells without moving the cursor that
  // the caller's output continues from.
  const int column = b.screen.CursorColumn();
  const int row = b.screen.CursorRow();
  PutScreenText(b.board, 5, 7, 0x0E, "Hi\xCD");
  // Reads columns 4 to 8, one more on each side than the three characters written at 5 to 7, so a
  // spill either way would show.
  EXPECT_EQ(b.Text(4, 7, 5), " Hi\xCD ");
  EXPECT_EQ(b.screen.ReadCell(5, 7), (platform::Cell{'H', 0x0E}));
  EXPECT_EQ(b.screen.ReadCell(7, 7), (platform::Cell{0xCD, 0x0E}));
  EXPECT_EQ(b.screen.ReadCell(4, 7).attribute, 0x07);
  EXPECT_EQ(b.screen.ReadCell(8, 7).attribute, 0x07);
  EXPECT_EQ(b.screen.CursorColumn(), column);
  EXPECT_EQ(b.screen.CursorRow(), row);
}

TEST(PutScreenText, TakesAtMostEightyCharacters) {
  BareBoard b;
  // 84 characters from column 1: the last four must be dropped, not carried over to the start of
  // row 4.
  PutScreenText(b.board, 1, 3, 0x02, std::string(80, 'x') + "yyyy");
  EXPECT_EQ(b.Text(1, 3, 80), std::string(80, 'x'));
  EXPECT_EQ(b.Text(1, 4, 4), "    ");
}

TEST(ReadScreenCells, GivesCharacterAndAttributePairs) {
  BareBoard b;
  PutScreenText(b.board, 10, 2, 0x04, "AB");
  PutScreenText(b.board, 12, 2, 0x0F, "C");
  // Four cells give eight bytes, character before attribute. Column 9 is an untouched blank in the
  // fresh screen's 0x07.
  EXPECT_EQ(ReadScreenCells(b.board, 9, 2, 4),
            (std::vector<uint8_t>{' ', 0x07, 'A', 0x04, 'B', 0x04, 'C', 0x0F}));
}

TEST(OpenBox, DrawsTheDoubleFrameInYellowAndCloseBoxRestores) {
  BareBoard b;
  b.FillPattern();
  const std::vector<uint8_t> before = ReadScreenCells(b.board, 1, 1, 80);
  std::vector<std::vector<uint8_t>> rows;
  // Row n is kept at rows[n - 1], unlike the save area below, which is indexed by the screen row
  // itself.
  for (int row = 1; row <= 6; ++row)
    rows.push_back(ReadScreenCells(b.board, 1, row, 80));

  BoxSaveArea save;
  // The numbers are left, top, right and bottom, all inside the box: columns 3 to 8 and rows 2 to
  // 5, so six cells wide and four rows high.
  OpenBox(b.board, 3, 2, 8, 5, save);
  EXPECT_EQ(b.Text(3, 2, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(b.Text(3, 3, 6), "\xBA    \xBA");
  EXPECT_EQ(b.Text(3, 4, 6), "\xBA    \xBA");
  EXPECT_EQ(b.Text(3, 5, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  for (int row = 2; row <= 5; ++row)
    EXPECT_TRUE(b.AllAttribute(3, row, 6, 0x0E)) << row;
  // The cells beside the box are untouched.
  EXPECT_EQ(ReadScreenCells(b.board, 1, 2, 2),
            std::vector<uint8_t>(rows[1].begin(), rows[1].begin() + 4));
  // A cell takes two bytes, so column 9 starts at byte (9 - 1) * 2 = 16. Bytes 16 and 17 are the
  // one cell just right of the box.
  EXPECT_EQ(ReadScreenCells(b.board, 9, 3, 1),
            std::vector<uint8_t>(rows[2].begin() + 16, rows[2].begin() + 18));
  EXPECT_EQ(ReadScreenCells(b.board, 1, 1, 80), before);
  EXPECT_EQ(ReadScreenCells(b.board, 1, 6, 80), rows[5]);
  // The save area holds each row's covered cells under its number.
  EXPECT_EQ(save.rows[2], std::vector<uint8_t>(rows[1].begin() + 4, rows[1].begin() + 16));
  // Row 1 lies above the box, so its slot stays empty. The slots are not counted from the top of
  // the box.
  EXPECT_TRUE(save.rows[1].empty());

  // Takes the same corners as OpenBox, since they tell it where the saved cells go back.
  CloseBox(b.board, 3, 2, 8, 5, save);
  for (int row = 1; row <= 6; ++row)
    EXPECT_EQ(ReadScreenCells(b.board, 1, row, 80), rows[row - 1]) << row;
}

TEST(OpenBox, IsAtMostFortyColumnsWide) {
  BareBoard b;
  b.FillPattern();
  const std::vector<uint8_t> row1 = ReadScreenCells(b.board, 1, 1, 80);
  BoxSaveArea save;
  OpenBox(b.board, 1, 1, 60, 3, save);
  EXPECT_EQ(b.Text(1, 1, 40), "\xC9" + std::string(38, '\xCD') + "\xBB");
  // Column 41 starts at byte 80, so this compares everything right of the forty columns that were
  // drawn.
  EXPECT_EQ(ReadScreenCells(b.board, 41, 1, 40),
            std::vector<uint8_t>(row1.begin() + 80, row1.end()));
  // Forty cells of two bytes, not the 120 bytes that sixty columns would need.
  EXPECT_EQ(save.rows[1].size(), 80u);
  // The right edge is again given as 60. CloseBox has to apply the same forty-column limit, or it
  // would want more cells than the 80 bytes saved.
  CloseBox(b.board, 1, 1, 60, 3, save);
  EXPECT_EQ(ReadScreenCells(b.board, 1, 1, 80), row1);
}

// The status window of a caller; the rows as text and their attributes.
struct StatusCase {
  std::string name;
  std::string password;
  uint8_t level;
  std::string telephone;
  uint16_t speed;
  bool paged;
  // The expected text with its trailing blanks, because its length also decides where the marker
  // must stand.
  std::string row24;
  int paged_column;  // 0: no marker
};

class StatusWindowRows : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusWindowRows, ShowsTheCallerAndThePagedMarkerAfterTheText) {
  const StatusCase& c = GetParam();
  BareBoard b;
  b.board.call.CallerName = c.name;
  b.board.call.Password = c.password;
  b.board.call.AccessLevel = c.level;
  b.board.call.Telephone = c.telephone;
  b.board.call.ConnectSpeed = c.speed;
  b.board.sysop.Paged = c.paged;
  ShowStatusWindow(b.board);

  // The rule is 78 wide and leaves columns 79 and 80 alone, as the 0x07 at column 79 confirms.
  EXPECT_EQ(b.Text(1, 23, 80), std::string(78, '\xCD') + "  ");
  EXPECT_TRUE(b.AllAttribute(1, 23, 78, 0x09));
  EXPECT_EQ(b.screen.ReadCell(79, 23).attribute, 0x07);

  const int length = static_cast<int>(c.row24.size());
  EXPECT_EQ(b.Text(1, 24, length), c.row24);
  EXPECT_TRUE(b.AllAttribute(1, 24, length, 0x0F));
  if (c.paged_column > 0) {
    // Checks the table against itself: the marker stands one blank after the text. The JOHN DOE
    // row has 59 characters, so column 60 stays blank and PAGED starts at 61.
    EXPECT_EQ(c.paged_column, length + 2);
    EXPECT_EQ(b.Text(c.paged_column, 24, 5), "PAGED");
    EXPECT_TRUE(b.AllAttribute(c.paged_column, 24, 5, 0x0E));
    EXPECT_EQ(b.screen.ReadCell(length + 1, 24), (platform::Cell{' ', 0x07}));
  } else {
    // RowText covers the whole row without trailing blanks, so the expected text is trimmed to
    // match. Anything drawn further right, such as a marker, would make them differ.
    EXPECT_EQ(b.screen.RowText(24), c.row24.substr(0, c.row24.find_last_not_of(' ') + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Callers, StatusWindowRows,
    ::testing::Values(
        StatusCase{"JOHN DOE", "SECRET", 5, "555-1234", 2400, false,
                   " NAME: JOHN DOE  PWD: ******  LEV: 5  TEL: 555-1234  2400  ", 0},
        StatusCase{"JOHN DOE", "SECRET", 5, "555-1234", 2400, true,
                   " NAME: JOHN DOE  PWD: ******  LEV: 5  TEL: 555-1234  2400  ", 61},
        StatusCase{"AL", "PW", 9, "1", 300, true, " NAME: AL  PWD: **  LEV: 9  TEL: 1  300  ", 43},
        // Level 12 shows its first digit; a speed above 9999 shows whole.
        StatusCase{"AL", "PW", 12, "1", 19200, false, " NAME: AL  PWD: **  LEV: 1  TEL: 1  19200  ",
                   0},
        // A long name and telephone: the row is cut to 79 characters and the
        // marker then stands at column 81, off the row.
        StatusCase{
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMN", 1, "12345678901234", 1200, false,
            " NAME: ABCDEFGHIJKLMNOPQRSTUVWXYZ  PWD: **************  LEV: 1  TEL: 1234567890", 0}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
      // Test names may hold only letters, digits and underscores, so the index is used and not the
      // caller's name with its blank.
      return "Case" + std::to_string(info.index);
    });

TEST(ShowStatusWindow, BottomRowFollowsTheFlagsWithItsColours) {
  BareBoard b;
  b.board.console.SysopAvailable = false;
  b.board.call.PrinterEcho = false;
  b.board.console.HowdyScreen = true;
  ShowStatusWindow(b.board);
  EXPECT_EQ(b.Text(1, 25, 41), " CHAT OFF    PRINTER OFF    HOWDY ON     ");
  EXPECT_TRUE(b.AllAttribute(1, 25, 11, 0x04));
  // The gaps are drawn too, with attribute 0x00. Cells left alone would still have 0x07.
  EXPECT_TRUE(b.AllAttribute(12, 25, 2, 0x00));
  EXPECT_TRUE(b.AllAttribute(14, 25, 11, 0x0E));
  EXPECT_TRUE(b.AllAttribute(25, 25, 4, 0x00));
  EXPECT_TRUE(b.AllAttribute(29, 25, 11, 0x02));

  b.board.console.SysopAvailable = true;
  b.board.call.PrinterEcho = true;
  b.board.console.HowdyScreen = false;
  // Drawn over the first window without clearing, so each ON has to be padded to wipe out the last
  // letter of the OFF before it.
  ShowStatusWindow(b.board);
  EXPECT_EQ(b.Text(1, 25, 41), " CHAT ON     PRINTER ON     HOWDY OFF    ");
}

// Lines and a prompt that reach the bottom of the screen scroll above the
// status window and never write over it; a screen cleared without the window
// gives the text every row again.
TEST(ShowStatusWindow, TextReachingTheBottomStaysAboveTheWindow) {
  BareBoard b;
  ConnectBoardLayers(b.board);
  b.board.call.LocalCall = true;
  b.board.call.CallerName = "ANN LEE";
  ClearScreen(b.board, true);
  for (int i = 1; i <= 30; ++i)
    SendLine(b.board, "line " + std::to_string(i));
  SendText(b.board, " Select Option: ");
  EXPECT_EQ(b.screen.RowText(21), "line 30");
  EXPECT_EQ(b.screen.RowText(22), " Select Option:");
  EXPECT_EQ(b.Text(1, 23, 78), std::string(78, '\xCD'));
  EXPECT_TRUE(b.AllAttribute(1, 23, 78, 0x09));
  EXPECT_EQ(b.screen.RowText(24).substr(0, 15), " NAME: ANN LEE ");
  EXPECT_EQ(b.screen.RowText(25).substr(0, 9), " CHAT OFF");

  ClearScreen(b.board, false);
  for (int i = 1; i <= 30; ++i)
    SendLine(b.board, "line " + std::to_string(i));
  EXPECT_EQ(b.screen.RowText(24), "line 30");
}

TEST(ShowStatusWindow, DrawsNothingWhenSwitchedOff) {
  BareBoard b;
  b.board.console.StatusWindow = false;
  // Set so that the marker, too, is shown to stay away when the window is off.
  b.board.sysop.Paged = true;
  ShowStatusWindow(b.board);
  for (int row = 23; row <= 25; ++row)
    EXPECT_EQ(b.screen.RowText(row), "") << row;
  // RowText would not reveal blanks drawn in a colour, so the attributes are checked as well.
  EXPECT_TRUE(b.AllAttribute(1, 25, 80, 0x07));
}

TEST(ShowKeyHelp, DrawsTheSixRowsOfTheHelpBox) {
  BareBoard b;
  ShowKeyHelp(b.board);
  const std::string bar = "\xB3";
  const std::vector<std::string> rows = {
      "\xD5" + std::string(77, '\xCD') + "\xB8",
      bar + "  F1 = TOGGLE CHAT ON/OFF      F4 = CHG USER LEVEL   F7  = THROW A CREEP OFF " + bar,
      bar + "  F2 = TOGGLE HOWDY ON/OFF     F5 = ENTER LOCAL      F8  = BREAK IN FOR CHAT " + bar,
      bar + "  F3 = TOGGLE SYSWIND ON/OFF   F6 = BBS MAINT.       F10 = EXIT THE BBS      " + bar,
      bar + "  ALT-T = ADD MORE TIME        NOTE: WITH ALT-T & F4 PRESS ENTER TO RECYCLE  " + bar,
      "\xD4" + std::string(77, '\xCD') + "\xBE",
  };
  const uint8_t attributes[] = {0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0x01};
  for (int row = 1; row <= 6; ++row) {
    const std::string& text = rows[static_cast<size_t>(row - 1)];
    // Guards the expected rows themselves: a miscounted blank stops the test here instead of
    // looking like a drawing error.
    ASSERT_EQ(text.size(), 79u);
    EXPECT_EQ(b.Text(1, row, 80), text + " ") << row;
    EXPECT_TRUE(b.AllAttribute(1, row, 79, attributes[row - 1])) << row;
    // The box ends at column 79, and the last column keeps its old attribute.
    EXPECT_EQ(b.screen.ReadCell(80, row).attribute, 0x07) << row;
  }
  EXPECT_EQ(b.screen.RowText(7), "");
}

// ---- the key table ----

TEST(PollSysopKeys, ReturnsAtOnceWithNoKeyWaiting) {
  BareBoard b;
  PollSysopKeys(b.board);
  // The virtual clock still reads 0, so the poll did not wait for a key.
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
  EXPECT_FALSE(b.board.Ending);
}

TEST(PollSysopKeys, FunctionKeysOneToThreeToggleTheConsoleFlags) {
  BareBoard b;
  b.keyboard.PushExtended(0x3B);
  PollSysopKeys(b.board);
  EXPECT_TRUE(b.board.console.SysopAvailable);
  b.keyboard.PushExtended(0x3C);
  PollSysopKeys(b.board);
  // Howdy and the status window start switched on while chat starts off, so a first press turns
  // these two off but chat on.
  EXPECT_FALSE(b.board.console.HowdyScreen);
  b.keyboard.PushExtended(0x3D);
  PollSysopKeys(b.board);
  EXPECT_FALSE(b.board.console.StatusWindow);
  // A second press switches each back; nothing is redrawn on the spot.
  b.keyboard.PushExtended(0x3B);
  b.keyboard.PushExtended(0x3C);
  b.keyboard.PushExtended(0x3D);
  for (int i = 0; i < 3; ++i)
    PollSysopKeys(b.board);
  EXPECT_FALSE(b.board.console.SysopAvailable);
  EXPECT_TRUE(b.board.console.HowdyScreen);
  EXPECT_TRUE(b.board.console.StatusWindow);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(b.screen.RowText(row), "") << row;
}

TEST(PollSysopKeys, HandlesOneKeyPerCall) {
  BareBoard b;
  b.keyboard.PushExtended(0x3B);
  b.keyboard.PushExtended(0x3C);
  PollSysopKeys(b.board);
  EXPECT_TRUE(b.board.console.SysopAvailable);
  EXPECT_TRUE(b.board.console.HowdyScreen);
  // The second key stays queued for the next poll, which is why tests with several keys poll in a
  // loop.
  EXPECT_TRUE(b.keyboard.KeyWaiting());
}

TEST(PollSysopKeys, SwitchKeysToggleTheLineSwitchesOnlyWithoutCarrier) {
  BareBoard b;
  b.keyboard.PushExtended(platform::scan::kAltC);
  PollSysopKeys(b.board);
  b.keyboard.PushExtended(platform::scan::kAltD);
  PollSysopKeys(b.board);
  b.keyboard.PushExtended(platform::scan::kAltX);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.serial.CtsSwitch, 0);
  EXPECT_EQ(b.board.serial.DsrSwitch, 0);
  EXPECT_EQ(b.board.serial.XonXoffSwitch, 0);

  // A value other than 0 or 1 toggles to 0.
  b.board.serial.CtsSwitch = 5;
  b.keyboard.PushExtended(platform::scan::kAltC);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.serial.CtsSwitch, 0);

  // During a call (a local one here) the keys do nothing.
  b.board.call.LocalCall = true;
  b.keyboard.PushExtended(platform::scan::kAltC);
  b.keyboard.PushExtended(platform::scan::kAltD);
  b.keyboard.PushExtended(platform::scan::kAltX);
  for (int i = 0; i < 3; ++i)
    PollSysopKeys(b.board);
  // The switches stand at 0 from the presses above, so a toggle that still worked here would show
  // as a change.
  EXPECT_EQ(b.board.serial.CtsSwitch, 0);
  EXPECT_EQ(b.board.serial.DsrSwitch, 0);
  EXPECT_EQ(b.board.serial.XonXoffSwitch, 0);
  // The keys are read although they do nothing, so they cannot take effect later, once the call is
  // over.
  EXPECT_FALSE(b.keyboard.KeyWaiting());
}

TEST(PollSysopKeys, FiveAndSixLogOnLocallyOnlyWithoutCarrier) {
  BareBoard b;
  b.StoreSysop();
  b.keyboard.PushExtended(0x40);
  PollSysopKeys(b.board);
  EXPECT_TRUE(b.board.call.LocalCall);
  EXPECT_TRUE(b.board.call.MaintenanceLogon);

  // In the call, F5 changes nothing.
  b.keyboard.PushExtended(0x3F);
  PollSysopKeys(b.board);
  // At the wait screen F5 clears this flag, as the second board below shows. Its staying set means
  // the key was ignored.
  EXPECT_TRUE(b.board.call.MaintenanceLogon);

  BareBoard c;
  // Set beforehand to show that F5 clears a maintenance flag that is already on, so the call is an
  // ordinary local one.
  c.board.call.MaintenanceLogon = true;
  c.keyboard.PushExtended(0x3F);
  PollSysopKeys(c.board);
  EXPECT_TRUE(c.board.call.LocalCall);
  EXPECT_FALSE(c.board.call.MaintenanceLogon);
}

// At the wait screen PollSysopKeys reads the first byte itself, so a plain
// key whose code is a function key's scan code acts as that key.
TEST(PollSysopKeys, PlainKeysWithFunctionKeyCodesActAsThoseKeys) {
  {
    BareBoard b;
    b.Type("?");  // 0x3F: F5
    PollSysopKeys(b.board);
    EXPECT_TRUE(b.board.call.LocalCall);
    EXPECT_FALSE(b.board.call.MaintenanceLogon);
  }
  {
    BareBoard b;
    b.StoreSysop();
    b.Type("@");  // 0x40: F6
    PollSysopKeys(b.board);
    EXPECT_TRUE(b.board.call.LocalCall);
    EXPECT_TRUE(b.board.call.MaintenanceLogon);
  }
  {
    BareBoard b;
    b.Type(" ");  // 0x20: ALT-D
    PollSysopKeys(b.board);
    EXPECT_EQ(b.board.serial.DsrSwitch, 0);
    EXPECT_EQ(b.board.serial.CtsSwitch, 1);
  }
  {
    BareBoard b;
    b.Type("D");  // 0x44: F10
    PollSysopKeys(b.board);
    EXPECT_TRUE(b.board.Ending);
    EXPECT_EQ(b.board.ExitCode, 0);
  }
  {
    BareBoard b;
    b.Type(";");  // 0x3B: F1
    PollSysopKeys(b.board);
    EXPECT_TRUE(b.board.console.SysopAvailable);
  }
}

TEST(PollSysopKeys, OtherKeysAreReadAndDropped) {
  BareBoard b;
  // None of these three codes has an entry in the key table, whether it comes as a plain or an
  // extended key.
  b.Type("x");
  b.keyboard.PushExtended(0x45);
  b.keyboard.PushExtended(0x1E);
  for (int i = 0; i < 3; ++i)
    PollSysopKeys(b.board);
  EXPECT_FALSE(b.keyboard.KeyWaiting());
  EXPECT_FALSE(b.board.Ending);
  EXPECT_FALSE(b.board.call.LocalCall);
  EXPECT_FALSE(b.board.console.SysopAvailable);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(b.screen.RowText(row), "") << row;
}

TEST(PollSysopKeys, HelpKeyShowsTheHelpBox) {
  BareBoard b;
  // F9, the one key among F1 to F10 that the box does not list.
  b.keyboard.PushExtended(0x43);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.screen.RowText(6), "\xD4" + std::string(77, '\xCD') + "\xBE");
  EXPECT_EQ(b.screen.RowText(4).substr(0, 31), "\xB3  F3 = TOGGLE SYSWIND ON/OFF  ");
}

TEST(PollSysopKeys, ThrowOffAtTheWaitScreenDoesNothing) {
  BareBoard b;
  b.Type("A");  // 0x41: F7
  PollSysopKeys(b.board);
  b.keyboard.PushExtended(0x41);
  PollSysopKeys(b.board);
  // Level 1 is what a fresh board starts with. A throw-off that went ahead would have made it 0.
  EXPECT_EQ(b.board.call.AccessLevel, 1);
  EXPECT_FALSE(b.dir.Exists("USERIDS.BBS"));
  EXPECT_EQ(b.clock.MonotonicMs(), 0u);
}

TEST(PollSysopKeys, ThrowOffSetsLevelZeroAndEndsTheCall) {
  BareBoard b;
  b.board.call.LocalCall = true;
  b.board.call.AccessLevel = 5;
  b.keyboard.PushExtended(0x41);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.AccessLevel, 0);
  EXPECT_FALSE(b.board.call.LocalCall);
  // F7 ends the call and leaves the program running, whereas F10 sets Ending.
  EXPECT_FALSE(b.board.Ending);
}

TEST(PollSysopKeys, ExitEndsTheProgramWithCodeZero) {
  BareBoard b;
  b.board.call.LocalCall = true;
  // A nonzero code beforehand proves that the key sets 0 and does not just leave the default.
  b.board.ExitCode = 7;
  b.keyboard.PushExtended(0x44);
  PollSysopKeys(b.board);
  EXPECT_TRUE(b.board.Ending);
  EXPECT_EQ(b.board.ExitCode, 0);
  EXPECT_FALSE(b.board.call.LocalCall);
  EXPECT_FALSE(b.dir.Exists("USERIDS.BBS"));
}

// ---- access level (F4) ----

TEST(ChangeAccessLevel, ADigitSetsTheLevelAndTheBoxStays) {
  BareBoard b;
  b.board.call.LocalCall = true;  // a call in progress
  b.board.call.AccessLevel = 1;
  b.keyboard.PushExtended(0x3E);
  b.Type("7");
  // One poll is enough for both keys: it takes F4, and the box then reads the 7 itself.
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.AccessLevel, 7);
  EXPECT_EQ(b.Text(2, 2, 39), "\xC9" + std::string(37, '\xCD') + "\xBB");
  EXPECT_EQ(b.Text(2, 3, 39), "\xBA The New Access Level Is:  7         \xBA");
  EXPECT_TRUE(b.AllAttribute(4, 3, 27, 0x0E));
  EXPECT_EQ(b.Text(2, 4, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_TRUE(b.AllAttribute(2, 4, 39, 0x0E));
}

TEST(ChangeAccessLevel, OtherKeyShowsTheErrorThenRestoresTheScreen) {
  BareBoard b;
  b.board.call.LocalCall = true;  // a call in progress
  b.FillPattern();
  std::vector<std::vector<uint8_t>> rows;
  for (int row = 1; row <= 5; ++row)
    rows.push_back(ReadScreenCells(b.board, 1, row, 80));
  b.board.call.AccessLevel = 3;
  b.keyboard.PushExtended(0x3E);
  b.Type("X");
  b.Type("12");  // typed ahead: flushed with the error
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.AccessLevel, 3);
  // A digit left in the queue would be read by the next poll as a key of its own.
  EXPECT_FALSE(b.keyboard.KeyWaiting());
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(ReadScreenCells(b.board, 1, row, 80), rows[row - 1]) << row;
}

TEST(ChangeAccessLevel, AFunctionKeyCountsAsItsScanCode) {
  // F10's scan code is 0x44, not a digit: the level stays.
  BareBoard b;
  b.board.call.LocalCall = true;  // a call in progress
  b.board.call.AccessLevel = 2;
  b.keyboard.PushExtended(0x3E);
  b.keyboard.PushExtended(0x44);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.AccessLevel, 2);
  // F10 was used up as the answer to the box, so it does not also end the program.
  EXPECT_FALSE(b.board.Ending);
  EXPECT_FALSE(b.keyboard.KeyWaiting());
}

// ---- added time (ALT-T) ----

// At the wait screen the access and time keys would only change the values
// the next caller starts with; a stray ">" then "9" must not make the next
// new caller a sysop.
TEST(SysopKeysAtTheWaitScreen, AccessAndTimeKeysLeaveTheNextCallAlone) {
  BareBoard b;
  b.board.call.AccessLevel = 1;
  b.Type(">9");
  // The first poll takes ">", whose code 0x3E is F4's. No box opens to read the "9", so that needs
  // a poll of its own, which drops it.
  PollSysopKeys(b.board);
  PollSysopKeys(b.board);
  b.keyboard.PushExtended(platform::scan::kAltT);
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.AccessLevel, 1);
  EXPECT_EQ(b.board.call.SysopAddedMinutes, 0);
  // Rows 2 and 3 are where the two boxes have their text, so blank rows mean that neither was
  // opened.
  EXPECT_EQ(b.screen.RowText(2), "");
  EXPECT_EQ(b.screen.RowText(3), "");
}

TEST(AddSysopTime, ReadsTheNumberTypedAtTheConsole) {
  BareBoard b;
  b.board.call.LocalCall = true;  // a call in progress
  // Moves the cursor to row 5. The typed number is echoed at the cursor and would otherwise land
  // on the box in rows 1 to 3.
  b.screen.PutText("\r\n\r\n\r\n\r\n");
  b.keyboard.PushExtended(platform::scan::kAltT);
  b.Type("15\r");
  PollSysopKeys(b.board);
  EXPECT_EQ(b.board.call.SysopAddedMinutes, 15);
  EXPECT_EQ(b.Text(1, 1, 24), "\xC9" + std::string(22, '\xCD') + "\xBB");
  EXPECT_EQ(b.Text(1, 2, 24), "\xBA How much more time?  \xBA");
  EXPECT_TRUE(b.AllAttribute(3, 2, 20, 0x0F));
  EXPECT_EQ(b.Text(1, 3, 24), "\xC8" + std::string(22, '\xCD') + "\xBC");

  // A second press replaces the value.
  b.keyboard.PushExtended(platform::scan::kAltT);
  b.Type("10\r");
  PollSysopKeys(b.board);
  // The answers are not added up: 15 and then 10 leave 10, not 25.
  EXPECT_EQ(b.board.call.SysopAddedMinutes, 10);
}

TEST(AddSysopTime, EchoesAtTheCursorAndTakesBackspace) {
  BareBoard b;
  // Nine line breaks and four blanks put the cursor on row 10, column 5, where the echo starts.
  b.screen.PutText("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n    ");
  // The two backspaces take back the 3 and the 9, leaving 1. The 2 then makes 12.
  b.Type("193\b\b2\r");
  // Called directly with no call in progress, and it still sets the minutes. What keeps ALT-T from
  // acting at the wait screen is in the key handling, not in here.
  AddSysopTime(b.board);
  EXPECT_EQ(b.board.call.SysopAddedMinutes, 12);
  EXPECT_EQ(b.screen.RowText(10), "    12");
  EXPECT_EQ(b.screen.CursorRow(), 11);
}

struct TypedMinutes {
  std::string typed;
  uint16_t minutes;
};

class AddSysopTimeAnswers : public ::testing::TestWithParam<TypedMinutes> {};

TEST_P(AddSysopTimeAnswers, NotANumberGivesZero) {
  BareBoard b;
  // Starts from 30 so that a 0 shows a refused answer replacing the earlier minutes, not keeping
  // them.
  b.board.call.SysopAddedMinutes = 30;
  b.Type(GetParam().typed);
  AddSysopTime(b.board);
  EXPECT_EQ(b.board.call.SysopAddedMinutes, GetParam().minutes);
  // The whole answer up to and including Enter is read, also when it is refused, so none of it is
  // left to act as a console key.
  EXPECT_FALSE(b.keyboard.KeyWaiting());
}

// Blanks around the number are ignored, but one wrong character spoils all of it: "1a" gives 0,
// not 1. The largest value taken is 9999, and 10000 gives 0 rather than being cut down to the
// limit.
INSTANTIATE_TEST_SUITE_P(Typed, AddSysopTimeAnswers,
                         ::testing::Values(TypedMinutes{"\r", 0}, TypedMinutes{"abc\r", 0},
                                           TypedMinutes{"1a\r", 0}, TypedMinutes{" 25 \r", 25},
                                           TypedMinutes{"-5\r", 0}, TypedMinutes{"9999\r", 9999},
                                           TypedMinutes{"10000\r", 0}, TypedMinutes{"007\r", 7}),
                         [](const ::testing::TestParamInfo<TypedMinutes>& info) {
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
