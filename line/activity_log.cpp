// BOARDREC.BBS: a DOS text file under USERDRV that is only ever appended to,
// one line per event ("_"), one per finished call ("*"), and comment blocks
// ("."). It is opened and closed around every line or comment.
#include "line/activity_log.h"

#include <span>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr size_t kLogLineLength = 80;
constexpr size_t kItemLength = 25;
constexpr int kCommentLines = 6;

// Lines appended whole to the log and flushed to disk, so a power cut keeps
// them; a disk too full for them leaves the log as it was.
bool AppendToLog(Board& board, std::span<const std::string> lines, std::string_view undone) {
  const std::string name = board.config.USERDRV + "BOARDREC.BBS";
  if (platform::AppendLines(board.Path(name), lines).written) return true;
  ReportDiskFull(board, name, undone);
  return false;
}

std::string Padded(std::string_view text, size_t width, char fill) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), fill);
  return out;
}

// The log-on date from the stamp: up to and including its first blank, cut
// to 8 characters and filled out to 8 when shorter by one or two.
std::string DateField(std::string_view stamp) {
  const size_t blank = stamp.find(' ');
  if (blank == std::string_view::npos) return {};
  std::string date = CutTo(stamp.substr(0, blank + 1), 8);
  if (date.size() == 6) date += "  ";
  if (date.size() == 7) date += " ";
  return date;
}

struct KindText {
  int kind;
  std::string_view words;
  bool with_item;
  bool with_protocol;
};

constexpr KindText kKinds[] = {
    {1, " UPLOADED ", true, true},
    {3, " DOWNLOADED ", true, true},
    {5, " VIEWED ", true, false},
    {6, " RESTRICTED AREA ATTEMPT", false, false},
    {8, " ENTERED MESSAGE(S)", false, false},
    {10, " ATTEMPTED TO PAGE THE SYSOP", false, false},
    {11, " LEFT A COMMENT", false, false},
    {13, " LOOKED FOR ", true, false},
    {19, " CHECKED ", true, false},
    {20, " WRONG PASSWORD FROM ", true, false},
    {21, " LOG-ON REFUSED FROM ", true, false},
};

std::string LogLine(Board& board, int kind, std::string_view item) {
  const CallState& call = board.call;
  if (kind == 2) {
    return "* LOG *  :  " + Padded(call.CallerName, 26, '.') +
           " ON: " + Padded(call.LogonStamp, 14, ' ') + "   " + "OFF: " + DateTimeText(board);
  }
  for (const KindText& k : kKinds) {
    if (k.kind != kind) continue;
    std::string line = "_" + DateField(call.LogonStamp) + ":  " + call.CallerName;
    line += k.words;
    if (k.with_item) line += item;
    if (k.with_protocol) line += " - " + board.files.CurrentProtocolName;
    return line;
  }
  return {};
}

}  // namespace

void WriteLog(Board& board, int kind, std::string_view item) {
  // After the exit key nothing more is written.
  if (board.Ending) return;
  const std::string cut_item = CutTo(item, kItemLength);
  const std::string line = CutTo(LogLine(board, kind, cut_item), kLogLineLength);
  AppendToLog(board, std::span<const std::string>(&line, 1), "ACTIVITY LOG LINE NOT WRITTEN");
}

// The block is gathered while the caller types and appended whole when the
// comment ends, so a comment cut short by the exit key leaves nothing behind.
void TakeComment(Board& board) {
  std::vector<std::string> block;
  board.editor.WrapPending = false;
  board.call.WordWrap = true;
  ClearScreen(board, board.console.StatusWindow);
  SendLine(board, "You are allowed 6 lines ... enter empty line to quit.");
  SendLine(board, " ");
  block.push_back(
      CutTo("." + board.call.CallerName + "  LEFT A COMMENT [ " + DateTimeText(board) + " ]",
            kLogLineLength));

  int n = 1;
  bool last_empty = false;
  for (;; ++n) {
    if (n > 1 && !board.editor.CarriedWord.empty()) board.editor.WrapPending = true;
    SendText(board, std::to_string(n) + ": ");
    const std::string text = ReadLine(board, true);
    last_empty = text.empty();
    if (!last_empty) block.push_back(CutTo(".  " + text, kLogLineLength));
    if (last_empty || n == kCommentLines || !CarrierPresent(board)) break;
  }

  board.editor.WrapPending = false;
  if (last_empty) {
    for (int i = 0; i < kCommentLines + 1 - n; ++i)
      block.emplace_back(".");
  }
  block.emplace_back(".");
  board.call.WordWrap = false;
  if (board.Ending) return;
  if (AppendToLog(board, block, "COMMENT NOT STORED")) return;
  SendBlankLines(board, 1);
  TellDiskFull(board, "your comment is not stored.");
}
