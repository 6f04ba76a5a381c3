#include "messages/message_entry.h"

#include "core/board.h"

// Stand-in until message entry lands.
void EnterMessage(Board&, bool) {}
