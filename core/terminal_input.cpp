// Terminal input. Keys come from the caller (the serial receive ring) and
// from the sysop's keyboard alike; every wait is the polling rule of 2 ms
// steps on the board's clock (on the real clock a sleep until a key, a byte or
// a modem-status change can have come), and every wait ends at once when the
// carrier is gone.
//
// A key the caller's terminal sends as a sequence (ESC [ ... or ESC O ...:
// cursor keys, Home, End, Insert, Delete, PgUp, PgDn, function keys, with
// or without a modifier, as xterm, PuTTY, the Linux console, BBS clients and
// the web page send them) is one key, read here where every key is read,
// whichever line or device it came by. It is never text: Left and Delete
// erase as Backspace does while a line is edited (the editor's cursor is
// always at the line's end), and every other such key is skipped as a key
// outside the accepted set is. An ESC that no "[" or "O" follows within
// kSequenceGapMs is the Esc key.
#include "core/terminal_input.h"

#include <optional>
#include <utility>

#include "core/board.h"
#include "core/modem.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "platform/ascii.h"

namespace {

using ascii::kBell;
using ascii::kCarriageReturn;
using ascii::kDelete;
using ascii::kEscape;
using ascii::kLineFeed;

// The longest a terminal leaves between the bytes of one key's sequence: it
// writes them at once, so they come together even over a slow line.
constexpr int kSequenceGapMs = 100;
constexpr size_t kLongestSequence = 16;
constexpr int kStepMs = 2;
constexpr int kStepsPerWindow = 1000;
// 181 empty windows of about 2 seconds: about six minutes of silence.
constexpr int kSilentWindowsBeforeHangUp = 180;
constexpr size_t kCarriedWordCapacity = 30;
constexpr size_t kLineLimit = kLongestLine;
// A blank typed once the line is longer than this ends the line.
constexpr size_t kLineBreakColumn = 68;

// The keys GetKey returns: 1, 2, 4 to 122, and 127 (never 0, Ctrl-C or "{|}~").
// The CP437 characters above 127 (0xFF, the no-break space, aside) come only
// from a line of eight-bit characters; every other key has its eighth bit
// cleared before it is looked at.
bool HighCharacter(uint8_t key) {
  return key >= 0x80 && key <= 0xFE;
}

bool Accepted(uint8_t key) {
  return key == 1 || key == 2 || (key >= 4 && key <= 122) || key == kDelete || HighCharacter(key);
}

bool Printable(uint8_t key) {
  return (key >= 32 && key <= 126) || HighCharacter(key);
}

// The byte `ahead` places into the receive ring once it has come (waiting up
// to the sequence gap for it).
bool PeekSequenceByte(Board& board, size_t ahead, uint8_t& byte) {
  board.platform.clock.WaitUntil(kSequenceGapMs, kStepMs, [&] {
    return ComPeekByte(board, ahead, byte) || !CarrierPresent(board);
  });
  return ComPeekByte(board, ahead, byte);
}

enum class SequenceKey { kEscape, kErase, kOther };

// What follows an ESC just read from the caller: nothing of a sequence (the
// Esc key; the next byte stays a key), or a sequence, taken out of the ring
// whole, that erases (Left: ESC [ D, ESC O D; Delete: ESC [ 3 ~) or is some
// other key. A sequence broken off is dropped as far as it came.
SequenceKey ReadKeySequence(Board& board) {
  uint8_t introducer = 0;
  if (!PeekSequenceByte(board, 0, introducer) || (introducer != '[' && introducer != 'O'))
    return SequenceKey::kEscape;
  size_t length = 1;  // bytes after the ESC that belong to the sequence
  std::string params;
  uint8_t final_byte = 0;
  uint8_t byte = 0;
  if (introducer == 'O') {
    // SS3 and one letter (F1-F4, cursor keys in the application mode).
    if (!PeekSequenceByte(board, 1, byte) || byte < 0x40 || byte > 0x7E)
      return SequenceKey::kEscape;
    length = 2;
    final_byte = byte;
  } else {
    while (length < kLongestSequence && PeekSequenceByte(board, length, byte)) {
      ++length;
      // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
      if (length == 2 && byte == '[') continue;
      if (byte >= 0x40 && byte <= 0x7E) {
        final_byte = byte;
        break;
      }
      if (byte < 0x20 || byte > 0x3F) {
        --length;  // not the sequence's: a key of its own
        break;
      }
      params.push_back(static_cast<char>(byte));
    }
  }
  for (size_t i = 0; i < length; ++i)
    ComReadByte(board, byte);
  const std::string_view first = std::string_view(params).substr(0, params.find(';'));
  if (final_byte == 'D' || (final_byte == '~' && first == "3")) return SequenceKey::kErase;
  return SequenceKey::kOther;
}

std::string LineEnd(const Board& board) {
  return {static_cast<char>(kCarriageReturn), Byte(board.call.LineFeedChar)};
}

void SendLineEnd(Board& board) {
  SendText(board, LineEnd(board));
}

// The caller's destructive backspace: back, blank, back.
void SendRubOut(Board& board) {
  const char bs = Byte(board.call.BackspaceChar);
  const char rub[3] = {bs, ' ', bs};
  SendEcho(board, std::string_view(rub, 3));
}

bool ChatColoursShown(const Board& board) {
  return board.call.ScreenType > 1 && board.call.ChatColours;
}

void SendPrompt(Board& board, std::string_view prompt) {
  SendText(board, CutTo(prompt, 80));
  if (board.call.PromptBell) ComSendByte(board, kBell);
}

// A prompted answer: its first character (CR for none) for a maximum of 1,
// else the text before its first ";", cut to the maximum.
std::string AnswerOf(std::string_view answer, int maximum_length) {
  if (maximum_length == 1) {
    return answer.empty() ? std::string(1, static_cast<char>(kCarriageReturn))
                          : std::string(answer.substr(0, 1));
  }
  return CutTo(answer.substr(0, answer.find(';')),
               maximum_length < 0 ? 0 : static_cast<size_t>(maximum_length));
}

}  // namespace

