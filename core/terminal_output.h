// Terminal output: everything the caller sees is written through here, to the
// caller through the serial driver and to the local screen at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct Board;

void SendText(Board& board, std::string_view text);
// The echo of keys the caller is typing into an answer: written as SendText
// writes, but a key already waiting is left for the answer. Over telnet a
// caller's keys often arrive together, and SendText's swallowed key would
// lose every other character of a line.
void SendEcho(Board& board, std::string_view text);
void SendLine(Board& board, std::string_view text);
void SendBlankLines(Board& board, int n);
// Colour letters B, C, G, P, R, W, Y; any other letter sends nothing.
void SetColour(Board& board, char letter);
// SetColour for a caller whose screen type shows colour (above 1); nothing
// for a plain-ASCII caller.
void CallerColour(Board& board, char letter);
// The sequence SetColour sends for a letter, for texts that carry their
// colours inside them; empty for any other letter.
std::string_view ColourSequenceOf(char letter);
void ClearScreen(Board& board, bool with_status_window);
void SendRemoteChar(Board& board, uint8_t character);
// A run of bytes to the caller (not in a local call) in one block send.
void SendRemoteBytes(Board& board, std::span<const uint8_t> bytes);
void LocalPutChar(Board& board, uint8_t character);
// A run of bytes to the local screen, under one hold of the screen.
void LocalPut(Board& board, std::span<const uint8_t> bytes);
void SendRawText(Board& board, std::string_view text);
void SendRawLine(Board& board, std::string_view text);
void FlushLocalKeys(Board& board);
// Writes a text on the local screen only, without a line end.
void LocalText(Board& board, std::string_view text);
// Writes a line on the local screen only (the sysop's wait screen, modem
// progress lines, command echoes): the text, then CR LF.
void LocalLine(Board& board, std::string_view text);
// A line for the sysop: on the local screen, and on standard error too when
// the board runs without a console (Board::NoticesToStandardError), so that
// a service's journal has it.
void SysopNotice(Board& board, std::string_view text);
// "DISK FULL: file NOT WRITTEN - consequence", as a notice for the sysop:
// the board could not store one of its files for want of disk space, left it
// as it was and goes on.
void ReportDiskFull(Board& board, std::string_view file, std::string_view consequence);
// "Sorry, the board's disk is full: " and what was not done, to the caller,
// with a second line when there is one, and a pause to read them in.
void TellDiskFull(Board& board, std::string_view what, std::string_view more = {});
// Clears the local screen only.
void ClearLocalScreen(Board& board);
