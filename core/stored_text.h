// The lines of a text that a caller wrote (a message), as they may go out to
// other callers' terminals. What makes the text look as its writer meant
// stays: colours, cursor moves and positions, erasing, cursor save and
// restore (ANSI art). What would make a reader's terminal act on its own or
// answer is dropped: control strings (OSC, DCS, APC, PM, SOS: window titles,
// clipboard writes, settings and their queries), device queries (status and
// attribute reports, window reports), mode changes beyond line wrap, cursor
// visibility and the PC's screen modes, keyboard and mouse settings, resets,
// character set changes and the lone controls ENQ, SO and SI.
//
// Each line stands alone: a sequence or string that does not end within its
// line is dropped to the line's end, so no terminal is ever left inside one.
// Bytes 128 to 255 are the code page's characters and pass as they are.
#pragma once

#include <string>
#include <string_view>

std::string SafeStoredLine(std::string_view line);
