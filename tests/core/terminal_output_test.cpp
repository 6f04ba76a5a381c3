// Terminal output as the caller and the sysop see it: each script opens the
// line as a call start does and runs the operations on the board's thread;
// the test then compares the caller's bytes, the local screen and the
// printer file.
#include "core/terminal_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/serial_driver.h"
#include "tests/harness/board_harness.h"

namespace {

using namespace std::string_literals;

// The letters repeat every 26, so a cut text shows where it was cut: Letters(100) would end in 'v'
// (99 % 26 = 21), while its first 80 end in 'b' (79 % 26 = 1).
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += static_cast<char>('a' + i % 26);
  return s;
}

// Waits on the board's thread until the caller's bytes are in the receive ring.
void AwaitReceived(Board& board, size_t count) {
  // A board that is ending also leaves the loop, so a script whose byte never comes does not wait
  // past the end of the run.
  while (static_cast<size_t>(board.serial.receive.count.load()) < count && !board.Ending)
    Pause(board, 1);
}

// The cases fill the members by position, so a case that needs only the last one must spell out
// those before it, as the printer cases do with true and "".
struct OutputCase {
  const char* name;
  std::function<void(Board&)> script;
  std::string caller;                 // every byte the caller gets
  // Rows past those listed are not compared; an empty text asks for a blank row.
  std::vector<std::string> rows;      // the local screen's first rows
  bool carrier = true;                // the caller is connected
  std::string caller_keys{};          // arriving once the port is open
  std::vector<std::string> config{};  // extra ORBI.CNF lines
};

