// The start of every transfer: the credit, the free space, the protocol.
#include "files/transfers.h"

#include <string>

#include "core/board.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "files/file_sections.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

using ascii::kEnter;

constexpr uint8_t kSysopLevel = 9;
constexpr size_t kFigureWidth = 3;

// The credit lines; false when the caller, out of credit, leaves.
bool CreditAllows(Board& board) {
  const CallState& call = board.call;
  const long dfactor = board.config.DFACTOR;
  // Wider than the counts' 16 bits, so a large credit never wraps.
  const long allowed = (call.UploadCount == 0 ? 1L : call.UploadCount) * dfactor;
  const long credit = allowed - call.DownloadCount;
  CallerColour(board, 'Y');
  SendLine(board, "You are allowed to download " + DecimalCut(dfactor, kFigureWidth) +
                      " files for each upload.");
  SendLine(board, "Record:  Downloads = " + DecimalCut(call.DownloadCount, kFigureWidth) +
                      ", Uploads = " + DecimalCut(call.UploadCount, kFigureWidth) +
                      ", Download Credit =  " + DecimalCut(credit, kFigureWidth) + " files");
  if (credit > 0) return true;
  SendLine(board, "You may earn download credit by uploading more files.  Thanks.");
  SendBlankLines(board, 1);
  const char answer = AskKey(board, "Press Enter To Continue ");
  return answer != kEnter && answer != 'Y';
}

// The protocol key, until one is chosen; false for Enter, E or a lost carrier.
bool ChooseProtocol(Board& board) {
  for (;;) {
    const char key = AskKey(board, " Select Option or Press (ENTER) To Exit: ");
    if (const std::optional<ProtocolChoice> row = ProtocolOfKey(key)) {
      board.files.Protocol = row->protocol;
      board.files.CurrentProtocolName = std::string(row->name);
      return true;
    }
    if (key == kEnter || key == 'E' || !CarrierPresent(board)) return false;
  }
}

// Where the free space is looked up: the uploads directory; when it is not
// there, the drive a DOS-style directory names (its mapped directory), or
// else the board's own directory, the current drive.
std::string FreeSpacePlace(Board& board) {
  const std::string& uploads = SectionDirectory(board, board.config.UploadsSection);
  const std::string directory = board.Path(uploads);
  if (platform::DirectoryExists(directory)) return directory;
  const char drive = platform::DriveOf(uploads);
  if (drive != 0) {
    const platform::DosPath root = board.ResolvePath(std::string(1, drive) + ":\\");
    if (root.mapped) return root.host;
  }
  return board.directory;
}

}  // namespace

void StartTransfer(Board& board, TransferDirection direction) {
  ClearScreen(board, board.console.StatusWindow);
  if (direction == TransferDirection::kDownload && board.call.AccessLevel < kSysopLevel &&
      !CreditAllows(board))
    return;
  if (direction == TransferDirection::kUpload) ShowFreeSpace(board);
  ShowScreen(board, "PROTOCOL", 'C', false);
  SendBlankLines(board, 1);
  board.files.Protocol = TransferProtocol::kNone;
  CallerColour(board, 'Y');
  board.files.CurrentProtocolName.clear();
  if (!ChooseProtocol(board)) return;
  if (direction == TransferDirection::kDownload)
    DownloadFiles(board);
  else
    UploadFiles(board);
}

void ShowFreeSpace(Board& board) {
  // Counted in 64 bits: today's disks hold more than a DOS figure could.
  const uint64_t kilobytes = UploadRoom(board, FreeSpacePlace(board)) / 1024;
  CallerColour(board, 'R');
  SendBlankLines(board, 2);
  SendLine(board, "Notice: " + RightAlign(std::to_string(kilobytes), 6) +
                      " K-Bytes of space still available. ");
  SendBlankLines(board, 1);
}

uint64_t ReserveBytes(Board& board) {
  return uint64_t{board.config.RESERVE} * 1024;
}

uint64_t UploadRoom(Board& board, const std::string& directory) {
  const uint64_t free = platform::FreeDiskBytes(directory).value_or(0);
  const uint64_t reserve = ReserveBytes(board);
  return free > reserve ? free - reserve : 0;
}
