// The ASCII control characters the board, its lines and its files name, in
// one place. They are chars, so they make strings and compare with a key or a
// byte (uint8_t) alike.
#pragma once

namespace ascii {

inline constexpr char kNul = 0x00;
inline constexpr char kCtrlA = 0x01;  // answers a page
inline constexpr char kBell = 0x07;
inline constexpr char kBackspace = 0x08;
inline constexpr char kLineFeed = 0x0A;
inline constexpr char kCtrlL = 0x0C;  // form feed: clears a plain terminal's screen
inline constexpr char kCarriageReturn = 0x0D;
// The Enter key: a CR, whatever line end the caller's program sends.
inline constexpr char kEnter = kCarriageReturn;
inline constexpr char kXon = 0x11;
inline constexpr char kCtrlQ = 0x11;  // ends a chat
inline constexpr char kXoff = 0x13;
inline constexpr char kCancel = 0x18;      // CAN: ends a terminal's control string
inline constexpr char kSubstitute = 0x1A;  // SUB: ends a terminal's control string
inline constexpr char kEscape = 0x1B;
inline constexpr char kDelete = 0x7F;

}  // namespace ascii
