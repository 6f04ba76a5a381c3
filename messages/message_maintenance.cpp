#include "messages/message_maintenance.h"

#include <optional>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "messages/message_base.h"
#include "platform/dos/dos_file.h"

namespace {

std::string TempListPath(Board& board) {
  return board.Path("TEMP.FIL");
}

// "O12.MSG*O9.MSG" gives "12" and "9"; nullopt for a line of another shape.
std::optional<std::pair<std::string, std::string>> ParseRenameLine(std::string_view line) {
  const size_t star = line.find('*');
  if (line.size() < 2 || line.front() != 'O' || star == std::string_view::npos) return {};
  const size_t old_dot = line.find('.');
  if (old_dot == std::string_view::npos || old_dot > star) return {};
  const std::string_view right = line.substr(star + 1);
  if (right.empty() || right.front() != 'O') return {};
  const size_t new_dot = right.find('.');
  if (new_dot == std::string_view::npos) return {};
  return std::pair{std::string(line.substr(1, old_dot - 1)),
                   std::string(right.substr(1, new_dot - 1))};
}

}  // namespace

void MarkDeleted(Board& board, int position) {
  if (position < 1) return;
  MessageRecord& m = MessageAt(board, position);
  m.Deleted = true;
  SendLine(board, "Msg #" + std::to_string(m.Number) + " Deleted");
  board.messages.index.Dirty = true;
  Pause(board, 1000);
}

void MarkUndeleted(Board& board, int position) {
  if (position < 1) return;
  MessageRecord& m = MessageAt(board, position);
  m.Deleted = false;
  board.messages.index.Dirty = true;
  SendLine(board, "Msg #" + std::to_string(m.Number) + " Undeleted");
  Pause(board, 100);
}

void DeleteThread(Board& board, std::string_view tag) {
  for (int p = 1; p <= board.messages.index.count; ++p) {
    if (MessageAt(board, p).Subject == tag) MarkDeleted(board, p);
  }
  Pause(board, 1000);
}

void UndeleteThread(Board& board, std::string_view tag) {
  for (int p = 1; p <= board.messages.index.count; ++p) {
    if (MessageAt(board, p).Subject == tag) MarkUndeleted(board, p);
  }
  Pause(board, 1500);
}

void RetagThread(Board& board, std::string_view old_subject, std::string_view new_subject) {
  for (int p = 1; p <= board.messages.index.count; ++p) {
    MessageRecord& m = MessageAt(board, p);
    if (m.Subject == old_subject) m.Subject = CutTo(new_subject, kSubjectCapacity);
  }
  board.messages.index.Dirty = true;
}

void PackMessages(Board& board) {
  // A pack rewrites MESSAGES.BBS and renames texts: over a file of more than
  // 200 records it would drop the records past the 200th and rename texts to
  // the numbers those records still name.
  if (board.messages.index.OverfullFile) {
    SendLine(board, "MESSAGES.BBS holds more than 200 messages: not packed.");
    return;
  }
  SendLine(board, "Packing Messages!");
  std::vector<uint16_t> deleted;
  for (int p = 1; p <= board.messages.index.count; ++p) {
    const MessageRecord& m = MessageAt(board, p);
    if (m.Deleted) deleted.push_back(m.Number);
  }
  // The index without the deleted records reaches the disk before their
  // texts are erased: a stop between the two leaves texts no record names,
  // never a record whose text is gone.
  SaveLiveMessages(board);
  for (const uint16_t number : deleted) {
    if (!platform::TryEraseFile(MessageTextPath(board, number))) {
      LocalLine(board, "CAN'T FIND " + MessageFileName(number));
      Pause(board, 3000);
    }
  }
  LoadMessageIndex(board);
  if (AskKey(board, "Re-number Messages (Y/N)? ") == 'Y') {
    RenumberMessages(board);
    RetagFromList(board);
  }
  SaveMessageIndex(board);
  LoadMessageIndex(board);
}

void RenumberMessages(Board& board) {
  platform::DosFile list;
  const std::string list_path = TempListPath(board);
  if (!list.Open(list_path, platform::DosFile::Mode::kCreate)) {
    platform::FileErrorStop(list_path, "create");
  }
  SendLine(board, "Re-Numbering Messages!");
  for (int p = 1; p <= board.messages.index.count; ++p) {
    MessageRecord& m = MessageAt(board, p);
    const auto new_number = static_cast<uint16_t>(p);
    if (m.Number == new_number) continue;
    const std::string old_name = MessageFileName(m.Number);
    const std::string new_name = MessageFileName(new_number);
    SendLine(board, "Renamed " + old_name + " to " + new_name);
    list.WriteLine(old_name + "*" + new_name);
    // A text that is already missing is renumbered all the same; the reader
    // reports it as missing under its new number.
    const std::string old_path = MessageTextPath(board, m.Number);
    if (platform::FileExists(old_path)) {
      platform::RenameFile(old_path, MessageTextPath(board, new_number));
    }
    m.Number = new_number;
    Pause(board, 500);
  }
  list.Close();
}

void RetagFromList(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  platform::DosFile list;
  if (!list.Open(TempListPath(board), platform::DosFile::Mode::kRead)) {
    LocalLine(board, "CAN'T FIND TEMP.FIL");
    Pause(board, 3000);
    return;
  }
  while (const std::optional<std::string> line = list.ReadLine()) {
    const auto numbers = ParseRenameLine(CutTo(*line, 80));
    if (!numbers) continue;
    RetagThread(board, "MSG " + numbers->first, "MSG " + numbers->second);
    Pause(board, 500);
  }
  list.Close();
}