bool KeyWaiting(Board& board) {
  return board.platform.keyboard.KeyWaiting() || ComByteReady(board);
}

// A caller who has not logged on within LOGTIME minutes of the connect
// (registration included) is hung up, however busily it types: the line is
// not held by a connection that never logs on.
bool LogOnTimeUp(Board& board) {
  const CallState& call = board.call;
  if (call.LoggedOn || call.LocalCall || call.MaintenanceLogon || board.config.LOGTIME == 0)
    return false;
  const uint64_t limit_ms = uint64_t{board.config.LOGTIME} * 60'000;
  if (board.platform.clock.MonotonicMs() - call.LogOnStartMs < limit_ms) return false;
  LocalLine(board, "LOG-ON NOT DONE IN " + std::to_string(board.config.LOGTIME) +
                       " MINUTES: LINE HUNG UP");
  return true;
}

bool WaitKeyWindow(Board& board) {
  board.platform.clock.WaitUntil(kStepsPerWindow * kStepMs, kStepMs,
                                 [&board] { return KeyWaiting(board) || !CarrierPresent(board); });
  return KeyWaiting(board) && CarrierPresent(board);
}

namespace {

// The caller's next byte as a key, 0 when none waits or the byte is no key.
// Enter is one CR whatever the caller's program ends a line with: CR, CR LF,
// CR NUL, or a lone LF (line-mode programs such as nc send nothing else). The
// LF or NUL after a CR is the rest of that Enter, however long after it comes,
// so it is no key; the bytes themselves are never changed on the line, which
// outside programs get as they were sent. A key's sequence is one key (see
// above), the caller's BackspaceChar for Left and Delete while a line is
// edited. A CP437 character above 127 from a line of eight-bit characters is
// a key as it is; from a real modem's line the eighth bit is cleared.
uint8_t CallerKey(Board& board, bool editing) {
  uint8_t byte = 0;
  if (!ComReadByte(board, byte)) return 0;
  const bool rest_of_enter = std::exchange(board.editor.AfterCarriageReturn, false);
  if (byte == board.call.BackspaceChar) return byte;
  if (byte == kEscape) {
    switch (ReadKeySequence(board)) {
      case SequenceKey::kEscape:
        return byte;
      case SequenceKey::kErase:
        return editing ? board.call.BackspaceChar : 0;
      case SequenceKey::kOther:
        return 0;
    }
  }
  if (board.call.EightBitKeys && byte >= 0x80) return HighCharacter(byte) ? byte : 0;
  byte &= 0x7F;
  if (byte == kCarriageReturn) board.editor.AfterCarriageReturn = true;
  if (byte == kLineFeed) return rest_of_enter ? 0 : kCarriageReturn;
  return byte;
}

// The sysop's waiting key, nothing when none waits; 0 for a function or Alt
// key, which has gone to the sysop console. Only the second byte of such a
// key is the console's: a plain key typed next must stay a key, not be taken
// for a function key whose code it shares.
std::optional<uint8_t> SysopKey(Board& board) {
  platform::Keyboard& keyboard = board.platform.keyboard;
  if (!keyboard.KeyWaiting()) return std::nullopt;
  uint8_t key = keyboard.ReadKey();
  if (ChatColoursShown(board)) SetColour(board, 'R');
  if (key == 0) board.hooks.PollSysopKeys(board);
  if (key != board.call.BackspaceChar) key &= 0x7F;
  // A Ctrl-J at the console opens no line.
  if (key == kLineFeed && key != board.call.BackspaceChar) key = 0;
  return key;
}

uint8_t AsReturned(const Board& board, uint8_t key) {
  return key == kDelete ? board.call.BackspaceChar : key;
}

// GetKey, with the keys that erase while a line is edited.
uint8_t ReadKey(Board& board, bool echo, bool editing) {
  uint8_t key = 0;
  int empty_windows = 0;
  do {
    key = 0;
    if (ChatColoursShown(board)) SetColour(board, 'W');
    if (WaitKeyWindow(board)) {
      key = CallerKey(board, editing);
    } else {
      ++empty_windows;
    }
    // The sysop's key replaces a caller's byte read in the same pass.
    if (const std::optional<uint8_t> sysop_key = SysopKey(board)) key = *sysop_key;
    if (empty_windows > kSilentWindowsBeforeHangUp) HangUp(board);
    if (CarrierPresent(board) && LogOnTimeUp(board)) HangUp(board);
    if (!CarrierPresent(board)) {
      HangUp(board);
      key = kCarriageReturn;
    }
  } while (!Accepted(key));
  key = AsReturned(board, key);
  if (echo) {
    const char c = Byte(key);
    SendEcho(board, std::string_view(&c, 1));
    if (key == board.call.BackspaceChar) {
      const char rest[2] = {' ', Byte(board.call.BackspaceChar)};
      SendEcho(board, std::string_view(rest, 2));
    }
  }
  return key;
}

}  // namespace

