/*
 * Checks how ReadConfiguration turns the lines of ORBI.CNF into the board's SystemConfig, and what
 * it shows on the local screen when a value or the file itself is no good. Most rules are rows of
 * one table: each row's lines are written to a fresh board, read, and handed to the row's own
 * check. Line ends, the Ctrl-Z end of file, a missing file and the reset of old values have tests
 * of their own, since they need exact bytes or a prepared board. The last tests read the ORBI.CNF
 * of the board folder itself and hold it against the keys and folders it must have.
 */
#include "core/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "tests/harness/board_harness.h"

namespace {

// One row of the table: the lines of the file, and a function that checks the settings read from
// them. The name appears in the trace of a failure, and a row that gives no screen text demands an
// empty first row.
struct ConfigCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void(const SystemConfig&)> check;
  // What the local screen shows on its first row afterwards.
  const char* screen_row1 = "";
};

// An empty list leaves the board without a configuration file. The missing-file test depends on
// that, and the tests of exact bytes then write the file themselves.
HarnessOptions WithLines(std::vector<std::string> lines) {
  HarnessOptions options;
  options.config = std::move(lines);
  return options;
}

// Numbers the lines from 0, so an entry's text tells which occurrence filled it: n = 22 ends with
// "Entry 21".
std::vector<std::string> Repeat(const std::string& key, int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.push_back(key + " Entry " + std::to_string(i));
  return lines;
}

