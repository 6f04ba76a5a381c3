#include "line/activity_log.h"

#include "core/board.h"

// Stand-ins until the activity log lands.
void WriteLog(Board&, int, std::string_view) {}
void TakeComment(Board&) {}
