// Terminal input: keys, edited lines, prompted answers and numbers, from the
// caller and from the sysop's keyboard alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Board;

// The longest line ReadLine gives (a PromptLine whose maximum is this keeps
// the whole answer).
inline constexpr int kLongestLine = 72;

bool KeyWaiting(Board& board);
bool WaitKeyWindow(Board& board);
uint8_t GetKey(Board& board, bool echo);
// GetKey for a line being edited (an answer, a message line, chat), where a
// caller's Left or Delete key comes as the caller's BackspaceChar.
uint8_t GetLineKey(Board& board, bool echo = false);
// A key that waits already, taken as GetKey takes it but without waiting for
// one: bytes that are no key (the rest of an Enter, a Ctrl-C) are dropped on
// the way, and 0 is returned when no key waits.
uint8_t TakeWaitingKey(Board& board);
std::string ReadLine(Board& board, bool echo);
std::string PromptLine(Board& board, std::string_view prompt, int maximum_length, bool echo);
// A line that only Enter ends, for answers whose keys must not spill over
// into the question after them: printable keys up to the maximum are taken,
// any key past it (or any other key) rings the caller's bell, and neither the
// width nor a blank ends the line.
std::string ReadWholeLine(Board& board, bool echo, size_t maximum);
// PromptLine over ReadWholeLine (at most kLongestLine characters typed).
std::string PromptWholeLine(Board& board, std::string_view prompt, int maximum_length, bool echo);
char AskKey(Board& board, std::string_view prompt);
// A number from 0 to the maximum, -1 for "?", star_value for "*", and 0 for an
// empty answer (or the carrier lost before a number in range was given).
int16_t AskNumber(Board& board, std::string_view prompt, int16_t maximum, int16_t star_value);
// The same, but nothing where AskNumber gives 0 for want of a number: for
// questions where an empty answer must change nothing.
std::optional<int16_t> AskNumberOrNothing(Board& board, std::string_view prompt, int16_t maximum,
                                          int16_t star_value);
std::string UpperCase(std::string_view text);