// Built on the first call and kept until the program ends, so the reference stays good for the
// caller's loop.
const std::vector<ConfigCase>& Cases() {
  static const std::vector<ConfigCase> cases = {
      {"port 1 is the first port's base",
       {"COMPORT 1"},
       [](const SystemConfig& c) {
         // The port number and the base address are separate fields: the number is kept as written
         // and the base is derived from it.
         EXPECT_EQ(c.COMPORT, 1);
         EXPECT_EQ(c.PortBase, 0x3F8);
       }},
      {"port 2 is the second port's base",
       {"COMPORT 2"},
       [](const SystemConfig& c) { EXPECT_EQ(c.PortBase, 0x2F8); }},
      {"port 7 is the second port's base too",
       {"COMPORT 7"},
       [](const SystemConfig& c) {
         // The number 7 is stored unchanged although its base is that of port 2.
         EXPECT_EQ(c.COMPORT, 7);
         EXPECT_EQ(c.PortBase, 0x2F8);
       }},
      {"the base follows the last COMPORT read",
       {"COMPORT 2", "COMPORT 1"},
       [](const SystemConfig& c) { EXPECT_EQ(c.PortBase, 0x3F8); }},
      {"a trailing blank makes a number 0",
       {"TFACTOR 10 "},
       [](const SystemConfig& c) { EXPECT_EQ(c.TFACTOR, 0); }},
      {"leading blanks are skipped",
       {"TFACTOR    45"},
       [](const SystemConfig& c) { EXPECT_EQ(c.TFACTOR, 45); }},
      {"a letter in a number makes it 0",
       {"MDMDELY 5O0"},
       [](const SystemConfig& c) { EXPECT_EQ(c.MDMDELY, 0); }},
      {"an empty number is 0",
       {"TFACTOR 30", "TFACTOR"},
       [](const SystemConfig& c) { EXPECT_EQ(c.TFACTOR, 0); }},
      {"a dollar sign reads hexadecimal digits",
       {"TOPBAUD $960", "DFACTOR $ff"},
       [](const SystemConfig& c) {
         // $960 is 9 x 256 + 6 x 16 = 2400. The digits may be in lower case, so $ff is 255.
         EXPECT_EQ(c.TOPBAUD, 2400);
         EXPECT_EQ(c.DFACTOR, 255);
       }},
      {"a dollar sign alone or with a bad digit is 0",
       {"TOPBAUD $", "DFACTOR $1G"},
       [](const SystemConfig& c) {
         // One bad digit spoils the whole number: $1G gives 0, not the 1 read before the G.
         EXPECT_EQ(c.TOPBAUD, 0);
         EXPECT_EQ(c.DFACTOR, 0);
       }},
      {"a sign is taken before decimal digits",
       {"TFACTOR +12", "DFACTOR -1", "MINBAUD -"},
       [](const SystemConfig& c) {
         // A negative number wraps in the 16-bit field, so -1 becomes 0xFFFF. A sign with no
         // digits behind it is 0.
         EXPECT_EQ(c.TFACTOR, 12);
         EXPECT_EQ(c.DFACTOR, 0xFFFF);
         EXPECT_EQ(c.MINBAUD, 0);
       }},
      {"one-byte keys keep the low 8 bits, 16-bit keys the low 16",
       {"MESS_OK 257", "TOTFILE 260", "TFACTOR 65537", "AUTOVAL 261"},
       [](const SystemConfig& c) {
         // 257 is 0x101 and keeps 1, 260 is 0x104 and keeps 4, and 65537 is 0x10001 and keeps 1 in
         // a 16-bit field.
         EXPECT_EQ(c.MESS_OK, 1);
         EXPECT_EQ(c.TOTFILE, 4);
         EXPECT_EQ(c.TFACTOR, 1);
         EXPECT_EQ(c.AUTOVAL, 5);
         // The range test sees the cut value: 261 has become 5 and is accepted, though 9 is
         // refused.
         EXPECT_TRUE(c.AutoValidate);
       }},
      {"a switch in lower case is off",
       {"OPEN_BD true", "ANSISCR True"},
       [](const SystemConfig& c) {
         EXPECT_FALSE(c.OPEN_BD);
         EXPECT_FALSE(c.ANSISCR);
       }},
      {"a switch is on only for exactly TRUE",
       {"OPEN_BD TRUE", "ANSISCR TRUE "},
       [](const SystemConfig& c) {
         // The blank after the second TRUE makes it a different text, so that switch stays off.
         EXPECT_TRUE(c.OPEN_BD);
         EXPECT_FALSE(c.ANSISCR);
       }},
      {"the eighth character is skipped whatever it is",
       {"BBSNAMEXThe Board", "MENUDRV:MENUS/"},
       [](const SystemConfig& c) {
         // A key is seven characters and the value begins at the ninth, so neither the X nor the
         // colon reaches the value.
         EXPECT_EQ(c.BBSNAME, "The Board");
         EXPECT_EQ(c.MENUDRV, "MENUS/");
       }},
      {"a text value is taken untrimmed",
       {"BBSNAME   Spaced Out  "},
       [](const SystemConfig& c) { EXPECT_EQ(c.BBSNAME, "  Spaced Out  "); }},
      {"a text is cut to its capacity",
       {"BBSNAME " + std::string(50, 'N'), "MODMSTR " + std::string(90, 'M'),
        "MAINDRV " + std::string(60, 'D')},
       [](const SystemConfig& c) {
         // The capacities differ by key: 40 characters for the board's name, 80 for a modem
         // string, 52 for a path. The excess is dropped without a message.
         EXPECT_EQ(c.BBSNAME, std::string(40, 'N'));
         EXPECT_EQ(c.MODMSTR, std::string(80, 'M'));
         EXPECT_EQ(c.MAINDRV, std::string(52, 'D'));
       }},
      {"only the first 255 characters of a line are read",
       {"TOPBAUD 1" + std::string(246, ' ') + "TFACTOR 30"},
       [](const SystemConfig& c) {
         // "TOPBAUD 1" and 246 blanks make exactly 255 characters. TFACTOR begins at the 256th and
         // is dropped, not taken as a line of its own, and the blanks left behind the 1 turn
         // TOPBAUD into 0.
         EXPECT_EQ(c.TOPBAUD, 0);
         EXPECT_EQ(c.TFACTOR, 0);
       }},
      {"three list lines fill entries 0, 1 and 2",
       {"MSDESCR General", "MSDESCR Games", "MSDESCR Sysop"},
       [](const SystemConfig& c) {
         // Each occurrence goes to the next free entry, so the order of the lines in the file
         // decides the numbering.
         EXPECT_EQ(c.MSDESCR[0], "General");
         EXPECT_EQ(c.MSDESCR[1], "Games");
         EXPECT_EQ(c.MSDESCR[2], "Sysop");
         EXPECT_EQ(c.MSDESCR[3], "");
       }},
      {"lists are counted apart and cut to 25 characters",
       {"FLDESCR Files", "SECDESC FILES/", "FLDESCR " + std::string(30, 'F')},
       [](const SystemConfig& c) {
         // The SECDESC line between the two FLDESCR lines does not use up an entry of theirs: the
         // second FLDESCR still lands in entry 1.
         EXPECT_EQ(c.FLDESCR[0], "Files");
         EXPECT_EQ(c.FLDESCR[1], std::string(25, 'F'));
         EXPECT_EQ(c.SECDESC[0], "FILES/");
         EXPECT_EQ(c.SECDESC[1], "");
       }},
      {"an occurrence beyond the 21st is ignored", Repeat("FLDESCR", 22),
       [](const SystemConfig& c) {
         // The 22 lines carry Entry 0 to Entry 21. The last one must neither wrap round to entry 0
         // nor overwrite entry 20.
         EXPECT_EQ(c.FLDESCR[0], "Entry 0");
         EXPECT_EQ(c.FLDESCR[20], "Entry 20");
       }},
      {"the last occurrence of a single value wins",
       {"TFACTOR 10", "BBSNAME First", "TFACTOR 20", "BBSNAME Second"},
       [](const SystemConfig& c) {
         EXPECT_EQ(c.TFACTOR, 20);
         EXPECT_EQ(c.BBSNAME, "Second");
       }},
      {"the section numbers follow the last TOTFILE",
       {"TOTFILE 9", "TOTFILE 5"},
       [](const SystemConfig& c) {
         // Uploads take the section before the last and private files the last one. TOTFILE 5
         // gives 4 and 5, replacing the 8 and 9 derived from the first line.
         EXPECT_EQ(c.UploadsSection, 4);
         EXPECT_EQ(c.PrivateSection, 5);
       }},
      {"AUTOVAL 0 is refused with a message",
       {"AUTOVAL 0"},
       [](const SystemConfig& c) { EXPECT_FALSE(c.AutoValidate); },
       "ERROR IN AUTO_VALIDATE VALUE"},
      {"AUTOVAL 9 is refused with a message",
       {"AUTOVAL 9"},
       [](const SystemConfig& c) { EXPECT_FALSE(c.AutoValidate); },
       "ERROR IN AUTO_VALIDATE VALUE"},
      {"AUTOVAL 5 validates new users at level 5",
       {"AUTOVAL 5"},
       [](const SystemConfig& c) {
         // The flag is separate from the level: a refused value, such as 0 or 9, leaves it off,
         // and a later good value turns it on.
         EXPECT_TRUE(c.AutoValidate);
         EXPECT_EQ(c.AUTOVAL, 5);
       }},
      {"the last AUTOVAL decides",
       {"AUTOVAL 9", "AUTOVAL 8"},
       [](const SystemConfig& c) { EXPECT_TRUE(c.AutoValidate); },
       "ERROR IN AUTO_VALIDATE VALUE"},
      {"a key in lower case is ignored",
       {"tfactor 30", "Bbsname Lower"},
       [](const SystemConfig& c) {
         // Keys are matched with their case, so both settings keep their empty defaults.
         EXPECT_EQ(c.TFACTOR, 0);
         EXPECT_EQ(c.BBSNAME, "");
       }},
      {"short and unknown lines are ignored",
       {"TFACT", "", "TFACTO 5", "XYZZYXX 7", "TFACTOR 12"},
       [](const SystemConfig& c) { EXPECT_EQ(c.TFACTOR, 12); }},
      {"a key alone gives an empty value",
       {"BBSNAME Old", "BBSNAME", "MODMANS ATA", "MODMANS "},
       [](const SystemConfig& c) {
         // A line of just the seven characters is long enough to count, and it clears the value an
         // earlier line had set.
         EXPECT_EQ(c.BBSNAME, "");
         EXPECT_EQ(c.MODMANS, "");
       }},
      {"without the device keys both ports have the telnet modem on loopback",
       {"COMPORT 1"},
       [](const SystemConfig& c) {
         // The COMPORT line sets no device. It is needed because a board given no lines at all
         // would have no file to read.
         for (const LineDeviceConfig& d : c.LineDevices) {
           EXPECT_EQ(d.kind, LineDeviceKind::kModem);
           EXPECT_EQ(d.listeners,
                     (std::vector<ListenerConfig>{{ListenerKind::kTelnet, "127.0.0.1", 2323}}));
         }
         EXPECT_EQ(c.CONNECT, 2400);
         EXPECT_EQ(c.PRINTER, "");
       }},
      {"each port's device is named by its key",
       {"COM1DEV TELNET 0.0.0.0:23", "COM2DEV SERIAL /dev/ttyUSB0"},
       [](const SystemConfig& c) {
         // COM1DEV fills entry 0 and COM2DEV entry 1. A network listener makes the port a modem,
         // while SERIAL names a host device instead.
         EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kModem);
         EXPECT_EQ(c.LineDevices[0].listeners,
                   (std::vector<ListenerConfig>{{ListenerKind::kTelnet, "0.0.0.0", 23}}));
         EXPECT_EQ(c.LineDevices[1].kind, LineDeviceKind::kSerial);
         EXPECT_EQ(c.LineDevices[1].device, "/dev/ttyUSB0");
       }},
      {"a raw line and no line",
       {"COM1DEV RAW 127.0.0.1:4000", "COM2DEV NONE"},
       [](const SystemConfig& c) {
         EXPECT_EQ(c.LineDevices[0].listeners,
                   (std::vector<ListenerConfig>{{ListenerKind::kRawTcp, "127.0.0.1", 4000}}));
         EXPECT_EQ(c.LineDevices[1].kind, LineDeviceKind::kNone);
       }},
      {"one line, several listeners, each ringing it",
       {"COM1DEV TELNET 0.0.0.0:23 SSH 0.0.0.0:22  RAW 127.0.0.1:4000 WEB 127.0.0.1:8023"},
       [](const SystemConfig& c) {
         // The value is read as pairs of a kind and an address, kept in the order written. The
         // double blank before RAW makes no difference.
         EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kModem);
         EXPECT_EQ(c.LineDevices[0].listeners,
                   (std::vector<ListenerConfig>{{ListenerKind::kTelnet, "0.0.0.0", 23},
                                                {ListenerKind::kSsh, "0.0.0.0", 22},
                                                {ListenerKind::kRawTcp, "127.0.0.1", 4000},
                                                {ListenerKind::kWeb, "127.0.0.1", 8023}}));
       }},
      {"port 0 asks for any free port",
       {"COM1DEV TELNET 127.0.0.1:0 SSH 127.0.0.1:00000"},
       [](const SystemConfig& c) {
         // Any run of zeros reads as port 0, and an entry with port 0 is valid rather than a
         // missing port.
         EXPECT_EQ(c.LineDevices[0].listeners,
                   (std::vector<ListenerConfig>{{ListenerKind::kTelnet, "127.0.0.1", 0},
                                                {ListenerKind::kSsh, "127.0.0.1", 0}}));
       }},
      {"a listener's callers' character set follows its address",
       {"COM1DEV TELNET 0.0.0.0:23 UTF8 RAW 0.0.0.0:24 SSH 0.0.0.0:22 CP437 WEB 0.0.0.0:80"},
       [](const SystemConfig& c) {
         // The word applies to the listener just before it. The raw and web listeners name none
         // and get kChosen.
         EXPECT_EQ(c.LineDevices[0].listeners,
                   (std::vector<ListenerConfig>{
                       {ListenerKind::kTelnet, "0.0.0.0", 23, ListenerCharset::kUtf8},
                       {ListenerKind::kRawTcp, "0.0.0.0", 24, ListenerCharset::kChosen},
                       {ListenerKind::kSsh, "0.0.0.0", 22, ListenerCharset::kCp437},
                       {ListenerKind::kWeb, "0.0.0.0", 80, ListenerCharset::kChosen}}));
       }},
      {"no character set for the web page (it shows the PC's), none but the two, none alone",
       {"COM1DEV WEB 0.0.0.0:80 CP437", "COM2DEV TELNET 0.0.0.0:23 LATIN1"},
       [](const SystemConfig& c) {
         // Either mistake costs the port its whole device, not just the character set.
         EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kNone);
         EXPECT_EQ(c.LineDevices[1].kind, LineDeviceKind::kNone);
       }},
      {"a character set without a listener is no device",
       {"COM1DEV UTF8 TELNET 0.0.0.0:23"},
       [](const SystemConfig& c) { EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kNone); }},
      {"a device value that is no device leaves the port without one",
       {"COM1DEV telnet 127.0.0.1:2323", "COM2DEV TELNET 127.0.0.1:99999"},
       [](const SystemConfig& c) {
         // The kind must be in capitals, and 99999 is above the highest TCP port, 65535.
         EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kNone);
         EXPECT_EQ(c.LineDevices[1].kind, LineDeviceKind::kNone);
       }},
      {"one bad listener leaves the port without any",
       {"COM1DEV TELNET 127.0.0.1:23 SSH", "COM2DEV TELNET 127.0.0.1:23 SSL 127.0.0.1:22"},
       [](const SystemConfig& c) {
         // The first value ends with a kind that has no address, the second has an unknown kind.
         // The good TELNET listener in front is dropped along with it.
         EXPECT_EQ(c.LineDevices[0].kind, LineDeviceKind::kNone);
         EXPECT_EQ(c.LineDevices[1].kind, LineDeviceKind::kNone);
       }},
      {"the printer and the built-in modem's connect speed",
       {"PRINTER /dev/usb/lp0", "CONNECT 9600"},
       [](const SystemConfig& c) {
         EXPECT_EQ(c.PRINTER, "/dev/usb/lp0");
         EXPECT_EQ(c.CONNECT, 9600);
       }},
      {"DOS doors run in DOSBox unless DOSEMUL names another emulator or NONE",
       {"COMPORT 1"},
       [](const SystemConfig& c) { EXPECT_EQ(c.DOSEMUL, "dosbox"); }},
      {"DOSEMUL names the emulator's program",
       {"DOSEMUL /opt/dosbox-x/bin/dosbox-x"},
       [](const SystemConfig& c) { EXPECT_EQ(c.DOSEMUL, "/opt/dosbox-x/bin/dosbox-x"); }},
      {"each DRIVE_ key maps its drive to a host directory, taken as written",
       {"DRIVE_C /srv/dos/c/", "DRIVE_Z ../z ", "DRIVE_c /lower", "DRIVE_1 /digit", "DRIVE_ /x"},
       [](const SystemConfig& c) {
         // The letter's distance from A is the index: C is 2 and Z is 25. Comparing the whole map
         // also shows that the lower-case letter, the digit and the missing letter filled no
         // entry, while the blank after ../z is kept.
         platform::DriveMap expected{};
         expected['C' - 'A'] = "/srv/dos/c/";
         expected['Z' - 'A'] = "../z ";
         EXPECT_EQ(c.Drives, expected);
       }},
      {"every key of the file is read",
       {"OPEN_BD TRUE",
        "BBSNAME Orbinex",
        "MAINDRV ./",
        "MENUDRV MENUS/",
        "MESSDRV MSGS/",
        "BULLDRV BULLETIN/",
        "USERDRV USERS/",
        "ANSISCR TRUE",
        "TOPBAUD 9600",
        "MINBAUD 1200",
        "MODMSTR ATZ{~ATE0V0S0=0",
        "MODMHNG ATH",
        "MODMRES ATZ",
        "MODMOFF ATH1",
        "MODMANS ATA",
        "MDMDELY 250",
        "AUTOVAL 2",
        "TFACTOR 30",
        "MESS_OK 1",
        "FILE_OK 2",
        "DOOR_OK 3",
        "UPLOADS 4",
        "PRIVATE 9",
        "TOTFILE 6",
        "MESSPRV 8",
        "TOTMESS 7",
        "PMSAREA 5",
        "DFACTOR 4"},
       [](const SystemConfig& c) {
         EXPECT_TRUE(c.OPEN_BD);
         EXPECT_EQ(c.BBSNAME, "Orbinex");
         EXPECT_EQ(c.MAINDRV, "./");
         EXPECT_EQ(c.MENUDRV, "MENUS/");
         EXPECT_EQ(c.MESSDRV, "MSGS/");
         EXPECT_EQ(c.BULLDRV, "BULLETIN/");
         EXPECT_EQ(c.USERDRV, "USERS/");
         EXPECT_TRUE(c.ANSISCR);
         EXPECT_EQ(c.TOPBAUD, 9600);
         EXPECT_EQ(c.MINBAUD, 1200);
         // The modem string is stored character for character; reading it gives its { and ~ no
         // special treatment.
         EXPECT_EQ(c.MODMSTR, "ATZ{~ATE0V0S0=0");
         EXPECT_EQ(c.MODMHNG, "ATH");
         EXPECT_EQ(c.MODMRES, "ATZ");
         EXPECT_EQ(c.MODMOFF, "ATH1");
         EXPECT_EQ(c.MODMANS, "ATA");
         EXPECT_EQ(c.MDMDELY, 250);
         EXPECT_EQ(c.AUTOVAL, 2);
         EXPECT_TRUE(c.AutoValidate);
         EXPECT_EQ(c.TFACTOR, 30);
         EXPECT_EQ(c.MESS_OK, 1);
         EXPECT_EQ(c.FILE_OK, 2);
         EXPECT_EQ(c.DOOR_OK, 3);
         EXPECT_EQ(c.UPLOADS, 4);
         EXPECT_EQ(c.PRIVATE, 9);
         EXPECT_EQ(c.TOTFILE, 6);
         EXPECT_EQ(c.MESSPRV, 8);
         EXPECT_EQ(c.TOTMESS, 7);
         EXPECT_EQ(c.PMSAREA, 5);
         EXPECT_EQ(c.DFACTOR, 4);
         // No line sets these three: the line format is 8 data bits, no parity and 1 stop bit
         // whatever the file says.
         EXPECT_EQ(c.Parity, 'N');
         EXPECT_EQ(c.DataBits, 8);
         EXPECT_EQ(c.StopBits, 1);
       }},
  };
  return cases;
}

