#include "files/transfer_run.h"

#include <string>
#include <utility>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "files/file_names.h"
#include "line/outside_programs.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr uint32_t kNotAvailablePauseMs = 1500;
constexpr uint32_t kReadyPauseMs = 3000;

constexpr const char* kOrdinals[] = {"1st ", "2nd ", "3rd "};

}  // namespace

bool BatchProtocol(Board& board) {
  const std::optional<ProtocolChoice> row = ProtocolRow(board.files.Protocol);
  return row && row->files > 1;
}

TransferFiles AskTransferNames(Board& board) {
  TransferFiles names;
  if (!BatchProtocol(board)) {
    names[0] = AskFileName(board);
    return names;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SendText(board, kOrdinals[i]);
    names[i] = AskFileName(board);
    // The places after an empty answer stay empty, so names are filled from the front without
    // gaps.
    if (names[i].empty()) break;
  }
  return names;
}

std::string ReadyPause(Board& board) {
  Pause(board, kReadyPauseMs);
  // Taken before the blank line, whose output would drop a key waiting.
  std::string sent;
  uint8_t byte = 0;
  while (ComReadByte(board, byte))
    sent.push_back(static_cast<char>(byte));
  SendBlankLines(board, 1);
  return sent;
}

bool RunTransferProgram(Board& board, TransferDirection direction, const TransferFiles& files,
                        const std::string& directory, std::string first_input) {
  // The port the board drives: DSZ.COM is told the same one.
  const int port = SerialPortNumber(board.config.COMPORT);
  // Absolute: an upload runs in another directory than the board's.
  platform::ChildRequest request = OutsideProgram(
      board, platform::AbsolutePath(board.Path(board.config.MAINDRV + "DSZ.COM")),
      DszArguments(direction, board.files.Protocol, port, files), platform::ChildStreams::kPipes);
  request.directory = directory;
  if (request.streams == platform::ChildStreams::kPipes) {
    const bool binary = board.platform.machine.LineEightBitClean(port);
    request.environment = {std::string("ORBINEX_BINARY_LINE=") + (binary ? "yes" : "no")};
    request.first_input = std::move(first_input);
  }
  const platform::ChildResult result = RunOutsideProgram(board, request);
  // What the caller's transfer program sends as DSZ.COM lets go of the line
  // is protocol, never keys for the board.
  ComFlushInput(board);
  if (result.dos_error != 0) {
    SendLine(board, "DSZ.COM Not Available");
    Pause(board, kNotAvailablePauseMs);
    return false;
  }
  return result.exit_code == 0 && !result.ended_by_board;
}
