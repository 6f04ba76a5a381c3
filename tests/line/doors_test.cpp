// Doors and the DOS shell: DOOR.SYS byte for byte, the runs the board asks
// its program runner for (recorded, nothing started), the shell's texts and
// waits, and that nobody below the sysop's level gets the shell on the line.
#include "line/doors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "core/clock_time.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "core/user_records.h"
#include "platform/pc/keyboard.h"
#include "tests/core/bare_board.h"
#include "tests/messages/message_call_fixture.h"

namespace {

using platform::ChildRequest;
using platform::ChildResult;
using platform::ChildStreams;

TEST(DoorSys, SixLinesDescribeTheCallerAndTheLine) {
  struct Case {
    const char* what;
    bool local;
    std::string name;
    uint8_t level;
    int16_t minutes_left;
    uint8_t screen_type;
    uint16_t comport;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"a remote caller", false, "Ann Caller", 5, 37, 1, 1, "ANN CALLER|1|2400|37|M|S|"},
      {"a local call names no port", true, "Ann Caller", 5, 37, 1, 1, "ANN CALLER|0|2400|37|M|S|"},
      {"the second port", false, "Ann Caller", 5, 37, 1, 2, "ANN CALLER|2|2400|37|M|S|"},
      {"level 9 always has 120 minutes", false, "The Sysop", 9, 3, 2, 1,
       "THE SYSOP|1|2400|120|G|S|"},
      {"and so has any level above", false, "The Sysop", 10, 500, 2, 1,
       "THE SYSOP|1|2400|120|G|S|"},
      {"level 8 with no time left", false, "Ann Caller", 8, 0, 1, 1, "ANN CALLER|1|2400|0|M|S|"},
      {"level 8 past its time", false, "Ann Caller", 8, -4, 1, 1, "ANN CALLER|1|2400|-4|M|S|"},
      {"ASCII with colour is a graphics screen", false, "Ann Caller", 5, 37, 3, 1,
       "ANN CALLER|1|2400|37|G|S|"},
      {"a name is cut to 26 characters", false, "Bartholomew Maximilian Oglethorpe", 5, 37, 1, 1,
       "BARTHOLOMEW MAXIMILIAN OGL|1|2400|37|M|S|"},
  };
  for (const Case& test : cases) {
    BareBoard b;
    b.board.config.MAINDRV = "DOORS/";
    b.board.config.COMPORT = test.comport;
    CallState& call = b.board.call;
    call.LocalCall = test.local;
    call.CallerName = test.name;
    call.AccessLevel = test.level;
    call.MinutesLeft = test.minutes_left;
    call.ScreenType = test.screen_type;
    call.ConnectSpeed = 2400;
    // A longer DOOR.SYS of an earlier door is replaced whole.
    b.dir.Write("DOORS/DOOR.SYS", std::string(200, 'x'));
    WriteDoorSys(b.board);
    std::string expected = test.lines;
    for (size_t at = expected.find('|'); at != std::string::npos; at = expected.find('|', at))
      expected.replace(at, 1, "\r\n");
    EXPECT_EQ(b.dir.Read("DOORS/DOOR.SYS"), expected) << test.what;
  }
}

TEST(DoorSys, AMainDirectoryThatIsNotThereStopsTheBoard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BareBoard b;
  b.board.config.MAINDRV = "NOWHERE/";
  EXPECT_EXIT(WriteDoorSys(b.board), ::testing::ExitedWithCode(2), "create");
}

// A caller on the line with the recording runner behind the board: user 1 is
// ANN CALLER (level 5), user 2 THE SYSOP (level 9).
struct DoorCall : MessageCall {
  DoorCall() { Users({{"ANN CALLER", 5}, {"THE SYSOP", 9}}); }
  std::vector<ChildRequest> Runs() { return h.programs().Runs(); }
  // The operation for a caller of that level, remote or local.
  void RunAs(uint8_t level, bool local, std::function<void(Board&)> operation) {
    Caller(level == 9 ? 2 : 1, level);
    Run([local, operation](Board& b) {
      b.call.LocalCall = local;
      b.call.ConnectSpeed = 2400;
      UpdateCallClock(b, 1);
      b.call.MinutesLeft = 42;
      operation(b);
    });
  }
};