TEST(ReadConfiguration, TableOfCases) {
  for (const ConfigCase& c : Cases()) {
    // The checks run inside the row's function, so without this trace a failure would not say
    // which row it belongs to.
    SCOPED_TRACE(c.name);
    // A new board for each row, so no setting or screen text carries over to the next.
    BoardHarness h(WithLines(c.lines));
    ASSERT_TRUE(ReadConfiguration(h.board()));
    c.check(h.board().config);
    // Checked for every row, so a message shown for good input fails the test as well.
    EXPECT_EQ(h.ScreenRow(1), c.screen_row1);
  }
}

TEST(ReadConfiguration, BadAutoValidateMessageEndsItsLine) {
  BoardHarness h(WithLines({"AUTOVAL 0"}));
  ASSERT_TRUE(ReadConfiguration(h.board()));
  EXPECT_EQ(h.ScreenRow(1), "ERROR IN AUTO_VALIDATE VALUE");
  // Rows and columns count from 1: the cursor at the start of row 2 shows that the message ended
  // its line.
  EXPECT_EQ(h.screen().CursorRow(), 2);
  EXPECT_EQ(h.screen().CursorColumn(), 1);
}

TEST(ReadConfiguration, LinesEndedByLineFeedAloneAreReadToo) {
  BoardHarness h(WithLines({}));
  h.dir().Write("ORBI.CNF", "TFACTOR 30\nBBSNAME Unix Ends\n");
  ASSERT_TRUE(ReadConfiguration(h.board()));
  EXPECT_EQ(h.board().config.TFACTOR, 30);
  EXPECT_EQ(h.board().config.BBSNAME, "Unix Ends");
}

