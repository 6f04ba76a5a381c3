// Display screens and paged text files. A screen is sent unchanged, in blocks,
// to the caller and the local screen; a text file goes line by line through
// SendLine, filtered by its lines' first character and paged.
#include "core/display_screens.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/stored_text.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kCarriageReturn;

constexpr uint8_t kEndOfText = 26;  // Ctrl-Z
constexpr int kLinesPerPage = 16;
constexpr size_t kTextLineWidth = 80;
constexpr std::string_view kColourLetters = "BCGPRWY";
// A screen is read and sent in blocks this size; the carrier and the console
// keys are tested before each. Small enough to leave a loopback line in a few
// tens of microseconds, so a key or a hang-up is seen as soon as it was per byte.
constexpr size_t kScreenBlock = 512;

// A console key during a display: a function or Alt key goes to the sysop
// console, any other key is dropped.
void TakeConsoleKey(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  if (!keyboard.KeyWaiting()) return;
  if (keyboard.ReadKey() == 0) board.hooks.PollSysopKeys(board);
}

// A run of a screen to the caller and the local screen. What the transmit ring
// has room for goes in one piece; once the ring is full, a byte at a time with
// the carrier tested before each, so a caller gone on a stalled line ends the
// screen at the next byte and not after a whole block has waited out its
// time-outs.
void SendScreenRun(Board& board, std::span<const uint8_t> run) {
  while (!run.empty()) {
    size_t room = board.call.LocalCall ? run.size() : ComTransmitRoom(board);
    if (room == 0) {
      if (!CarrierPresent(board)) return;
      room = 1;
    }
    const std::span<const uint8_t> piece = run.first(std::min(room, run.size()));
    SendRemoteBytes(board, piece);
    LocalPut(board, piece);
    run = run.subspan(piece.size());
  }
}

struct Filter {
  char letter;
  char mark;  // 0: every line
};
constexpr Filter kFilters[] = {{'G', 0}, {'L', '*'}, {'C', '.'}, {'B', '_'}};

bool LineShown(char filter, std::string_view line) {
  for (const Filter& f : kFilters) {
    if (f.letter != filter) continue;
    return f.mark == 0 || (!line.empty() && line.front() == f.mark);
  }
  return false;
}

}  // namespace

void ShowScreen(Board& board, std::string_view name, char colour, bool pause) {
  const uint8_t type = board.call.ScreenType;
  const std::string extension = type == 2 ? ".ANS" : ".ASC";
  if (type == 3 && kColourLetters.find(colour) != std::string_view::npos) {
    SetColour(board, colour);
  }
  const std::string file_name = std::string(name) + extension;
  platform::DosFile file;
  if (!file.Open(board.Path(board.config.MENUDRV + file_name), platform::DosFile::Mode::kRead)) {
    SendLine(board, file_name + " Non-existent");
    Pause(board, 3000);
    return;
  }
  if (name != "PROTOCOL") ClearScreen(board, board.console.StatusWindow);
  std::array<uint8_t, kScreenBlock> block;
  bool more = true;
  while (more && CarrierPresent(board)) {
    TakeConsoleKey(board);
    // A key held down at the console keeps the buffer filled: no byte goes
    // out in such a pass, which slows the screen.
    if (board.platform.keyboard.KeyWaiting()) continue;
    const std::span<const uint8_t> read = std::span(block).first(file.Read(block));
    const auto end = std::ranges::find(read, kEndOfText);
    more = read.size() == block.size() && end == read.end();
    SendScreenRun(board, {read.begin(), end});
  }
  file.Close();
  if (pause) {
    SendBlankLines(board, 1);
    if (type > 1) SetColour(board, 'Y');
    AskKey(board, "Press Enter To Continue ");
  }
}

void ShowTextFile(Board& board, std::string_view path, bool non_stop, char filter,
                  TextAuthor author) {
  platform::DosFile file;
  if (!file.Open(board.Path(path), platform::DosFile::Mode::kRead)) {
    ClearScreen(board, board.console.StatusWindow);
    SendBlankLines(board, 1);
    SendLine(board, "File Non-existent");
    Pause(board, 1000);
    SendBlankLines(board, 1);
    return;
  }
  int lines_shown = 0;
  bool quit = false;
  while (!quit && CarrierPresent(board)) {
    TakeConsoleKey(board);
    const std::optional<std::string> line = file.ReadLine();
    if (!line) break;
    // A Ctrl-Z ends a DOS text file, as it ends a screen: the text before it
    // is the last line, and nothing after it reaches the caller.
    const size_t end_of_text = line->find(static_cast<char>(kEndOfText));
    if (end_of_text == 0) break;
    const bool last_line = end_of_text != std::string::npos;
    std::string text = CutTo(*line, std::min(end_of_text, kTextLineWidth));
    if (author == TextAuthor::kCaller) text = SafeStoredLine(text);
    if (LineShown(filter, text)) {
      SendLine(board, text);
      ++lines_shown;
    }
    if (last_line) break;
    if (non_stop || lines_shown != kLinesPerPage) continue;
    lines_shown = 0;
    SendBlankLines(board, 1);
    // Without carrier the answer is Enter and the read loop then ends.
    for (;;) {
      const char answer = AskKey(board, "Press Enter To Continue OR (Q) = QUIT -> ");
      if (answer == kCarriageReturn) {
        ClearScreen(board, board.console.StatusWindow);
        break;
      }
      if (answer == 'Q') {
        quit = true;
        break;
      }
      if (!CarrierPresent(board)) break;
    }
  }
  file.Close();
  FlushLocalKeys(board);
  SendBlankLines(board, 1);
  if (!quit && !board.screens.NoFinalPause) AskKey(board, "Press Enter To Continue ");
}
