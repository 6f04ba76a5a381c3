// What the board and an attached console (orbinex-console) say to each other
// over the console socket (console_server.h). The board's screen goes over as
// its cells, the truth the local console draws too, so the attached console
// draws them with the same console terminal (console_terminal.h) on whatever
// terminal it runs in; the sysop's keys come back as BIOS (character, scan
// code) pairs, as the console terminal makes them.
//
// Every message is a type byte, a 16-bit little-endian length and that many
// bytes:
//
//   console to board   'H' hello: the protocol version and what is wanted
//                          (the console, or the one status line)
//                      'K' keys: (character, scan code) pairs
//   board to console   'W' welcome: the console is attached
//                      'R' refused: why, as a line of UTF-8; the board closes
//                      'T' the status line (UTF-8); the board closes
//                      'S' the screen: the cursor, the bells rung since the
//                          last one, and runs of changed cells (the first
//                          after the welcome holds every cell)
//                      'E' the end: why (UTF-8), the board closes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/text_screen.h"

namespace platform {

inline constexpr uint8_t kConsoleProtocolVersion = 1;

enum class ConsoleMessage : uint8_t {
  kHello = 'H',
  kKeys = 'K',
  kWelcome = 'W',
  kRefused = 'R',
  kStatus = 'T',
  kScreen = 'S',
  kEnd = 'E',
};

enum class ConsoleWish : uint8_t { kConsole = 'C', kStatusLine = 'L' };

// The most a message may carry.
inline constexpr size_t kMaxConsolePayload = 0xFFFF;

// Appends one message (the payload cut to the most a message carries).
void AppendConsoleMessage(std::string& out, ConsoleMessage type, std::string_view payload);

enum class ConsoleRead : uint8_t { kMessage, kIncomplete, kMalformed };
// Takes the first whole message off the front of `in`: kIncomplete while its
// bytes have not all come, kMalformed for a type byte no message has.
ConsoleRead TakeConsoleMessage(std::string& in, ConsoleMessage& type, std::string& payload);

std::string HelloPayload(ConsoleWish wish);
// The wish of a hello of this protocol's version; false for anything else.
bool ReadHello(std::string_view payload, ConsoleWish& wish);

// The screen message taking a console from what it shows (its cells and
// cursor; nullptr: nothing yet, so every cell goes) to `now`, with the bells
// rung since (at most 65,535 are told); empty when there is nothing to tell.
std::string ScreenUpdate(const TextScreen::Shown* shown, const TextScreen::Shown& now,
                         uint64_t bells);
// Puts a screen message on a console's copy of the screen: the cells, the
// cursor, and a bell written to it when any rang. False (and nothing
// changed) for a message that does not fit the screen.
bool ApplyScreenUpdate(std::string_view payload, TextScreen& screen);

}  // namespace platform
