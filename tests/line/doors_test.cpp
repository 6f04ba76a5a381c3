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
