/*
 * Packs and unpacks the messages of the console socket, and turns a screen into the changes a
 * console needs. AppendConsoleMessage adds to an outgoing buffer, and TakeConsoleMessage eats
 * whole messages from an incoming one that the caller fills as bytes arrive. ScreenUpdate and
 * ApplyScreenUpdate are the two ends of one format, so a change to the header, the cell order or
 * the limits must be made in both. No state is kept here: the caller remembers what a console was
 * last shown.
 */
#include "platform/console/console_protocol.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

constexpr size_t kHeaderSize = 3;
constexpr size_t kScreenHeader = 4;  // cursor column, row, bells (16 bits)
constexpr size_t kRunHeader = 4;     // first cell, count (16 bits each)
// Changed cells this close together go as one run: a run's header costs as
// much as two cells.
constexpr int kJoinGap = 2;
constexpr int kCells = TextScreen::kColumns * TextScreen::kRows;

void Append16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The bytes go through uint8_t because a signed char of 0x80 or more would spread its sign over
// the other byte. The bytes 0x34, 0x12 give 0x1234. The caller must know that at + 1 lies within
// `bytes`.
uint16_t Read16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// A new message type must be listed here too, or TakeConsoleMessage calls it malformed.
bool KnownType(uint8_t type) {
  switch (static_cast<ConsoleMessage>(type)) {
    case ConsoleMessage::kHello:
    case ConsoleMessage::kKeys:
    case ConsoleMessage::kWelcome:
    case ConsoleMessage::kRefused:
    case ConsoleMessage::kStatus:
    case ConsoleMessage::kScreen:
    case ConsoleMessage::kEnd:
      return true;
  }
  return false;
}

}  // namespace

void AppendConsoleMessage(std::string& out, ConsoleMessage type, std::string_view payload) {
  payload = payload.substr(0, std::min(payload.size(), kMaxConsolePayload));
  out.push_back(static_cast<char>(type));
  Append16(out, static_cast<uint32_t>(payload.size()));
  out.append(payload);
}

ConsoleRead TakeConsoleMessage(std::string& in, ConsoleMessage& type, std::string& payload) {
  if (in.empty()) return ConsoleRead::kIncomplete;
  // Checked on the first byte alone, so a stream out of step is found at once and not after
  // waiting for a payload that may never come.
  if (!KnownType(static_cast<uint8_t>(in[0]))) return ConsoleRead::kMalformed;
  if (in.size() < kHeaderSize) return ConsoleRead::kIncomplete;
  const size_t length = Read16(in, 1);
  if (in.size() < kHeaderSize + length) return ConsoleRead::kIncomplete;
  type = static_cast<ConsoleMessage>(in[0]);
  payload.assign(in, kHeaderSize, length);
  in.erase(0, kHeaderSize + length);
  return ConsoleRead::kMessage;
}

std::string HelloPayload(ConsoleWish wish) {
  return {static_cast<char>(kConsoleProtocolVersion), static_cast<char>(wish)};
}

bool ReadHello(std::string_view payload, ConsoleWish& wish) {
  if (payload.size() != 2 || static_cast<uint8_t>(payload[0]) != kConsoleProtocolVersion)
    return false;
  const auto asked = static_cast<ConsoleWish>(payload[1]);
  if (asked != ConsoleWish::kConsole && asked != ConsoleWish::kStatusLine) return false;
  wish = asked;
  return true;
}

std::string ScreenUpdate(const TextScreen::Shown* shown, const TextScreen::Shown& now,
                         uint64_t bells) {
  auto differs = [&](int k) {
    const size_t at = static_cast<size_t>(k);
    return shown == nullptr || !(shown->cells[at] == now.cells[at]);
  };
  std::string runs;
  for (int i = 0; i < kCells; ++i) {
    if (!differs(i)) continue;
    int last = i;  // the run's last changed cell
    // The bound lets two unchanged cells lie between changed ones. With cells 10 and 13 changed,
    // 13 - 10 is 3, and one run of four cells costs 4 + 8 bytes, the same as two runs of 4 + 2.
    // With 10 and 14 changed the search stops, and 14 starts a run of its own.
    for (int k = i + 1; k < kCells && k - last <= kJoinGap + 1; ++k)
      if (differs(k)) last = k;
    Append16(runs, static_cast<uint32_t>(i));
    Append16(runs, static_cast<uint32_t>(last + 1 - i));
    for (int k = i; k <= last; ++k) {
      runs.push_back(static_cast<char>(now.cells[static_cast<size_t>(k)].character));
      runs.push_back(static_cast<char>(now.cells[static_cast<size_t>(k)].attribute));
    }
    i = last;
  }
  const uint64_t told = std::min<uint64_t>(bells, 0xFFFF);
  // A moved cursor or a bell alone still makes a message: the four header bytes and no runs.
  if (shown != nullptr && runs.empty() && told == 0 && shown->cursor_column == now.cursor_column &&
      shown->cursor_row == now.cursor_row)
    return {};
  std::string payload;
  payload.push_back(static_cast<char>(now.cursor_column));
  payload.push_back(static_cast<char>(now.cursor_row));
  Append16(payload, static_cast<uint32_t>(told));
  payload += runs;
  return payload;
}

bool ApplyScreenUpdate(std::string_view payload, TextScreen& screen) {
  if (payload.size() < kScreenHeader) return false;
  const int column = static_cast<uint8_t>(payload[0]);
  const int row = static_cast<uint8_t>(payload[1]);
  if (column < 1 || column > TextScreen::kColumns || row < 1 || row > TextScreen::kRows)
    return false;
  const uint16_t bells = Read16(payload, 2);
  struct Run {
    size_t at;  // where its cells begin in the payload
    int first;
    int count;
  };
  // The runs are all checked before the first cell is written, so a message that goes wrong near
  // its end leaves the screen as it was.
  std::vector<Run> runs;
  for (size_t at = kScreenHeader; at < payload.size();) {
    if (payload.size() - at < kRunHeader) return false;
    const int first = Read16(payload, at);
    const int count = Read16(payload, at + 2);
    at += kRunHeader;
    if (count == 0 || first + count > kCells ||
        payload.size() - at < static_cast<size_t>(count) * 2)
      return false;
    runs.push_back({at, first, count});
    at += static_cast<size_t>(count) * 2;
  }
  for (const Run& run : runs) {
    for (int k = 0; k < run.count; ++k) {
      const int index = run.first + k;
      const size_t byte = run.at + static_cast<size_t>(k) * 2;
      // Cells are numbered from 0, row by row, but columns and rows from 1: cell kColumns is
      // column 1 of row 2.
      screen.WriteCell(index % TextScreen::kColumns + 1, index / TextScreen::kColumns + 1,
                       static_cast<uint8_t>(payload[byte]),
                       static_cast<uint8_t>(payload[byte + 1]));
    }
  }
  screen.SetCursor(column, row);
  if (bells > 0) screen.PutChar(7);
  return true;
}

}  // namespace platform
