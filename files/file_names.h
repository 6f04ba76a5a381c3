// The file-name prompt and its rules: a DOS 8.3 name of letters, digits,
// "-", "_" and at most one ".", which never comes first.
#pragma once

#include <string>
#include <string_view>

struct Board;

// The rules for a name typed in upper case; an empty name is not valid.
bool IsValidFileName(std::string_view name);
// "File Name: ", at most 12 characters, upper-cased and asked again until it
// is empty or valid (or the carrier is gone: then empty).
std::string AskFileName(Board& board);
