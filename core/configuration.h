// ReadConfiguration: fills SystemConfig from ORBI.CNF in the board's directory.
#pragma once

#include <string_view>

struct Board;
struct SystemConfig;

// False when ORBI.CNF cannot be opened: the message has been written to the
// local screen and the program is to end with exit code 0.
bool ReadConfiguration(Board& board);

// One line of the file applied to a configuration (exposed for tests and for
// reading without a board).
void ApplyConfigurationLine(Board& board, std::string_view line);