TEST(Doors, ADoorGetsItsDropFileAndTheLineIsSetAgainAfterIt) {
  DoorCall c;
  std::string door_sys;
  c.h.programs().SetPlay([&c, &door_sys](const ChildRequest&) {
    door_sys = c.h.dir().Read("DOOR.SYS");
    // The door sets the port up its own way, as doors did.
    ComSetLine(c.h.board(), 1, 300, 'E', 7, 2);
    return ChildResult{};
  });
  c.RunAs(5, false, [](Board& b) { RunDoor(b); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::vector<ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, "DOOR.BAT");
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"REMOTE"});
  EXPECT_EQ(runs[0].directory, c.h.dir().path());
  EXPECT_EQ(runs[0].streams, ChildStreams::kTerminal);
  EXPECT_EQ(runs[0].line_com, 1);
  EXPECT_EQ(runs[0].environment, std::vector<std::string>{"TERM=dumb"});
  EXPECT_EQ(runs[0].stop, (std::vector<const std::atomic<bool>*>{&c.h.board().Ending,
                                                                 &c.h.board().StopRequested}));
  EXPECT_EQ(door_sys, "ANN CALLER\r\n1\r\n2400\r\n42\r\nM\r\nS\r\n");
  EXPECT_EQ(c.h.modem().Line(), (platform::LineSettings{2400, 8, 'N', 1}));
}

