// What uploads and downloads share: the caller's names for a transfer and
// the run of the transfer program DSZ.COM.
#pragma once

#include <string>

#include "files/transfer_protocols.h"

struct Board;

// Whether the chosen protocol takes up to three files.
bool BatchProtocol(Board& board);

// The names for the chosen protocol: for the batch protocols up to three,
// "1st ", "2nd " and "3rd " before each prompt, the next asked only after a
// name; for XMODEM one, without the prefix.
TransferFiles AskTransferNames(Board& board);

// The three seconds in which the caller starts a transfer program, and the
// blank line after them; what the caller's program sent meanwhile (a
// receiver's first request for blocks, say), for DSZ.COM to read first:
// XMODEM and YMODEM senders would otherwise wait seconds for it again.
std::string ReadyPause(Board& board);

// DSZ.COM from MAINDRV with the argument string of the direction, the chosen
// protocol, the port and the files (host paths for a download, names for an
// upload), its current directory the host directory given; then the line is
// set up again, as the program may have set it otherwise. On the caller's
// line the program gets pipes, every byte as it is, first_input before what
// the caller sends from then on, and ORBINEX_BINARY_LINE saying whether the
// line passes every byte ("yes") or needs control characters escaped ("no");
// in a local call it gets the console. What the caller sends as the program
// ends is discarded: it is the caller's transfer program's, not keys. A
// program that cannot be started is said to be not available. An upload is
// ended, as on a lost carrier, once the disk holding the directory has less
// room than RESERVE keeps for the board's own files.
enum class TransferEnd : uint8_t {
  kDone,          // it ran and ended with exit code 0, not ended by the board
  kFailed,        // anything else
  kShortOfSpace,  // an upload ended for the disk space
};
TransferEnd RunTransferProgram(Board& board, TransferDirection direction,
                               const TransferFiles& files, const std::string& directory,
                               std::string first_input);
