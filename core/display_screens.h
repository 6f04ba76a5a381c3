// Display screens (ShowScreen) and paged text files (ShowTextFile).
#pragma once

#include <string_view>

struct Board;

void ShowScreen(Board& board, std::string_view name, char colour, bool pause);
// filter: G every line, L lines starting "*", C lines starting ".", B lines starting "_".
void ShowTextFile(Board& board, std::string_view path, bool non_stop, char filter);