// The list is built once and lives to the end of the program, so the reference to a case that the
// board's thread uses stays valid.
const std::vector<OutputCase>& Cases() {
  static const std::vector<OutputCase> cases = {
      {"a text of 100 characters shows its first 80",
       [](Board& b) { SendText(b, Letters(100)); },
       Letters(80),
       {Letters(80)}},
      {"a line ends with CR and the line feed",
       [](Board& b) {
         SendLine(b, "Hello");
         SendLine(b, "World");
       },
       "Hello\r\nWorld\r\n",
       {"Hello", "World", ""}},
      {"a line of 100 characters sends its first 80, then the line end",
       [](Board& b) { SendLine(b, Letters(100)); },
       Letters(80) + "\r\n",
       {Letters(80), ""}},
      {"with line feeds off every line end is CR and a byte 0",
       [](Board& b) {
         // With no line feed the screen stays on row 1: the CR returns to column 1, the byte 0
         // takes that column and "Two" covers columns 2 to 4, over the rest of "One". The expected
         // texts need the s suffix, as a plain literal would end at its first byte 0.
         b.call.LineFeedChar = 0;
         SendLine(b, "One");
         SendLine(b, "Two");
       },
       "One\r\0Two\r\0"s,
       {"\0Two"s}},
      {"blank lines are lines of one blank; none for 0 or less",
       [](Board& b) {
         SendBlankLines(b, 0);
         SendBlankLines(b, -3);
         SendBlankLines(b, 2);
       },
       " \r\n \r\n",
       {"", "", ""}},
      {"without carrier texts and lines write nothing anywhere",
       [](Board& b) {
         SendText(b, "lost");
         SendLine(b, "gone");
         SendBlankLines(b, 2);
       },
       "",
       {""},
       false},
      {"without carrier colours and clears still go out",
       [](Board& b) {
         // The script sets no clear characters, and the clear goes out as a line feed and a CR.
         // Only the text is held back.
         SendText(b, "lost");
         SetColour(b, 'G');
         ClearScreen(b, false);
       },
       "\x1b[0;1;32;40m\n\r",
       {""},
       false},
      {"every colour letter's sequence; any other letter sends nothing",
       [](Board& b) {
         // Seven letters have a sequence, in the order of the expected bytes; 'r', the blank and
         // 'b' follow to show that small letters are not taken for capitals.
         for (char letter : std::string("BCGPRWYXr b"))
           SetColour(b, letter);
       },
       "\x1b[0;1;34;40m\x1b[0;1;36;40m\x1b[0;1;32;40m\x1b[0;1;35;40m\x1b[0;1;31;40m"
       "\x1b[0;1;37;40m\x1b[0;1;33;40m",
       {""}},
      {"a clear sends the caller's characters and a CR, and only clears the local screen",
       [](Board& b) {
         // This text would still stand in row 1 if the clear left the local screen alone, and
         // "Top" in row 1 shows the cursor went home.
         LocalLine(b, "left over");
         b.call.ClearScreenChars = "\x1b[2J";
         ClearScreen(b, false);
         SendText(b, "Top");
       },
       "\x1b[2J\rTop",
       {"Top", ""}},
      {"in a local call lines go to the local screen only",
       [](Board& b) {
         // The carrier is still up here, so it is the local call alone that keeps the colour and
         // the clear from the port.
         b.call.LocalCall = true;
         SendLine(b, "Local");
         SetColour(b, 'R');
         ClearScreen(b, false);
         SendText(b, "Still here");
       },
       "",
       {"Still here"}},
      {"raw text goes to the port even in a local call; its line end is the line feed, then CR",
       [](Board& b) {
         b.call.LocalCall = true;
         SendRawText(b, "raw ");
         SendRawLine(b, "line");
         SendRawText(b, "next");
       },
       "raw line\n\rnext",
       {"raw line", "next"}},
      {"raw text is cut to 255 characters",
       [](Board& b) { SendRawText(b, std::string(300, 'r')); },
       std::string(255, 'r'),
       {std::string(80, 'r'), std::string(80, 'r'), std::string(80, 'r'), std::string(15, 'r')}},
      {"raw text has no carrier test",
       [](Board& b) { SendRawLine(b, "shell"); },
       "shell\n\r",
       {"shell"},
       false},
      {"the one character for the caller only",
       [](Board& b) {
         SendRemoteChar(b, 'Q');
         LocalPutChar(b, 'L');
       },
       "Q",
       {"L"}},
      {"a caller's key typed during output is swallowed by the next text",
       [](Board& b) {
         // The byte arrives from another thread; without the wait the text could go out before
         // there is a key to swallow. ChatColours is the probe: a text that takes a key switches
         // it off, so the second text picks " plain".
         AwaitReceived(b, 1);
         b.call.ChatColours = true;
         SendText(b, "More");
         SendText(b, b.call.ChatColours ? " chat" : " plain");
         SendText(b, ComByteReady(b) ? " key left" : " key gone");
       },
       "More plain key gone",
       {"More plain key gone"},
       true,
       "k"},
      {"in a local call every line drops a waiting byte of the line before writing",
       [](Board& b) {
         AwaitReceived(b, 1);
         b.call.LocalCall = true;
         b.call.ChatColours = true;
         SendLine(b, "L1");
         // Had the text found the byte, it would have taken it as a key and
         // switched the chat colours off.
         SendText(b, b.call.ChatColours ? "kept" : "lost");
         SendText(b, ComByteReady(b) ? " left" : " gone");
       },
       "",
       {"L1", "kept gone"},
       true,
       "a"},
      {"the printer gets each line's text with CR LF",
       [](Board& b) {
         // Echo is on for the text too, which shows that only lines are printed. This case checks
         // the caller and the screen; the printer file's bytes have their own test below.
         b.call.PrinterEcho = true;
         SendLine(b, "Printed");
         SendText(b, "not a line");
         b.call.PrinterEcho = false;
         SendLine(b, "Not printed");
       },
       "Printed\r\nnot a lineNot printed\r\n",
       {"Printed", "not a lineNot printed"},
       true,
       "",
       {"PRINTER PRN.TXT"}},
      {"a printer that cannot be opened drops the echo silently",
       [](Board& b) {
         b.call.PrinterEcho = true;
         SendLine(b, "Echo");
       },
       "Echo\r\n",
       {"Echo", ""},
       true,
       "",
       {"PRINTER NO/SUCH/DIR/PRN.TXT"}},
  };
  return cases;
}

