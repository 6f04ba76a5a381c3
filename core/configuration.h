// ReadConfiguration: fills SystemConfig from ORBI.CNF in the board's directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Board;
struct SystemConfig;

// False when ORBI.CNF cannot be opened: the message has been written to the
// local screen and the program is to end with exit code 0.
bool ReadConfiguration(Board& board);

// One line of the file applied to a configuration (exposed for tests and for
// reading without a board).
void ApplyConfigurationLine(Board& board, std::string_view line);

// A number value: leading blanks, then an optional sign and decimal digits or
// "$" and hexadecimal digits; anything else (trailing blanks included) is 0.
// The result keeps the low 32 bits; callers keep the low 8 or 16.
uint32_t ConfigNumber(std::string_view value);

// The key that maps a DOS drive to a host directory: DRIVE_C for 'C'.
std::string DriveKey(char drive);
