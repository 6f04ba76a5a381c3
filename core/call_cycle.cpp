/*
 * Fixed results for the call cycle's entry points: none of them reads or changes the board.
 */
#include "core/call_cycle.h"

#include "core/board.h"

// Stand-ins until the call cycle lands.
int RunBoard(Board&, const std::vector<std::string>&) { return 0; }
int CallCycle(Board&) { return 0; }
void StartCall(Board&) {}
bool ResetCall(Board&) { return true; }
void FinishCall(Board&) {}
void ReadVisitorCount(Board&) {}
void WriteVisitorCount(Board&) {}
