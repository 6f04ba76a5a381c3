// Log-on and registration.
#pragma once

#include <string>

// Passes session state between the steps through one Board reference, while the two
// string-returning helpers work without it.
struct Board;

void LogOn(Board& board);
void AskPassword(Board& board);
void Register(Board& board);
void AskNewPassword(Board& board);
std::string GroupThousands(std::string_view number_text);
std::string KeyName(uint8_t character);
void ShowKeyName(Board& board, uint8_t character);
