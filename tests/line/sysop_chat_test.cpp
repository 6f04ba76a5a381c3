// The break-in chat in a local call: the sysop types at the console and sees
// the chat on the local screen, with the line and word buffers wrapping it.
#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "line/sysop_console.h"
#include "tests/core/bare_board.h"

namespace {

constexpr uint8_t kF8 = 0x42;

// A local call; once it is hung up nobody is on the line.
struct ChatBoard : BareBoard {
  ChatBoard() {
    board.call.CallerName = "JOHN DOE";
    board.call.ScreenType = 1;
  }
  // Breaks in and types the keys; the chat ends with the script's last key.
  void BreakIn(std::string_view keys) {
    this->keys.FunctionKey(kF8);
    this->keys.Type(keys);
    // The script hands over its first key once the board has waited.
    clock.Delay(2);
    PollSysopKeys(board);
  }
};

TEST(BreakInChat, OpensWithTheCallersNameAndEndsWithCtrlQ) {
  ChatBoard b;
  b.BreakIn("hello there\r\x11");
  EXPECT_EQ(b.Row(1), "JOHN DOE, this is the SYSOP breaking in!");
  EXPECT_EQ(b.Row(2), "Sysop - press ^Q twice to exit.");
  EXPECT_EQ(b.Row(5), "hello there");
  EXPECT_EQ(b.keys.Left(), 0u);
  EXPECT_FALSE(b.board.sysop.BreakIn);
  EXPECT_FALSE(b.board.console.SysopAvailable);
  EXPECT_FALSE(b.board.call.ChatColours);
}

TEST(BreakInChat, LeavesTheSysopAvailableWhenHeAlreadyWas) {
  ChatBoard b;
  b.board.console.SysopAvailable = true;
  b.BreakIn("\x11");
  EXPECT_TRUE(b.board.console.SysopAvailable);
  EXPECT_FALSE(b.board.sysop.BreakIn);
}

TEST(Chat, AWordTypedPastColumnSeventySixMovesToTheNextLine) {
  ChatBoard b;
  const std::string first = std::string(70, 'a') + " ";
  b.BreakIn(first + "wxyzuv" + "q\r\x11");
  EXPECT_EQ(b.Row(5), std::string(70, 'a'));
  EXPECT_EQ(b.Row(6), "wxyzuvq");
}

TEST(Chat, ALineLongerThanSeventyTwoEndsAtTheNextBlank) {
  ChatBoard b;
  b.BreakIn(std::string(73, 'b') + " c\r\x11");
  EXPECT_EQ(b.Row(5), std::string(73, 'b'));
  EXPECT_EQ(b.Row(6), "c");
}

TEST(Chat, BackspaceTakesBackACharacter) {
  ChatBoard b;
  b.BreakIn("abx\bc\r\x11");
  EXPECT_EQ(b.Row(5), "abc");
}

TEST(Chat, TheSysopsLinesAfterTheFirstAreInHisColour) {
  ChatBoard b;
  b.board.call.ScreenType = 2;
  b.BreakIn("ab\rcd\r\x11");
  EXPECT_EQ(b.Row(5), "ab");
  EXPECT_EQ(b.screen.ReadCell(1, 5).attribute, 0x07);
  EXPECT_EQ(b.Row(6), "cd");
  // Bright red on black: the console side's colour, set at the line's first key.
  EXPECT_EQ(b.screen.ReadCell(1, 6).attribute, 0x0C);
  EXPECT_EQ(b.screen.ReadCell(2, 6).attribute, 0x0C);
}

TEST(Chat, EndsWhenTheCallIsGone) {
  ChatBoard b;
  b.board.call.LocalCall = false;
  Chat(b.board);
  EXPECT_FALSE(b.board.call.ChatColours);
  EXPECT_EQ(b.Row(1), "");
}

TEST(Chat, SixSilentMinutesHangUpAndEndTheChat) {
  ChatBoard b;
  b.BreakIn("hi");
  EXPECT_FALSE(b.board.call.LocalCall);
  EXPECT_FALSE(b.board.sysop.BreakIn);
  EXPECT_EQ(b.Row(5), "hi");
}

}  // namespace
