/*
 * Models the carrier with the call's own state: HangUp clears LocalCall, which CarrierPresent
 * reads.
 */
#include "line/modem.h"

#include "core/board.h"

// Stand-ins until the modem control lands.
void SendModemCommand(Board&, std::string_view) {}
void WaitForCaller(Board&) {}
void ShowWaitScreen(Board&) {}
void SetConnectSpeed(Board& board, uint16_t speed) { board.call.ConnectSpeed = speed; }
// Ending counts as a lost carrier too, so loops that test this stop even while LocalCall is set.
bool CarrierPresent(Board& board) { return board.call.LocalCall && !board.Ending; }
void HangUp(Board& board) { board.call.LocalCall = false; }
