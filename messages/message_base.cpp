#include "messages/message_base.h"

#include "core/board.h"

// Stand-ins until the message base lands.
void LoadMessageIndex(Board&) {}
void SaveMessageIndex(Board&) {}
void MessageMenu(Board&) {}
void CheckMailbox(Board&) {}