// A DOS text file ends at its Ctrl-Z: what follows (an editor's padding,
// old settings) is not read.
TEST(ReadConfiguration, TheFileEndsAtACtrlZ) {
  BoardHarness h(WithLines({}));
  // The Ctrl-Z cuts the name's line short but does not discard it. TFACTOR 99 and DFACTOR 7 come
  // after it, so the first keeps 30 and the second stays 0.
  h.dir().Write("ORBI.CNF", "TFACTOR 30\r\nBBSNAME Before\x1a\r\nTFACTOR 99\r\nDFACTOR 7\r\n");
  ASSERT_TRUE(ReadConfiguration(h.board()));
  EXPECT_EQ(h.board().config.TFACTOR, 30);
  EXPECT_EQ(h.board().config.BBSNAME, "Before");
  EXPECT_EQ(h.board().config.DFACTOR, 0);
}

// Bare CR line ends are lines too, mixed with CR LF and LF; an empty line
// between them is only an empty line.
TEST(ReadConfiguration, LinesEndedByABareCarriageReturnAreLines) {
  BoardHarness h(WithLines({}));
  // The two carriage returns in a row make the empty line. The last line has no end at all and
  // must still be read.
  h.dir().Write("ORBI.CNF", "TFACTOR 30\rBBSNAME Old Mac\r\rDFACTOR 4\r\nMESS_OK 2\nFILE_OK 3");
  ASSERT_TRUE(ReadConfiguration(h.board()));
  const SystemConfig& c = h.board().config;
  EXPECT_EQ(c.TFACTOR, 30);
  EXPECT_EQ(c.BBSNAME, "Old Mac");
  EXPECT_EQ(c.DFACTOR, 4);
  EXPECT_EQ(c.MESS_OK, 2);
  EXPECT_EQ(c.FILE_OK, 3);
}

