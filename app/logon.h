// Log-on and registration: the banner, the speed test, the name passes, the
// visitor count, the password check or the new user's questions, and the
// welcome screens. The registration questions are also asked one by one by
// the user editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Board;

// The line sent under the two banner lines at every log-on.
inline constexpr std::string_view kCreditLine = "Orbinex - a single-line bulletin board host";

void LogOn(Board& board);
void AskPassword(Board& board);
void Register(Board& board);
void AskNewPassword(Board& board);
// for_record: store into the record buffer (the record being edited) instead
// of the call; without it the call's record is then saved.
void AskScreenType(Board& board, bool for_record);
// for_record: store into the record buffer's 4-character field; without it
// the caller's clear-screen characters are set and tried out on the caller.
void AskClearScreen(Board& board, bool for_record);
// "XXX-XXX-XXXX", or a single blank when the carrier is lost.
std::string AskTelephone(Board& board);
std::string GroupThousands(std::string_view number_text);
std::string KeyName(uint8_t character);
void ShowKeyName(Board& board, uint8_t character);
