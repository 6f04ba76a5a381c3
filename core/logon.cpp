/*
 * The calls that take a board leave it unchanged; GroupThousands returns its text as given,
 * KeyName an empty string.
 */
#include "core/logon.h"

#include "core/board.h"

// Stand-ins until the log-on lands.
void LogOn(Board&) {}
void AskPassword(Board&) {}
void Register(Board&) {}
void AskNewPassword(Board&) {}
std::string GroupThousands(std::string_view text) { return std::string(text); }
std::string KeyName(uint8_t) { return {}; }
void ShowKeyName(Board&, uint8_t) {}