uint8_t GetKey(Board& board, bool echo) {
  return ReadKey(board, echo, false);
}

uint8_t GetLineKey(Board& board, bool echo) {
  return ReadKey(board, echo, true);
}

uint8_t TakeWaitingKey(Board& board) {
  while (KeyWaiting(board)) {
    const std::optional<uint8_t> sysop_key = SysopKey(board);
    const uint8_t key = sysop_key ? *sysop_key : CallerKey(board, false);
    if (Accepted(key)) return AsReturned(board, key);
  }
  return 0;
}

std::string ReadLine(Board& board, bool echo) {
  LineEditorState& editor = board.editor;
  std::string line;
  if (editor.WrapPending && board.call.WordWrap) {
    if (!editor.CarriedWord.empty()) {
      line = editor.CarriedWord;
      // The caller typed this word and may be typing on: an echo.
      SendEcho(board, editor.CarriedWord);
    }
    editor.WrapPending = false;
    editor.CarriedWord.clear();
  }
  uint8_t key = 0;
  for (;;) {
    board.call.ChatColours = false;
    key = GetLineKey(board);
    if (key == board.call.BackspaceChar) {
      if (!line.empty()) {
        line.pop_back();
        if (!editor.CarriedWord.empty()) editor.CarriedWord.pop_back();
        SendRubOut(board);
      }
    } else if (key != kCarriageReturn && Printable(key)) {
      line.push_back(Byte(key));
      if (key == ' ') {
        editor.CarriedWord.clear();
      } else if (editor.CarriedWord.size() < kCarriedWordCapacity) {
        editor.CarriedWord.push_back(Byte(key));
      }
      const char shown = echo ? Byte(key) : '*';
      SendEcho(board, std::string_view(&shown, 1));
    } else if (key != kCarriageReturn) {
      ComSendByte(board, kBell);
    }
    if (key == kCarriageReturn) break;
    if (key == ' ' && line.size() > kLineBreakColumn) break;
    if (line.size() >= kLineLimit) break;
  }
  if (key == kCarriageReturn || key == ' ') editor.CarriedWord.clear();
  if (board.call.WordWrap && key != kCarriageReturn && key != ' ') {
    // The word the limit cut goes to the next line: the characters after the
    // line's last blank. A word longer than the carried word can hold (or a
    // line without any blank) is not wrapped; the line keeps it whole.
    const size_t blank = line.rfind(' ');
    const size_t word_start = blank == std::string::npos ? 0 : blank + 1;
    const size_t word_length = line.size() - word_start;
    if (word_start > 0 && word_length <= kCarriedWordCapacity) {
      editor.CarriedWord = line.substr(word_start);
      line.resize(word_start);
      for (size_t i = 0; i < word_length; ++i)
        SendRubOut(board);
    } else {
      editor.CarriedWord.clear();
    }
  }
  // A line the caller ended with Enter ends as any text does. One ended by
  // the width was ended by the board while the caller may still be typing:
  // its line end is an echo and leaves the waiting keys for the next line.
  if (key == kCarriageReturn)
    SendLineEnd(board);
  else
    SendEcho(board, LineEnd(board));
  return line;
}

