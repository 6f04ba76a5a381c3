#include "messages/message_base.h"

#include <string_view>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/terminal_output.h"
#include "messages/message_record.h"
#include "platform/dos/dos_file.h"

namespace {

std::string IndexPath(Board& board) {
  return board.Path(board.config.MESSDRV + std::string(kMessageIndexName));
}

// The whole file goes to a temporary file beside MESSAGES.BBS, flushed and
// renamed over it, so that a crash or a full disk leaves the old index or the
// new one, never a board without its index.
void WriteIndex(Board& board, bool live_only) {
  const MessageIndex& index = board.messages.index;
  // After the exit key nothing more is written.
  if (index.OverfullFile || board.Ending) return;
  std::string content;
  content.reserve(static_cast<size_t>(index.count) * kMessageRecordSize);
  for (int p = 1; p <= index.count; ++p) {
    const MessageRecord& record = index.slots[static_cast<size_t>(p)];
    // Deleted records are left out of the file only; the slots in memory keep them, so positions
    // in the two differ until the index is loaded again.
    if (live_only && record.Deleted) continue;
    const MessageRecordBytes bytes = EncodeMessageRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  content += index.Tail;
  platform::ReplaceFileAtomically(IndexPath(board), content);
}

}  // namespace

void LoadMessageIndex(Board& board) {
  MessageIndex& index = board.messages.index;
  index.count = 0;
  index.Dirty = false;
  index.NextNumber = 1;
  index.OverfullFile = false;
  index.Tail.clear();
  platform::DosFile file;
  // With no file the index stays empty and numbering starts at 1.
  if (!file.OpenIfPresent(IndexPath(board), platform::DosFile::Mode::kRead)) return;
  const uint32_t records = file.RecordCount(kMessageRecordSize);
  MessageRecordBytes bytes{};
  while (index.count < kMessageSlots && static_cast<uint32_t>(index.count) < records &&
         file.ReadRecord(static_cast<uint32_t>(index.count), bytes)) {
    // Counting up first puts file record 0 in slot 1, so slot 0 is never filled here.
    ++index.count;
    index.slots[static_cast<size_t>(index.count)] = DecodeMessageRecord(bytes);
  }
  // A short tail after the last whole record is not a record; it is kept
  // and written back after the records, so no byte of the file is lost.
  if (static_cast<uint32_t>(index.count) == records) {
    uint8_t block[kMessageRecordSize];
    while (const size_t n = file.Read(block))
      index.Tail.append(reinterpret_cast<const char*>(block), n);
  }
  file.Close();
  if (records > static_cast<uint32_t>(kMessageSlots)) {
    // Memory holds only the first records, so writing the index back would cut off the rest;
    // WriteIndex returns early on this flag.
    index.OverfullFile = true;
    LocalLine(board, "MESSAGES.BBS HOLDS " + std::to_string(records) +
                         " RECORDS: THE FIRST 200 ARE USED, THE FILE IS NOT WRITTEN");
    Pause(board, 3000);
  }
  if (index.count > 0) {
    // Numbering goes on from the last record, not from the count: three records ending in number
    // 57 give 58.
    index.NextNumber =
        static_cast<uint16_t>(index.slots[static_cast<size_t>(index.count)].Number + 1);
  }
}

void SaveMessageIndex(Board& board) {
  WriteIndex(board, false);
  board.messages.index.Dirty = false;
}

void SaveLiveMessages(Board& board) {
  WriteIndex(board, true);
}

std::string MessageFileName(uint16_t number) {
  return "O" + std::to_string(number) + ".MSG";
}

std::string MessageTextPath(Board& board, uint16_t number) {
  return board.Path(board.config.MESSDRV + MessageFileName(number));
}

std::string ReplyTag(uint16_t number) {
  return "MSG " + std::to_string(number);
}

MessageRecord& MessageAt(Board& board, int position) {
  return board.messages.index.slots[static_cast<size_t>(position)];
}

bool MayManage(Board& board, int position) {
  const MessageRecord& m = MessageAt(board, position);
  if (CallerIsSysop(board.call)) return true;
  if (m.Addressee == 0) return false;
  // The fields hold 16-bit user numbers: past 32,767 their sign bit is a
  // digit of the number.
  const uint16_t caller = board.call.UserNumber;
  return caller == static_cast<uint16_t>(m.Sender) || caller == static_cast<uint16_t>(m.Addressee);
}

// With PMSAREA 15, a caller below MESSPRV is kept out of section 15 and up, matching
// HighestMessageSection, which gives that caller 14.
bool InHiddenSection(Board& board, int position) {
  return MessageAt(board, position).Section >= board.config.PMSAREA &&
         board.call.AccessLevel < board.config.MESSPRV;
}

int HighestMessageSection(Board& board) {
  const SystemConfig& config = board.config;
  const int highest =
      board.call.AccessLevel >= config.MESSPRV ? config.TOTMESS : config.PMSAREA - 1;
  // The section table holds 20 sections, whatever the configuration says.
  if (highest > 20) return 20;
  // A PMSAREA of 0 would give -1 here; 0 means no section is open.
  return highest < 0 ? 0 : highest;
}

// Finds the first position whose number is at least the one given. Numbers 3, 7, 9: asking for 5
// gives 2, and 10 gives 4, one past the end. An empty index gives 0, so check the result before
// passing it to MessageAt.
int FirstPositionFrom(Board& board, uint16_t number) {
  const MessageIndex& index = board.messages.index;
  if (index.count == 0) return 0;
  for (int p = 1; p <= index.count; ++p) {
    if (index.slots[static_cast<size_t>(p)].Number >= number) return p;
  }
  return index.count + 1;
}

void ShowMessageSections(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  const int highest = HighestMessageSection(board);
  for (int n = 1; n <= highest; ++n) {
    const std::string& name = board.config.MSDESCR[static_cast<size_t>(n)];
    if (name.empty()) continue;
    const std::string nn = (n < 10 ? " " : "") + std::to_string(n);
    if (board.call.ScreenType > 1) {
      SendText(board, "  " + std::string(ColourSequenceOf('Y')) + nn +
                          std::string(ColourSequenceOf('B')) + " : ");
      SendLine(board, std::string(ColourSequenceOf('G')) + name);
    } else {
      SendLine(board, "  " + nn + " : " + name);
    }
  }
}