TEST(Doors, ALocalDoorHasTheConsole) {
  DoorCall c;
  std::string door_sys;
  c.h.programs().SetPlay([&c, &door_sys](const ChildRequest&) {
    door_sys = c.h.dir().Read("DOOR.SYS");
    return ChildResult{2, 0, false};
  });
  c.RunAs(9, true, [](Board& b) {
    b.call.ScreenType = 2;
    RunDoor(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::vector<ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, std::vector<std::string>{"LOCAL"});
  EXPECT_EQ(runs[0].streams, ChildStreams::kConsole);
  EXPECT_TRUE(runs[0].environment.empty());
  EXPECT_EQ(door_sys, "THE SYSOP\r\n0\r\n2400\r\n120\r\nG\r\nS\r\n");
  // A door that cannot be started says nothing: the menu simply comes back.
  EXPECT_EQ(c.h.AllOutput(), "");
}

TEST(Doors, TheMainMenuRunsTheDoorFromItsLevelOn) {
  for (const uint8_t level : {1, 2, 8}) {
    DoorCall c;
    c.RunAs(level, false, [](Board& b) {
      b.call.NeedLogon = false;
      MainMenu(b);
    });
    ASSERT_TRUE(c.h.Expect("Select Option: "));
    c.Type("D");
    if (level < 2) {
      EXPECT_TRUE(c.h.Expect("You Must Have An Access Level Of At Least 2 To Enter The Doors"));
    }
    EXPECT_TRUE(c.h.Expect("Select Option: "));
    c.h.DropCarrier();
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.Runs().size(), level < 2 ? 0u : 1u) << "level " << int{level};
  }
}

// The sysop's keys during a door act at once, the door going on: F1 switches
// the chat flag, F4 and a digit give the level, ALT-T and minutes add time
// (the caller hears of it once the door is over), F9 shows the key help; a
// plain key goes nowhere. The boxes float over the door's screen, which goes
// on being written under them, and each goes at the next key: when the door
// is over its screen is as the door wrote it, with no piece of a box, and the
// status window is drawn again. The door had the whole screen meanwhile.
TEST(Doors, TheSysopsKeysActDuringTheDoorAndItsScreenKeepsNoBox) {
  DoorCall c;
  const auto door_row = [](int row) { return "door row " + std::to_string(row) + " of the game"; };
  c.h.programs().SetPlay([&](const ChildRequest& request) {
    Board& b = c.h.board();
    platform::Keyboard& keys = b.platform.keyboard;
    platform::TextScreen& screen = b.platform.screen;
    EXPECT_EQ(screen.TextRows(), platform::TextScreen::kRows);
    screen.PutText("\x1b[2J");
    for (int row = 1; row <= 8; ++row)
      screen.PutText(door_row(row) + "\r\n");
    const std::string sent = c.h.AllOutput();

    keys.PushExtended(0x3B);  // F1
    EXPECT_FALSE(request.while_running());
    EXPECT_TRUE(b.console.SysopAvailable);

    keys.PushExtended(0x3E);  // F4, then 7
    keys.Push('7', 0);
    EXPECT_FALSE(request.while_running());
    EXPECT_EQ(b.call.AccessLevel, 7);
    EXPECT_EQ(screen.RowText(3).substr(1, 29), "\xBA The New Access Level Is:  7");
    // The door writes on under the box.
    screen.PutText("\x1b[3;1Hdoor writes row 3 again");
    EXPECT_EQ(screen.RowText(3).substr(1, 29), "\xBA The New Access Level Is:  7");

    keys.PushExtended(platform::scan::kAltT);  // ALT-T, then 5 and Enter
    for (char key : std::string("5\r"))
      keys.Push(static_cast<uint8_t>(key), 0);
    EXPECT_FALSE(request.while_running());
    EXPECT_EQ(b.call.SysopAddedMinutes, 5);
    // The access box went with the new key; the time box is up, the minutes
    // typed beside it, and nothing of the typing went into the door's screen.
    EXPECT_EQ(screen.RowText(3), "\xC8" + std::string(22, '\xCD') + "\xBC");
    EXPECT_EQ(screen.RowText(2).substr(24), "5");

    keys.Push('x', 0);        // a plain key: nobody's
    keys.PushExtended(0x43);  // F9
    EXPECT_FALSE(request.while_running());
    EXPECT_EQ(screen.RowText(1), "\xD5" + std::string(77, '\xCD') + "\xB8");
    screen.PutText("\x1b[5;1Hrow 5 under the help\x1b[K\x1b[10;1H");
    EXPECT_EQ(screen.RowText(5).substr(0, 8), "\xB3  ALT-T");
    EXPECT_FALSE(request.while_running());
    // Nothing went to the caller while the door had the line.
    EXPECT_EQ(c.h.AllOutput(), sent);
    return ChildResult{};
  });
  c.RunAs(5, false, [](Board& b) {
    b.call.LoggedOn = true;
    b.console.StatusWindow = true;
    ClearScreen(b, true);
    RunDoor(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.ScreenRow(1), door_row(1));
  EXPECT_EQ(c.h.ScreenRow(2), door_row(2));
  EXPECT_EQ(c.h.ScreenRow(3), "door writes row 3 again");
  EXPECT_EQ(c.h.ScreenRow(4), door_row(4));
  EXPECT_EQ(c.h.ScreenRow(5), "row 5 under the help");
  for (int row = 6; row <= 8; ++row)
    EXPECT_EQ(c.h.ScreenRow(row), door_row(row));
  EXPECT_EQ(c.h.ScreenRow(9), "");
  // The board's own lines after the door, where the door left the cursor.
  EXPECT_EQ(c.h.ScreenRow(11), " SYSOP added 5 minutes");
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint8_t glyph = c.h.Cell(column, row).character;
      EXPECT_TRUE(glyph < 0xB3 || glyph > 0xDA) << column << "," << row;
    }
  }
  EXPECT_EQ(c.h.ScreenRow(23), std::string(78, '\xCD'));
  EXPECT_EQ(c.h.ScreenRow(24).substr(0, 18), " NAME: ANN CALLER ");
  EXPECT_EQ(c.h.board().platform.screen.TextRows(), 22);
  EXPECT_EQ(c.h.AllOutput().substr(c.h.AllOutput().size() - 27), " \r\n SYSOP added 5 minutes\r\n");
}

// The keys that need the caller's line end the door first, then do what they
// do: F7 throws the caller off (level 0 saved), F8 breaks in for a chat, F10
// ends the program without saving the caller.
TEST(Doors, ThrowOffBreakInAndExitEndTheDoorFirst) {
  struct Case {
    const char* what;
    uint8_t key;
    std::string told;  // what the caller hears after the door
    int exit_code;
    uint8_t stored_level;
  };
  const std::vector<Case> cases = {
      {"F7", 0x41, "  YOUR PRESENCE IS NO LONGER DESIRED ON THIS SYSTEM!\r\n", 0, 0},
      {"F8", 0x42, "ANN CALLER, this is the SYSOP breaking in!\r\n", 0, 5},
      {"F10", 0x44, " \r\n", 0, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DoorCall c;
    bool asked = false;
    c.h.programs().SetPlay([&](const ChildRequest& request) {
      c.h.board().platform.keyboard.PushExtended(k.key);
      asked = request.while_running();
      // The chat's key is still the caller's, after the door.
      EXPECT_EQ(c.h.board().sysop.BreakIn, false);
      return ChildResult{0, 128 + 1, true};
    });
    c.RunAs(5, false, [](Board& b) {
      b.call.LoggedOn = true;
      RunDoor(b);
    });
    if (k.key == 0x42) {
      ASSERT_TRUE(c.h.Expect(k.told));
      c.Type("\x11");
    }
    EXPECT_EQ(c.h.WaitForExit(), k.exit_code);
    EXPECT_TRUE(asked);
    EXPECT_NE(c.h.AllOutput().find(k.told), std::string::npos) << Visible(c.h.AllOutput());
    EXPECT_EQ(c.h.board().Ending, k.key == 0x44);
    EXPECT_EQ(ReadUserLevel(c.h.board(), 1), k.stored_level);
  }
}

TEST(DosShell, ARemoteSysopGetsRcttyOnTheLine) {
  DoorCall c;
  c.h.programs().SetPlay([&c](const ChildRequest&) {
    ComSetLine(c.h.board(), 1, 1200, 'O', 7, 1);
    return ChildResult{};
  });
  uint64_t took_ms = 0;
  c.RunAs(9, false, [&took_ms](Board& b) {
    b.config.MAINDRV = "BBS/";
    const uint64_t start = b.platform.clock.MonotonicMs();
    RunDosShell(b);
    took_ms = b.platform.clock.MonotonicMs() - start;
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), "\x1b[2JType EXIT <CR> to return to Orbinex\n\r");
  const std::vector<ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, c.h.dir().File("BBS/RCTTY.BAT"));
  EXPECT_TRUE(runs[0].arguments.empty());
  EXPECT_EQ(runs[0].streams, ChildStreams::kTerminal);
  EXPECT_EQ(c.h.modem().Line(), (platform::LineSettings{2400, 8, 'N', 1}));
  // A shell that ran needs no wait.
  EXPECT_LT(took_ms, 100u);
}

TEST(DosShell, ALocalShellIsTheInterpreterAtTheConsole) {
  DoorCall c;
  c.RunAs(9, true, [](Board& b) {
    b.platform.screen.PutText("the menu");
    RunDosShell(b);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::vector<ChildRequest> runs = c.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, "COMMAND.COM");
  EXPECT_EQ(runs[0].streams, ChildStreams::kConsole);
  // The local screen was cleared for the text; the raw text goes to the port
  // even in a local call, but no screen clear does.
  EXPECT_EQ(c.h.ScreenRow(1), "Type EXIT <CR> to return to Orbinex");
  EXPECT_EQ(c.h.AllOutput(), "Type EXIT <CR> to return to Orbinex\n\r");
}

TEST(DosShell, AFailedRunIsReportedAndWaitedOn) {
  struct Case {
    int dos_error;
    const char* text;
  };
  for (const Case& test : {Case{2, "Can't Find Command.Com"}, Case{8, "Not Enough Memory"},
                           Case{11, "DOSERROR = 11"}, Case{13, "DOSERROR = 13"}}) {
    DoorCall c;
    c.h.programs().SetPlay([&test](const ChildRequest&) {
      return ChildResult{test.dos_error, 0, false};
    });
    uint64_t took_ms = 0;
    c.RunAs(9, false, [&took_ms](Board& b) {
      const uint64_t start = b.platform.clock.MonotonicMs();
      RunDosShell(b);
      took_ms = b.platform.clock.MonotonicMs() - start;
    });
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_EQ(c.h.AllOutput(),
              std::string("\x1b[2JType EXIT <CR> to return to Orbinex\n\r") + test.text + "\n\r");
    EXPECT_GE(took_ms, 5000u) << test.text;
    EXPECT_LT(took_ms, 5100u) << test.text;
  }
}

TEST(DosShell, NobodyBelowTheSysopsLevelGetsTheShellOnTheLine) {
  for (const uint8_t level : {1, 5, 8, 10, 255}) {
    DoorCall c;
    c.RunAs(level, false, [](Board& b) { RunDosShell(b); });
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_TRUE(c.Runs().empty()) << "level " << int{level};
    EXPECT_EQ(c.h.AllOutput(), "\a\a\aUnauthorized Action Requested - Restricted Access.\r\n")
        << "level " << int{level};
  }
}

// Every way from the main menu to the shell (the sysop menu's D, the sysop's
// file menu's D, through the sysop menu or the file menu), tried by callers
// of every level but the sysop's: none of them starts a shell.
TEST(DosShell, NoMenuPathLeadsACallerBelowTheSysopsLevelToTheShell) {
  const std::vector<std::string> paths = {"#D", "#FD", "F#D", "F#", "#"};
  for (const uint8_t level : {1, 5, 8, 10}) {
    for (const std::string& path : paths) {
      DoorCall c;
      c.RunAs(level, false, [](Board& b) {
        b.call.NeedLogon = false;
        MainMenu(b);
      });
      ASSERT_TRUE(c.h.Expect("Select Option: "));
      c.Type(path);
      c.h.Settle(10'000);
      c.h.DropCarrier();
      ASSERT_EQ(c.h.WaitForExit(), 0);
      for (const ChildRequest& run : c.Runs()) {
        EXPECT_NE(run.command, "COMMAND.COM") << "level " << int{level} << " " << path;
        EXPECT_EQ(run.command.find("RCTTY"), std::string::npos)
            << "level " << int{level} << " " << path;
      }
    }
  }
}

}  // namespace

namespace {

// DOS doors: the door and the remote shell ask for DOSEMUL's emulator and
// the board's drives, so that a DOS batch file among them runs in DOSBox;
// NONE (or nothing) asks for none.
TEST(Doors, TheDoorAndTheRemoteShellNameTheDosEmulatorAndTheDrives) {
  struct Case {
    const char* dosemul;
    const char* emulator;
  };
  for (const Case& test :
       {Case{"dosbox", "dosbox"}, Case{"/opt/x/bin/dosbox-x", "/opt/x/bin/dosbox-x"},
        Case{"NONE", ""}, Case{"", ""}}) {
    DoorCall c;
    c.RunAs(9, false, [&test](Board& b) {
      b.config.DOSEMUL = test.dosemul;
      b.config.Drives['D' - 'A'] = "/srv/doors";
      RunDoor(b);
      RunDosShell(b);
    });
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::vector<ChildRequest> runs = c.Runs();
    ASSERT_EQ(runs.size(), 2u) << test.dosemul;
    for (const ChildRequest& run : runs) {
      EXPECT_EQ(run.dos_emulator, test.emulator) << run.command;
      EXPECT_EQ(run.drives['D' - 'A'], "/srv/doors") << run.command;
    }
  }
}

}  // namespace
