// The visitor counter ORBI.DAT, in the board's directory: a decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct Board;

inline constexpr std::string_view kVisitorFile = "ORBI.DAT";
// Read at every call start (created holding "0" when it cannot be opened).
void ReadVisitorCount(Board& board);
// Written back at every call end.
void WriteVisitorCount(Board& board);
// The count ORBI.DAT holds: a decimal whole number from 0 to 4294967295 (or
// a 16-bit counter's -32768 to -1, past 32767), blanks and line ends around it
// passed over; nullopt for anything else (a damaged file).
std::optional<uint32_t> VisitorCountOf(std::string_view text);
