// Display screens (ShowScreen) and paged text files (ShowTextFile).
#pragma once

#include <string_view>

struct Board;

void ShowScreen(Board& board, std::string_view name, char colour, bool pause);

// Who wrote a text file. The sysop's texts (bulletins, logs, listings) go out
// as they stand; a caller's (a message) go through SafeStoredLine, so nothing
// in them makes another caller's terminal act or answer.
enum class TextAuthor { kSysop, kCaller };

// filter: G every line, L lines starting "*", C lines starting ".", B lines starting "_".
void ShowTextFile(Board& board, std::string_view path, bool non_stop, char filter,
                  TextAuthor author = TextAuthor::kSysop);