TEST(ReadConfiguration, MissingFileLeavesTheMessageWithoutLineEnd) {
  BoardHarness h(WithLines({}));
  EXPECT_FALSE(ReadConfiguration(h.board()));
  EXPECT_EQ(h.ScreenRow(1), "YOU MUST RUN THE CONFIG.EXE PROGRAM FIRST!");
  EXPECT_EQ(h.screen().CursorRow(), 1);
  // The message is 42 characters long and the cursor stays right behind it, in column 43.
  EXPECT_EQ(h.screen().CursorColumn(), 43);
}

TEST(ReadConfiguration, ReadingResetsTheCountedFieldsFirst) {
  BoardHarness h(WithLines({"MSDESCR Fresh"}));
  Board& b = h.board();
  b.config.TFACTOR = 99;
  b.config.MODMANS = "ATA";
  // If this count were not reset, the first MSDESCR line would go to entry 3 instead of entry 0.
  b.config.MsDescrCount = 3;
  ASSERT_TRUE(ReadConfiguration(b));
  EXPECT_EQ(b.config.TFACTOR, 0);
  EXPECT_EQ(b.config.MODMANS, "");
  EXPECT_EQ(b.config.MSDESCR[0], "Fresh");
}

}  // namespace

namespace {

// Opened in binary so that the line ends arrive as they are stored. A file that can't be opened
// gives an empty text, which the test below refuses first.
std::string ReadBoardFile(const std::string& name) {
  std::ifstream in(std::string(ORBINEX_BOARD_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The prefix is taken relative to the board folder, in the form the configuration gives it, with
// its slash at the end.
bool BoardFolderExists(const std::string& prefix) {
  return std::filesystem::is_directory(std::string(ORBINEX_BOARD_DIR) + "/" + prefix);
}

TEST(StarterConfiguration, EveryLineIsAKeyAndEndsWithCrLf) {
  const std::string cnf = ReadBoardFile("ORBI.CNF");
  ASSERT_FALSE(cnf.empty());
  ASSERT_TRUE(cnf.ends_with("\r\n"));
  // The starter file may hold these keys and no others, and each must be present. A key added to
  // that file has to be added here too; DOSEMUL and the DRIVE_ keys are not in the list.
  static const std::vector<std::string> kKnown = {
      "MSDESCR", "FLDESCR", "SECDESC", "COMPORT", "OPEN_BD", "BBSNAME", "MAINDRV", "MENUDRV",
      "MESSDRV", "BULLDRV", "USERDRV", "ANSISCR", "TOPBAUD", "MINBAUD", "MODMSTR", "MODMHNG",
      "MODMRES", "MODMOFF", "MODMANS", "MDMDELY", "AUTOVAL", "TFACTOR", "MESS_OK", "FILE_OK",
      "DOOR_OK", "UPLOADS", "PRIVATE", "TOTFILE", "MESSPRV", "TOTMESS", "PMSAREA", "DFACTOR",
      "PRINTER", "COM1DEV", "COM2DEV", "CONNECT"};
  std::vector<std::string> seen;
  size_t start = 0;
  while (start < cnf.size()) {
    const size_t end = cnf.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = cnf.substr(start, end - start);
    // The search looks for the pair CR LF, so a line feed standing alone would be left inside the
    // line and is caught here.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // A shorter line gives a shorter key, and an empty line an empty one. Neither is in the list,
    // so the file can have no blank or remark lines.
    const std::string key = line.substr(0, 7);
    EXPECT_NE(std::find(kKnown.begin(), kKnown.end(), key), kKnown.end()) << line;
    seen.push_back(key);
    // Steps over both characters of the line end.
    start = end + 2;
  }
  // The other direction: the loop above found no unknown key, this one finds those left out.
  // Repeated keys are fine, as the lists need them.
  for (const std::string& key : kKnown)
    EXPECT_NE(std::find(seen.begin(), seen.end(), key), seen.end()) << key << " is missing";
}

TEST(StarterConfiguration, ReadsAsAWorkingBoardOnTheLoopbackTelnetModem) {
  HarnessOptions options;
  options.config = {};
  BoardHarness h(options);
  h.dir().Write("ORBI.CNF", ReadBoardFile("ORBI.CNF"));
  ASSERT_TRUE(ReadConfiguration(h.board()));
  const SystemConfig& c = h.board().config;
  // An empty first row means that AUTOVAL was not refused.
  EXPECT_EQ(h.ScreenRow(1), "");
  EXPECT_EQ(c.BBSNAME, "Orbinex");
  EXPECT_EQ(c.COMPORT, 1);
  // Compares the whole device, so a second listener or a device path would fail too.
  EXPECT_EQ(
      c.LineDevices[0],
      (LineDeviceConfig{LineDeviceKind::kModem, {{ListenerKind::kTelnet, "127.0.0.1", 2323}}, ""}));
  EXPECT_EQ(c.MODMANS, "ATA");
  EXPECT_EQ(c.TFACTOR, 30);
  EXPECT_TRUE(c.AutoValidate);
  // Two is the least that gives uploads, at TOTFILE - 1, a section number of 1 or more.
  EXPECT_GE(c.TOTFILE, 2);
  EXPECT_GE(c.TOTMESS, 1);
  // List lines fill entries from 0 but sections count from 1, so the file needs an empty first
  // line in each list to keep names and section numbers in step.
  EXPECT_EQ(c.MSDESCR[0], "");
  EXPECT_EQ(c.FLDESCR[0], "");
  for (const std::string* prefix : {&c.MENUDRV, &c.BULLDRV, &c.MESSDRV, &c.USERDRV})
    EXPECT_TRUE(BoardFolderExists(*prefix)) << *prefix;
  // The last section is included: every file section needs both a name and an existing folder.
  for (int section = 1; section <= c.TOTFILE; ++section) {
    EXPECT_NE(c.FLDESCR[static_cast<size_t>(section)], "") << section;
    EXPECT_TRUE(BoardFolderExists(c.SECDESC[static_cast<size_t>(section)])) << section;
  }
  // Message sections are checked for a name alone; their common folder, MESSDRV, was checked
  // above.
  for (int section = 1; section <= c.TOTMESS; ++section)
    EXPECT_NE(c.MSDESCR[static_cast<size_t>(section)], "") << section;
}

}  // namespace
