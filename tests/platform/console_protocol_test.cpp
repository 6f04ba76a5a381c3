// The attached console's messages: framing as bytes arrive split and joined,
// and screen updates that take a console's copy of the screen to the board's
// exactly, sending only what changed.
#include "platform/console/console_protocol.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::ConsoleMessage;
using platform::ConsoleRead;
using platform::TextScreen;

// Exercises both halves of the console protocol: messages cut back out of a byte stream, and
// screen updates worked out between two snapshots. The update tests share one path: ShownOf copies
// the board's screen, ScreenUpdate encodes its difference from an earlier snapshot,
// ApplyScreenUpdate writes that into the mirror, and ExpectSame compares the two. As an update
// holds only differences, the mirror must already show the earlier snapshot when it is applied.
TextScreen::Shown ShownOf(TextScreen& screen) {
  TextScreen::Shown shown;
  screen.CopyShown(shown);
  return shown;
}

// A differing cell ends this helper at once, before the cursor checks, but not the test that
// called it.
void ExpectSame(TextScreen& mirror, TextScreen& board) {
  const TextScreen::Shown a = ShownOf(mirror);
  const TextScreen::Shown b = ShownOf(board);
  for (size_t i = 0; i < a.cells.size(); ++i) {
    ASSERT_EQ(a.cells[i], b.cells[i]) << "cell " << i;
  }
  EXPECT_EQ(a.cursor_column, b.cursor_column);
  EXPECT_EQ(a.cursor_row, b.cursor_row);
}

TEST(ConsoleMessages, ComeWholeHoweverTheBytesAreSplit) {
  std::string stream;
  platform::AppendConsoleMessage(stream, ConsoleMessage::kHello,
                                 platform::HelloPayload(platform::ConsoleWish::kConsole));
  // The literal is split because a 7 right after \x3E would be read as part of the hex escape; the
  // explicit length 4 keeps both zero bytes.
  platform::AppendConsoleMessage(stream, ConsoleMessage::kKeys,
                                 std::string("\0\x3E"
                                             "7\0",
                                             4));
  // 300 does not fit in one byte, so both bytes of the length count.
  platform::AppendConsoleMessage(stream, ConsoleMessage::kStatus, std::string(300, 'x'));
  // Type H, then the payload length 2 with its low byte first, then the payload: version 1 and the
  // wish C.
  EXPECT_EQ(stream.substr(0, 5), std::string("H\x02\x00\x01\x43", 5));
  // A step of 1 cuts even the length in half; the last step delivers all three messages at once.
  for (size_t step : {size_t{1}, size_t{2}, size_t{7}, stream.size()}) {
    SCOPED_TRACE(step);
    std::string in;
    std::vector<std::pair<ConsoleMessage, std::string>> got;
    for (size_t at = 0; at < stream.size(); at += step) {
      in += stream.substr(at, step);
      ConsoleMessage type{};
      std::string payload;
      // One chunk can complete several messages, so this takes until none is whole; the unfinished
      // rest stays in the buffer for the next chunk.
      while (platform::TakeConsoleMessage(in, type, payload) == ConsoleRead::kMessage)
        got.emplace_back(type, payload);
    }
    ASSERT_EQ(got.size(), 3u);
    platform::ConsoleWish wish{};
    EXPECT_TRUE(platform::ReadHello(got[0].second, wish));
    EXPECT_EQ(wish, platform::ConsoleWish::kConsole);
    EXPECT_EQ(got[1].first, ConsoleMessage::kKeys);
    EXPECT_EQ(got[1].second, std::string("\0\x3E"
                                         "7\0",
                                         4));
    EXPECT_EQ(got[2].second, std::string(300, 'x'));
    EXPECT_TRUE(in.empty());
  }
}

TEST(ConsoleMessages, AnUnknownTypeOrHelloIsMalformed) {
  std::string in = "Z\x01\x00x";
  ConsoleMessage type{};
  std::string payload;
  // The unknown type is refused from the first bytes, without waiting for a whole message.
  EXPECT_EQ(platform::TakeConsoleMessage(in, type, payload), ConsoleRead::kMalformed);
  platform::ConsoleWish wish{};
  EXPECT_FALSE(platform::ReadHello(std::string("\x02"
                                               "C"),
                                   wish));  // another version
  // The version is right, but Q is no known wish.
  EXPECT_FALSE(platform::ReadHello(std::string("\x01"
                                               "Q"),
                                   wish));
  // A valid hello with one byte too many is refused, so the length must match exactly.
  EXPECT_FALSE(platform::ReadHello(std::string("\x01"
                                               "C"
                                               "C"),
                                   wish));
}

