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

// DSZ.COM from MAINDRV with the argument string of the direction, the chosen
// protocol, the port and the files (host paths for a download, names for an
// upload), its current directory the host directory given; then the line is
// set up again, as the program may have set it otherwise. On the caller's
// line the program gets pipes, every byte as it is, and ORBINEX_BINARY_LINE
// saying whether the line passes every byte ("yes") or needs control
// characters escaped ("no"); in a local call it gets the console. A program
// that cannot be started is said to be not available. True when it ran and
// ended with exit code 0, not ended by a lost carrier.
bool RunTransferProgram(Board& board, TransferDirection direction, const TransferFiles& files,
                        const std::string& directory);
