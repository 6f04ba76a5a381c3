/*
 * Asks for as many names as the chosen protocol takes and runs DSZ.COM for them, boiling the
 * outcome down to one bool. Both steps read board.files.Protocol, so it must be set before either
 * is called.
 */
#include "files/transfer_run.h"

#include "core/board.h"
#include "core/clock_time.h"
#include "core/terminal_output.h"
#include "files/file_names.h"
#include "line/outside_programs.h"
#include "line/serial_driver.h"

namespace {

constexpr uint32_t kNotAvailablePauseMs = 1500;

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

bool RunTransferProgram(Board& board, TransferDirection direction, const TransferFiles& files,
                        const std::string& directory) {
  // The port the board drives: DSZ.COM is told the same one.
  const int port = SerialPortNumber(board.config.COMPORT);
  platform::ChildRequest request = OutsideProgram(
      board, board.Path(board.config.MAINDRV + "DSZ.COM"),
      DszArguments(direction, board.files.Protocol, port, files), platform::ChildStreams::kPipes);
  request.directory = directory;
  // Read back from the request, because a local call gets the console and has no line to describe.
  if (request.streams == platform::ChildStreams::kPipes) {
    const bool binary = board.platform.machine.LineEightBitClean(port);
    request.environment = {std::string("ORBINEX_BINARY_LINE=") + (binary ? "yes" : "no")};
  }
  const platform::ChildResult result = RunOutsideProgram(board, request);
  // Done before the result is judged, so the line is set up again after a failed start or run too.
  ComSetLine(board, board.config.COMPORT, board.call.ConnectSpeed, 'N', 8, 1);
  if (result.dos_error != 0) {
    SendLine(board, "DSZ.COM Not Available");
    Pause(board, kNotAvailablePauseMs);
    return false;
  }
  return result.exit_code == 0 && !result.ended_by_board;
}
