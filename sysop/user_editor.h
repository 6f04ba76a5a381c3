// The user editor: one user's record as a numbered list of fields, changed one
// at a time, in the sysop's mode (any active user's stored record) or the
// caller's own-settings mode (each change saved at once, so it holds for the
// rest of the call).
#pragma once

#include <string_view>

struct Board;

enum class EditorMode { kSysop, kOwnSettings };

// The name is the caller's own in own-settings mode and is not used in the
// sysop's mode, which asks for one. The registration flag shows the INFO
// screen above the list and keeps the editor from clearing the screen.
void UserEditor(Board& board, std::string_view name, EditorMode mode, bool registration);
