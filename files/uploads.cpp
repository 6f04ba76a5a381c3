// Uploads: the names, the run of DSZ.COM in the uploads directory, and the
// files it received put into the uploads section.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_list.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "files/transfer_run.h"
#include "files/transfers.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

using ascii::kEnter;

// The uploads directory as the run's current directory: its directory
// string without the final separator.
std::string UploadsDirectory(Board& board) {
  std::string directory = SectionDirectory(board, board.config.UploadsSection);
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    directory.pop_back();
  return board.Path(directory.empty() ? "." : directory);
}

// A name that may not be received: listed in any section, a file in the
// uploads directory already (one waiting for the sysop, say), which the
// receiver would not overwrite, or one of the file base's own names.
bool AlreadyThere(Board& board, const std::string& name) {
  return FindFileEntry(board, name) != 0 ||
         FileInSection(board, name, board.config.UploadsSection) || IsFileBaseName(board, name);
}

// The names of files in the uploads directory (a host directory) that are,
// in any case, one of the file base's own.
std::vector<std::string> FileBaseNamesPresent(Board& board, const std::string& directory) {
  std::vector<std::string> present;
  for (std::string& name : platform::DirectoryEntries(directory))
    if (IsFileBaseName(board, name)) present.push_back(std::move(name));
  return present;
}

// A batch sender names its files itself: one that took a name of the file
// base's own (the uploads listing, say, which the board would then append
// the caller's lines to) is refused after the run, whatever its outcome. The
// board writes nothing into the directory while the program runs, so such a
// file that was not there before came from the sender.
void RefuseFileBaseNames(Board& board, const std::string& directory,
                         const std::vector<std::string>& before) {
  for (const std::string& name : FileBaseNamesPresent(board, directory)) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    platform::TryEraseFile(directory + "/" + name);
    SendLine(board, UpperCase(name) + " Already Exists");
  }
}

// Uploads may take no less than this, or they are refused before they start.
constexpr uint64_t kLeastRoom = 1024;
constexpr uint32_t kReservePauseMs = 2000;
// The sender has given up once the line is quiet this long, or at the latest
// after the limit.
constexpr uint32_t kSenderQuietMs = 500;
constexpr uint64_t kSenderLimitMs = 30'000;
// What a receiver sends to call a transfer off: ten CAN, which ZMODEM,
// YMODEM and XMODEM senders all take as the end, and ten backspaces that
// rub them out on a terminal.
constexpr uint8_t kCallOff[] = {24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
                                8,  8,  8,  8,  8,  8,  8,  8,  8,  8};

// What a run wrote into the directory: the files there that were not there
// before it. A receive that does not end whole takes them all away again, so
// neither a partial file nor one cut off for the disk space is left behind
// (and a retry is not told that the name exists).
void RemoveReceived(Board& board, const std::string& directory,
                    const std::vector<std::string>& before) {
  for (const std::string& name : platform::DirectoryEntries(directory)) {
    if (std::binary_search(before.begin(), before.end(), name)) continue;
    const std::string path = directory + "/" + name;
    if (platform::FileExists(path) && !platform::TryEraseFile(path))
      SysopNotice(board, "UPLOAD " + name + " COULD NOT BE REMOVED FROM " + directory);
  }
}

// What the caller's sender still says once it has been called off (its own
// call-off, what it had on the way) is protocol, no keys: taken from the line
// until it has been quiet a moment.
void HearSenderOut(Board& board) {
  platform::Clock& clock = board.platform.clock;
  const uint64_t until = clock.MonotonicMs() + kSenderLimitMs;
  uint8_t byte = 0;
  const auto heard = [&] {
    return ComReadByte(board, byte) || board.Ending || board.StopRequested;
  };
  while (clock.MonotonicMs() < until && clock.WaitUntil(kSenderQuietMs, 1, heard)) {
    if (board.Ending || board.StopRequested) return;
    while (ComReadByte(board, byte)) {
    }
  }
}

void TellReserve(Board& board, std::string_view what) {
  SysopNotice(board, "DISK SPACE: UPLOAD " + std::string(what) + " (RESERVE " +
                         std::to_string(board.config.RESERVE) + "K)");
}

}  // namespace

