// Searching the section listings: by keyword, for files newer than a date,
// and the where-is lookup in the FileList.
#pragma once

#include <cstdint>
#include <string_view>

struct Board;

// Every line of each visible section's listing that holds the keyword (as
// typed, case counting); an empty keyword finds nothing.
void KeywordSearch(Board& board, std::string_view keyword);
// Every listed file whose disk date is after the threshold day number.
void NewFilesSearch(Board& board, uint16_t threshold);
// "Date: " in MM-DD-YR form, then the new-files search from that date.
void AskSearchDate(Board& board);
// The section a named file is in, unless it is secured.
void WhereIsFile(Board& board);

// The day number a typed MM-DD-YR date stands for: month from characters
// 1-2, day from 4-5, year from 7-8, each 0 where it is no number. Two-digit
// years count from 1972 (the first day the board counts) to 2071. A date
// that does not exist or lies before 1972 gives day 0, so every file is new.
uint16_t SearchDateDay(std::string_view answer);
