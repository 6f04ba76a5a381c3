// The questions of the registration that the user editor also asks one by
// one: screen type, clear-screen characters, telephone number, and the name
// of a control character.
#include "core/user_questions.h"

#include <array>

#include "core/board.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"

namespace {

// The clear-screen characters of choices 1 to 5.
constexpr std::array<std::string_view, 5> kClearChoices = {
    "\x1b[2J",
    "\x1b\x45",  // ESC E
    "\n",       "\x0C", "\x0B",
};

}  // namespace

void AskScreenType(Board& board, bool for_record) {
  if (CarrierPresent(board) && board.config.ANSISCR) {
    char key = 0;
    do {
      SendBlankLines(board, 1);
      SendLine(board, "(1) MONO GRAPHICS (ASCII ONLY)");
      SendLine(board, "(2) COLOR GRAPHICS (ANSI GRAPHICS)");
      SendLine(board, "(3) COLOR ONLY (ASCII + ANSI COLOR)");
      SendBlankLines(board, 1);
      key = AskKey(board, "Select Option: ");
      if (key >= '1' && key <= '3') {
        const uint8_t type = static_cast<uint8_t>(key - '0');
        if (for_record) {
          UserRecord r = DecodeUserRecord(board.users.buffer);
          r.ScreenType = type;
          EncodeUserRecord(r, board.users.buffer);
        } else {
          board.call.ScreenType = type;
        }
      }
    } while ((key < '1' || key > '3') && CarrierPresent(board));
  }
  if (!for_record) SaveUser(board);
}

void AskClearScreen(Board& board, bool for_record) {
  char answer = 0;
  do {
    char key = 0;
    do {
      SendLine(board, "Choose character(s) that can be sent to clear your screen.");
      SendLine(board, "To just scroll choose CTRL-J or CTRL-L.");
      SendBlankLines(board, 1);
      SendLine(board, "(1). IBM/COMPATIBLE  \"ESC[2J\"  (2).  ESC-E  (3).  CTRL-J");
      key = AskKey(board, "(4). CTRL-L  (5). CTRL-K  OR  (6). SOME OTHER CODE?  ");
    } while ((key < '1' || key > '6') && CarrierPresent(board));
    if (key < '1' || key > '6') return;

    std::string chars;
    if (key == '6') {
      const std::string code = PromptLine(
          board, "Limit of four characters (ESC = \"ESC\" (1 CHAR) AND CTRL = ^), : ", 6, true);
      if (code.substr(0, 3) == "ESC") {
        chars = "\x1b" + (code.size() > 3 ? code.substr(3, 3) : std::string());
      } else {
        chars = CutTo(code, 4);
      }
    } else {
      chars = std::string(kClearChoices[static_cast<size_t>(key - '1')]);
    }
    if (for_record) {
      UserRecord r = DecodeUserRecord(board.users.buffer);
      r.ClearScreenChars = CutTo(chars, 4);
      EncodeUserRecord(r, board.users.buffer);
      return;
    }
    board.call.ClearScreenChars = chars;
    ClearScreen(board, board.console.StatusWindow);
    answer = AskKey(board, "Did that clear your screen (Y/N)? ");
  } while (answer != 'Y' && CarrierPresent(board));
}

std::string AskTelephone(Board& board) {
  const uint8_t backspace = board.call.BackspaceChar;
  const std::string rub_out = {Byte(backspace), ' ', Byte(backspace)};
  for (;;) {
    SendText(board, "Phone Number (XXX-XXX-XXXX): ");
    std::string digits;
    while (digits.size() < 10) {
      if (!CarrierPresent(board)) return " ";
      const uint8_t key = GetLineKey(board);
      if (!CarrierPresent(board)) return " ";
      if (key == backspace) {
        if (digits.empty()) continue;
        digits.pop_back();
        SendEcho(board, rub_out);
        // The dash shown after the 3rd and the 6th digit goes with them.
        if (digits.size() == 2 || digits.size() == 5) SendEcho(board, rub_out);
      } else if (key >= '0' && key <= '9') {
        digits.push_back(static_cast<char>(key));
        // Echoes leave the next key alone: a telnet caller's digits often
        // arrive together.
        SendEcho(board, std::string(1, static_cast<char>(key)));
        if (digits.size() == 3 || digits.size() == 6) SendEcho(board, "-");
      }
    }
    SendBlankLines(board, 1);
    if (AskKey(board, " Correct (Y/N)? ") == 'Y') {
      return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6, 4);
    }
    if (!CarrierPresent(board)) return " ";
    SendBlankLines(board, 1);
  }
}

std::string KeyName(uint8_t character) {
  const uint8_t c = character & 0x7F;
  if (c >= 32 && c <= 126) return std::string(1, static_cast<char>(c));
  if (c == 127) return "<DEL>";
  return std::string{'^', static_cast<char>(c + 64)};
}

void ShowKeyName(Board& board, uint8_t character) {
  std::string text = KeyName(character);
  if (character & 0x80) text += "(WITH 8TH BIT SET)";
  SendText(board, text);
}
