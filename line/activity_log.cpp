// BOARDREC.BBS: a DOS text file under USERDRV that is only ever appended to,
// one line per event ("_"), one per finished call ("*"), and comment blocks
// ("."). It is opened and closed around every line or comment.
#include "line/activity_log.h"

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

platform::DosFile OpenLog(Board& board) {
  const std::string path = board.Path(board.config.USERDRV + "BOARDREC.BBS");
  platform::DosFile log;
  if (!log.Open(path, platform::DosFile::Mode::kAppend)) platform::FileErrorStop(path, "create");
  return log;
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
  platform::DosFile log = OpenLog(board);
  log.WriteLine(CutTo(LogLine(board, kind, cut_item), kLogLineLength));
  // On the disk before the board goes on: a power cut keeps the line.
  log.Sync();
  log.Close();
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
  platform::DosFile log = OpenLog(board);
  for (const std::string& line : block)
    log.WriteLine(line);
  log.Sync();
  log.Close();
}
