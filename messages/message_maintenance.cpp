#include "messages/message_maintenance.h"

#include <optional>
#include <string>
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
  if (!SaveLiveMessages(board, "MESSAGES NOT PACKED")) {
    TellDiskFull(board, "the messages are not packed.");
    return;
  }
  for (const uint16_t number : deleted) {
    if (!platform::TryEraseFile(MessageTextPath(board, number))) {
      LocalLine(board, "CAN'T FIND " + MessageFileName(number));
      Pause(board, 3000);
    }
  }
  LoadMessageIndex(board);
  if (AskKey(board, "Re-number Messages (Y/N)? ") == 'Y') {
    const std::vector<Renumbered> renumbered = RenumberMessages(board);
    RetagFromList(board);
    // The texts have their new numbers only with the index that names them:
    // an index the disk has no room for gives them their old ones back.
    if (!SaveMessageIndex(board, "MESSAGES NOT RENUMBERED")) {
      for (auto it = renumbered.rbegin(); it != renumbered.rend(); ++it) {
        const std::string renamed = MessageTextPath(board, it->to);
        if (platform::FileExists(renamed) &&
            !platform::RenameFile(renamed, MessageTextPath(board, it->from)))
          ReportDiskFull(board, MessageFileName(it->from),
                         MessageFileName(it->to) + " NOT RENAMED BACK");
      }
      TellDiskFull(board, "the messages are not renumbered.");
    }
  } else {
    SaveMessageIndex(board);
  }
  LoadMessageIndex(board);
}

std::vector<Renumbered> RenumberMessages(Board& board) {
  std::vector<Renumbered> renumbered;
  platform::DosFile list;
  const std::string list_path = TempListPath(board);
  if (!list.Open(list_path, platform::DosFile::Mode::kCreate)) {
    if (!platform::IsDiskFull(errno)) platform::FileErrorStop(list_path, "create");
    ReportDiskFull(board, "TEMP.FIL", "MESSAGES NOT RENUMBERED");
    return renumbered;
  }
  SendLine(board, "Re-Numbering Messages!");
  for (int p = 1; p <= board.messages.index.count; ++p) {
    MessageRecord& m = MessageAt(board, p);
    const auto new_number = static_cast<uint16_t>(p);
    if (m.Number == new_number) continue;
    const std::string old_name = MessageFileName(m.Number);
    const std::string new_name = MessageFileName(new_number);
    SendLine(board, "Renamed " + old_name + " to " + new_name);
    // The list has the line before the text has its new name, so the retag
    // follows every rename; a full disk ends the renumbering where it is,
    // the messages before it renumbered, the rest under their old numbers.
    const uint64_t listed = list.Size();
    list.WriteLine(old_name + "*" + new_name);
    list.Flush();
    if (list.DiskFull()) {
      list.Truncate(listed);
      ReportDiskFull(board, "TEMP.FIL", "MESSAGES FROM " + old_name + " ON NOT RENUMBERED");
      break;
    }
    // A text that is already missing is renumbered all the same; the reader
    // reports it as missing under its new number.
    const std::string old_path = MessageTextPath(board, m.Number);
    if (platform::FileExists(old_path)) {
      if (!platform::RenameFile(old_path, MessageTextPath(board, new_number))) {
        list.Truncate(listed);
        ReportDiskFull(board, board.config.MESSDRV + new_name,
                       "MESSAGES FROM " + old_name + " ON NOT RENUMBERED");
        break;
      }
      renumbered.push_back({m.Number, new_number});
    }
    m.Number = new_number;
    Pause(board, 500);
  }
  list.Close();
  return renumbered;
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
