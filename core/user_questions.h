// The registration's questions that the user editor asks one by one too.
#pragma once

#include <cstdint>
#include <string>

struct Board;

// for_record: store into the record buffer (the record being edited) instead
// of the call; without it the call's record is then saved.
void AskScreenType(Board& board, bool for_record);
// for_record: store into the record buffer's 4-character field; without it
// the caller's clear-screen characters are set and tried out on the caller.
void AskClearScreen(Board& board, bool for_record);
// "XXX-XXX-XXXX", or a single blank when the carrier is lost.
std::string AskTelephone(Board& board);
std::string KeyName(uint8_t character);
void ShowKeyName(Board& board, uint8_t character);
