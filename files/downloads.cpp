// Downloads: the names and their estimates, the time check, the run of
// DSZ.COM, and the counts after it.
#include <limits>
#include <string>
#include <utility>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_list.h"
#include "files/file_sections.h"
#include "files/transfer_run.h"
#include "files/transfers.h"
#include "line/activity_log.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kEnter;

constexpr uint8_t kSysopLevel = 9;
constexpr uint16_t kLocalSpeed = 2400;

// kInsisted goes on without the Continue question, kEnough still has that question to pass, and
// kRefused ends the download before anything is run.
enum class TimeCheck : uint8_t { kEnough, kInsisted, kRefused };

// The time left against the total: enough, or too little, when the answer Z
// still goes on (without the question whether to).
TimeCheck CheckTime(Board& board, int64_t total) {
  CallerColour(board, 'W');
  SendBlankLines(board, 1);
  ShowTimeRemaining(board);
  SendLine(board, "Total Transfer Time About " + std::to_string(total) + " Minute(s)");
  // At least one whole minute must be left over: with 20 minutes left, a total of 19 is enough and
  // a total of 20 is not.
  if (board.call.MinutesLeft - total >= 1) return TimeCheck::kEnough;
  SendBlankLines(board, 1);
  CallerColour(board, 'C');
  SendLine(board, "Sorry, not enough time left!");
  SendBlankLines(board, 1);
  CallerColour(board, 'W');
  return AskKey(board, "Press Enter To Continue ") == 'Z' ? TimeCheck::kInsisted
                                                          : TimeCheck::kRefused;
}

}  // namespace

void DownloadFiles(Board& board) {
  CallerColour(board, 'C');
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 2);
  if (BatchProtocol(board)) {
    SendLine(board, "You are allowed to transfer three files at a time.  If you are requesting");
    SendLine(board, "less than three files just press 'ENTER' at the prompt to end listing.");
    SendBlankLines(board, 1);
  }
  CallerColour(board, 'Y');
  TransferFiles names = AskTransferNames(board);

  CallerColour(board, 'G');
  SendBlankLines(board, 1);
  TransferFiles paths;
  int64_t total = 0;
  bool any = false;
  // names and paths share their index, so a slot that is empty or turned down here gets no path
  // either.
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& name = names[i];
    if (name.empty()) continue;
    if (!IsDownloadable(board, name)) {
      SendLine(board, name + " Not Available");
      // The emptied name also keeps the file out of the counts after the run.
      name.clear();
      continue;
    }
    // FindFileEntry gives 0 for a name that is not in the list and FileAt has no entry for 0, so
    // this lookup relies on IsDownloadable having turned such names away.
    const std::string path =
        SectionFilePath(board, FileAt(board, FindFileEntry(board, name)).Section, name);
    const int64_t minutes = EstimateTransferMinutes(board, path);
    SendLine(board, name + " Takes About " + std::to_string(minutes) + " Minute(s)");
    // DSZ.COM gets the host path: the file as the board found it.
    paths[i] = board.Path(path);
    total += minutes;
    any = true;
  }
  if (!any) {
    SendBlankLines(board, 1);
    CallerColour(board, 'W');
    AskKey(board, "Press Enter To Continue ");
    return;
  }
  // The sysop level passes over the time check but is still asked whether to continue.
  const TimeCheck time =
      board.call.AccessLevel == kSysopLevel ? TimeCheck::kEnough : CheckTime(board, total);
  if (time == TimeCheck::kRefused) return;
  if (time == TimeCheck::kEnough) {
    SendBlankLines(board, 1);
    CallerColour(board, 'C');
    const char answer = AskKey(board, "Continue (Y/N)? ");
    if (answer != 'Y' && answer != kEnter) return;
  }
  // Without a carrier a key prompt is answered with Enter, which counts as yes above, so the line
  // is tested again before the program is run.
  if (!CarrierPresent(board)) return;

  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  SendLine(board, "The " + board.files.CurrentProtocolName + " download of " + names[0] + " - " +
                      names[1] + " - " + names[2] + " is");
  SendLine(board, "now ready. Type CTRL-X (10 times) to cancel the download.");
  CallerColour(board, 'Y');
  std::string sent = ReadyPause(board);
  // Any other end returns here, ahead of the log line and the counts.
  if (RunTransferProgram(board, TransferDirection::kDownload, paths, board.directory,
                         std::move(sent)) != TransferEnd::kDone)
    return;

  WriteLog(board, 3, names[0] + " " + names[1] + " " + names[2]);
  int16_t& downloads = board.call.DownloadCount;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    // The position is looked up afresh by name. A file no longer in the list has no entry to
    // count, yet it still counts for the caller below.
    if (const int position = FindFileEntry(board, name); position != 0)
      CountAccess(FileAt(board, position));
    // The count stays at 32,767 instead of wrapping to a negative number.
    if (downloads < std::numeric_limits<int16_t>::max()) ++downloads;
  }
}

// Takes the path as it is before board.Path, which is applied here. A file that cannot be opened
// is estimated as 0 bytes, with no error shown.
int64_t EstimateTransferMinutes(Board& board, std::string_view path) {
  // The speed is stored in the call itself, so it stays set after the estimate.
  if (board.call.LocalCall) board.call.ConnectSpeed = kLocalSpeed;
  uint64_t size = 0;
  platform::DosFile file;
  if (file.Open(board.Path(path), platform::DosFile::Mode::kRead)) {
    size = file.Size();
    file.Close();
  }
  return EstimateMinutes(size, board.files.Protocol, board.call.ConnectSpeed);
}
