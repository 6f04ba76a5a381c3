// Modem control and the wait for a caller.
#pragma once

#include <cstdint>
#include <string_view>

struct Board;

void SendModemCommand(Board& board, std::string_view text);
void WaitForCaller(Board& board);
void ShowWaitScreen(Board& board);
void SetConnectSpeed(Board& board, uint16_t speed);
bool CarrierPresent(Board& board);
void HangUp(Board& board);
