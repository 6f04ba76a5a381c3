// Terminal input: keys, edited lines, prompted answers and numbers, from the
// caller and from the sysop's keyboard alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Board;

bool KeyWaiting(Board& board);
bool WaitKeyWindow(Board& board);
uint8_t GetKey(Board& board, bool echo);
std::string ReadLine(Board& board, bool echo);
std::string PromptLine(Board& board, std::string_view prompt, int maximum_length, bool echo);
char AskKey(Board& board, std::string_view prompt);
int16_t AskNumber(Board& board, std::string_view prompt, int16_t maximum, int16_t star_value);
std::string UpperCase(std::string_view text);
