// Paging the sysop for a chat, offered by the main menu while the sysop is
// available.
#pragma once

struct Board;

// Rings the sysop eleven times, 750 ms apart, marking the call PAGED; Ctrl-A
// from either keyboard answers and opens the chat, and a page nobody answers
// offers a comment (logged as kind 11). With the break-in flag set only the
// chat runs. The main menu writes the page's own activity line.
void PageSysop(Board& board);