std::string ReadWholeLine(Board& board, bool echo, size_t maximum) {
  std::string line;
  for (;;) {
    board.call.ChatColours = false;
    const uint8_t key = GetLineKey(board);
    if (key == kCarriageReturn) break;
    if (key == board.call.BackspaceChar) {
      if (line.empty()) continue;
      line.pop_back();
      SendRubOut(board);
    } else if (Printable(key) && line.size() < maximum) {
      line.push_back(Byte(key));
      const char shown = echo ? Byte(key) : '*';
      SendEcho(board, std::string_view(&shown, 1));
    } else {
      ComSendByte(board, kBell);
    }
  }
  SendLineEnd(board);
  return line;
}

std::string PromptLine(Board& board, std::string_view prompt, int maximum_length, bool echo) {
  SendPrompt(board, prompt);
  return AnswerOf(ReadLine(board, echo), maximum_length);
}

std::string PromptWholeLine(Board& board, std::string_view prompt, int maximum_length, bool echo) {
  SendPrompt(board, prompt);
  return AnswerOf(ReadWholeLine(board, echo, kLineLimit), maximum_length);
}

char AskKey(Board& board, std::string_view prompt) {
  if (!board.call.HotKeys) return UpperCase(PromptLine(board, prompt, 1, true))[0];
  FlushLocalKeys(board);
  SendText(board, prompt);
  if (board.call.PromptBell) ComSendByte(board, kBell);
  const char key = Byte(GetKey(board, false));
  SendLineEnd(board);
  return UpperCase(std::string_view(&key, 1))[0];
}

int16_t AskNumber(Board& board, std::string_view prompt, int16_t maximum, int16_t star_value) {
  return AskNumberOrNothing(board, prompt, maximum, star_value).value_or(0);
}

std::optional<int16_t> AskNumberOrNothing(Board& board, std::string_view prompt, int16_t maximum,
                                          int16_t star_value) {
  const std::string maximum_text = RightAlign(std::to_string(maximum), 4);
  std::string answer;
  std::optional<long> number;
  const auto in_range = [&] { return number && *number >= 0 && *number <= maximum; };
  for (;;) {
    answer = PromptLine(board, prompt, 4, true);
    number = WholeNumber(answer);
    if (number && *number > maximum) {
      SendLine(board, " Number Too Large: " + maximum_text + " Maximum.");
    }
    if (in_range()) break;
    if (answer == "*" || answer == "?" || answer.empty()) break;
    if (!CarrierPresent(board)) break;
  }
  if (answer == "?") return -1;
  if (answer == "*") return star_value;
  if (in_range()) return static_cast<int16_t>(*number);
  return std::nullopt;
}

std::string UpperCase(std::string_view text) {
  std::string out = CutTo(text, 65);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}