TEST(TerminalOutput, WhatTheCallerAndTheSysopSee) {
  for (const OutputCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    HarnessOptions options;
    // The case's lines are added after those the harness options already hold, which stay in
    // force.
    options.config.insert(options.config.end(), c.config.begin(), c.config.end());
    // A new board for each case keeps settings such as LineFeedChar or LocalCall from reaching the
    // next one.
    BoardHarness h(options);
    h.modem().SetCarrier(c.carrier);
    h.StartWith([&c, &h](Board& b) {
      // The script's result becomes the exit value, so a line that does not open fails the wait
      // below instead of giving misleading output.
      if (!BoardHarness::OpenLine(b)) return 1;
      // The caller's keys arrive once the port is open.
      h.Send(c.caller_keys);
      // Clearing after the line is open makes row 1 the first row the script writes, whatever
      // opening left there.
      ClearLocalScreen(b);
      c.script(b);
      return 0;
    });
    // The outputs are read only after the board has ended, when nothing more can be written to
    // them.
    ASSERT_EQ(h.WaitForExit(), 0);
    EXPECT_EQ(h.AllOutput(), c.caller);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(h.ScreenRow(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  }
}

TEST(TerminalOutput, PrinterFileHoldsTheEchoedLinesCutTo80) {
  HarnessOptions options;
  options.config.push_back("PRINTER PRN.TXT");
  BoardHarness h(options);
  h.modem().SetCarrier(true);
  h.StartWith([](Board& b) {
    if (!BoardHarness::OpenLine(b)) return 1;
    b.call.PrinterEcho = true;
    SendLine(b, "First");
    // The printer gets the same cut as the caller: 80 of the 100 characters, then CR LF.
    SendLine(b, Letters(100));
    return 0;
  });
  ASSERT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(h.dir().Read("PRN.TXT"), "First\r\n" + Letters(80) + "\r\n");
}

TEST(TerminalOutput, SysopKeysTypedDuringOutputAreDiscardedAtTheNextLine) {
  BoardHarness h;
  h.modem().SetCarrier(true);
  h.TypeAtConsole("xyz");
  // Starting from 99 keeps a script that never reached the count from passing as an empty buffer.
  size_t left = 99;
  h.StartWith([&](Board& b) {
    if (!BoardHarness::OpenLine(b)) return 1;
    SendLine(b, "Listing");
    left = b.platform.keyboard.Waiting();
    return 0;
  });
  ASSERT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(h.AllOutput(), "Listing\r\n");
}

TEST(TerminalOutput, ColourSequencesColourTheLocalScreen) {
  BoardHarness h;
  h.modem().SetCarrier(true);
  h.StartWith([](Board& b) {
    if (!BoardHarness::OpenLine(b)) return 1;
    ClearLocalScreen(b);
    SetColour(b, 'R');
    SendText(b, "R");
    SetColour(b, 'C');
    SendText(b, "C");
    return 0;
  });
  ASSERT_EQ(h.WaitForExit(), 0);
  // Cells are named by column, then row. Red is 4 and cyan 3 in the attribute byte, and the bright
  // bit adds 8: 0x0C and 0x0B on black.
  EXPECT_EQ(h.Cell(1, 1), (platform::Cell{'R', 0x0C}));
  EXPECT_EQ(h.Cell(2, 1), (platform::Cell{'C', 0x0B}));
}

TEST(TerminalOutput, ClearWithTheStatusWindowDrawsItLocallyOnly) {
  BoardHarness h;
  h.modem().SetCarrier(true);
  h.StartWith([](Board& b) {
    if (!BoardHarness::OpenLine(b)) return 1;
    ClearScreen(b, true);
    return 0;
  });
  ASSERT_EQ(h.WaitForExit(), 0);
  EXPECT_EQ(h.AllOutput(), "\n\r");
  std::string screen;
  // The test does not fix where the window stands: text in any of the 25 rows is enough.
  for (int row = 1; row <= 25; ++row)
    screen += h.ScreenRow(row);
  EXPECT_NE(screen, "");
}

}  // namespace

namespace {

TEST(TerminalOutput, AnAnswerTypedInOneGoIsEchoedWhole) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.Call(2400));
  ASSERT_TRUE(h.Expect("What Is Your First & Last Name? "));
  // All eleven bytes go at once, so some can be waiting while the first are echoed; output that
  // swallowed them as it does keys typed during a listing would lose part of the name.
  h.Send("Smoke Test\r");
  EXPECT_TRUE(h.Expect("Smoke Test\r\nYour Name Is SMOKE TEST (Y/N)? "));
}

}  // namespace