TEST(ScreenUpdates, TakeACopyToTheBoardsScreenSendingOnlyWhatChanged) {
  TextScreen board;
  board.PutText("\x1b[1;33;44mYELLOW ON BLUE\x1b[0m\r\n\xC9\xCD\xBB plain");
  board.WriteCell(80, 25, 'Z', 0x4F);
  TextScreen mirror;
  const TextScreen::Shown first = ShownOf(board);
  // With no earlier snapshot every cell is sent: 4 + 4 + 4000 = 4008 bytes.
  const std::string full = platform::ScreenUpdate(nullptr, first, 0);
  // The cursor, no bell, one run of every cell.
  EXPECT_EQ(full.size(), 4u + 4u + 2u * 2000u);
  ASSERT_TRUE(platform::ApplyScreenUpdate(full, mirror));
  ExpectSame(mirror, board);
  // No change and no bell give an empty string, so there is nothing to send.
  EXPECT_EQ(platform::ScreenUpdate(&first, first, 0), "");

  // Two cells far apart go as two runs; cells two apart as one.
  board.WriteCell(1, 10, 'a', 0x07);
  // Columns 1 and 4 have two unchanged cells between them. One run of four costs 4 + 8 = 12 bytes,
  // the same as two runs of one at 6 each.
  board.WriteCell(4, 10, 'b', 0x07);
  board.WriteCell(70, 20, 'c', 0x0E);
  const TextScreen::Shown second = ShownOf(board);
  const std::string update = platform::ScreenUpdate(&first, second, 0);
  EXPECT_EQ(update.size(), 4u + (4u + 2u * 4u) + (4u + 2u));
  ASSERT_TRUE(platform::ApplyScreenUpdate(update, mirror));
  ExpectSame(mirror, board);

  // The cursor alone, and a bell.
  board.PutText("\x1b[7;9H\a\a");
  const TextScreen::Shown third = ShownOf(board);
  const std::string moved = platform::ScreenUpdate(&second, third, 2);
  // Column 9, row 7, then a bell count of 2, and no runs since no cell changed.
  EXPECT_EQ(moved, std::string("\x09\x07\x02\x00", 4));
  const uint64_t bells = mirror.Bells();
  ASSERT_TRUE(platform::ApplyScreenUpdate(moved, mirror));
  ExpectSame(mirror, board);
  // Two bells in one update ring the mirror once.
  EXPECT_EQ(mirror.Bells(), bells + 1);
}

TEST(ScreenUpdates, RandomScreensComeAcrossExactly) {
  // The fixed seed makes every run of the test draw the same screens.
  std::mt19937 random(31);
  TextScreen board;
  TextScreen mirror;
  TextScreen::Shown shown = ShownOf(board);
  ASSERT_TRUE(platform::ApplyScreenUpdate(platform::ScreenUpdate(nullptr, shown, 0), mirror));
  for (int round = 0; round < 200; ++round) {
    const int changes = static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i)
      board.WriteCell(static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1,
                      static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    // The line feeds push the cursor down until the screen scrolls, which changes many cells and
    // the cursor in one update.
    if (round % 17 == 0) board.PutText("scrolled\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    const TextScreen::Shown now = ShownOf(board);
    const std::string update = platform::ScreenUpdate(&shown, now, 0);
    // A round may draw 0 changes, and its update is then empty.
    if (!update.empty()) {
      ASSERT_TRUE(platform::ApplyScreenUpdate(update, mirror));
    }
    ExpectSame(mirror, board);
    // Keeps the snapshot level with what the mirror now shows, the base for the next difference.
    shown = now;
  }
}

TEST(ScreenUpdates, OneThatDoesNotFitTheScreenChangesNothing) {
  struct Case {
    const char* name;
    std::string payload;
  };
  // Each payload breaks one rule. In the run past the end, CF 07 is cell 1999, the last of 2000
  // counted from 0, so a run of two reaches one too far although its four bytes are all there.
  const std::vector<Case> cases = {
      {"short header", std::string("\x01\x01\x00", 3)},
      {"column 0", std::string("\x00\x01\x00\x00", 4)},
      {"row 26", std::string("\x01\x1A\x00\x00", 4)},
      {"run past the last cell", std::string("\x01\x01\x00\x00\xCF\x07\x02\x00"
                                             "AAAA",
                                             12)},
      {"empty run", std::string("\x01\x01\x00\x00\x00\x00\x00\x00", 8)},
      {"cells cut short", std::string("\x01\x01\x00\x00\x00\x00\x02\x00"
                                      "AAA",
                                      11)},
      {"run header cut short", std::string("\x01\x01\x00\x00\x00\x00\x01", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen mirror;
    mirror.PutText("keep");
    EXPECT_FALSE(platform::ApplyScreenUpdate(c.payload, mirror));
    EXPECT_EQ(mirror.RowText(1), "keep");
    // Several payloads open with a valid cursor at column 1; finding it still at 5, after "keep",
    // shows that the header is not applied before the runs are checked.
    EXPECT_EQ(mirror.CursorColumn(), 5);
  }
}

}  // namespace