void UploadFiles(Board& board) {
  if (FileCount(board) >= kFileListCapacity) {
    SendLine(board, "File space currently full.");
    return;
  }
  const std::string directory = UploadsDirectory(board);
  if (!platform::DirectoryExists(directory)) {
    SendLine(board, "File space currently unavailable.");
    return;
  }
  if (UploadRoom(board, directory) < kLeastRoom) {
    SendLine(board, "Sorry, the board's disk is too full for uploads now.");
    TellReserve(board, "REFUSED");
    Pause(board, kReservePauseMs);
    return;
  }
  CallerColour(board, 'W');
  SendBlankLines(board, 1);
  CallerColour(board, 'C');
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 2);
  if (BatchProtocol(board)) {
    SendLine(board, "You are allowed to transfer three files at a time.  If you are sending");
    SendLine(board, "less than three files just press 'ENTER' at the prompt to end listing.");
    SendBlankLines(board, 1);
  }
  TransferFiles names = AskTransferNames(board);

  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  bool any = false;
  for (std::string& name : names) {
    if (name.empty()) continue;
    if (AlreadyThere(board, name)) {
      SendLine(board, name + " Already Exists");
      name.clear();
    } else {
      SendLine(board, "Upload Of " + name + " Approved");
      any = true;
    }
  }
  SendBlankLines(board, 1);
  CallerColour(board, 'Y');
  if (!any) {
    AskKey(board, "Press Enter To Continue ");
    return;
  }
  const char answer = AskKey(board, "Continue (Y/N)? ");
  if (answer != 'Y' && answer != kEnter) return;
  if (!CarrierPresent(board)) return;

  ClearScreen(board, board.console.StatusWindow);
  SendLine(board, "The " + board.files.CurrentProtocolName + " upload of " + names[0] + " - " +
                      names[1] + " - " + names[2]);
  SendLine(board, "now ready.  Type CTRL-X (10 times) to cancel the upload.");
  std::string sent = ReadyPause(board);
  // What is there before the run was not received in it.
  std::array<bool, 3> there_before{};
  for (size_t i = 0; i < names.size(); ++i)
    there_before[i] = !names[i].empty() && AlreadyThere(board, names[i]);
  const std::vector<std::string> before = platform::DirectoryEntries(directory);
  const std::vector<std::string> own_names = FileBaseNamesPresent(board, directory);
  const TransferEnd end =
      RunTransferProgram(board, TransferDirection::kUpload, names, directory, std::move(sent));
  RefuseFileBaseNames(board, directory, own_names);
  // An upload that took the reserve's room is cut off, whole or not, and so
  // is one whose receiver found the disk full before the board saw it.
  const bool short_of_space =
      end == TransferEnd::kShortOfSpace || UploadRoom(board, directory) == 0;
  if (end != TransferEnd::kDone || short_of_space) {
    RemoveReceived(board, directory, before);
    if (short_of_space) {
      // A receiver the board ended never told the caller's sender, which
      // would wait for it a long time and take the board's words as its own;
      // what it sends until it has given up (some of it only once the board
      // speaks again) is heard out, before and after the board's words.
      const bool called_off = end == TransferEnd::kShortOfSpace;
      if (called_off) {
        SendRemoteBytes(board, kCallOff);
        HearSenderOut(board);
      }
      SendBlankLines(board, 1);
      SendLine(board, "Sorry, the board's disk is too full: the upload is stopped and removed.");
      TellReserve(board, "CUT OFF AND REMOVED");
      Pause(board, kReservePauseMs);
      if (called_off) HearSenderOut(board);
    }
    return;
  }

  // Each name once, and only a file that arrived in the run; files received
  // under other names (a batch sender picks its own) stay unlisted until the
  // sysop installs them.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || there_before[i] || FindFileEntry(board, name) != 0) continue;
    if (FileInSection(board, name, board.config.UploadsSection)) RecordUpload(board, name);
  }
}

void RecordUpload(Board& board, std::string_view name) {
  ClearScreen(board, board.console.StatusWindow);
  SendLine(board, "Filename = " + std::string(name));
  SendBlankLines(board, 1);
  if (FileCount(board) >= kFileListCapacity) {
    SendLine(board, "File space currently full.");
    return;
  }
  if (!AddFileEntry(board, name, board.config.UploadsSection)) {
    // Only the disk leaves it unlisted (or the sysop's exit key): the file
    // stays in the uploads directory for the sysop to install.
    if (!board.Ending) {
      TellDiskFull(board, std::string(name) + " could not be listed.",
                   "It waits for the sysop, who can list it later.");
    }
    return;
  }
  int16_t& uploads = board.call.UploadCount;
  if (uploads < std::numeric_limits<int16_t>::max()) ++uploads;
}
