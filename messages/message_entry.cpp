#include "messages/message_entry.h"

#include <string_view>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "line/user_listing.h"
#include "messages/message_base.h"
#include "messages/message_reader.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kEnter;

// A typed line wraps when it reaches this many characters.
constexpr size_t kWrapAt = 73;

std::string LinePrompt(int n) {
  return RightAlign(std::to_string(n), 2) + ": ";
}

void ClearCarriedWord(Board& board) {
  board.editor.CarriedWord.clear();
  board.editor.WrapPending = false;
}

// The addressee question; false when the entry is abandoned.
bool AskAddressee(Board& board, MessageRecord& work) {
  while (CarrierPresent(board)) {
    CallerColour(board, 'W');
    SendLine(board, "ENTER A NAME, A < ? > FOR THE USER LISTING, OR PRESS < ENTER > FOR 'ALL'");
    CallerColour(board, 'Y');
    SendBlankLines(board, 1);
    const uint16_t user = AskUserName(board, "A Message To: ");
    if (user != 0) {
      work.Addressee = static_cast<int16_t>(user);
      return true;
    }
    if (board.users.EmptyAnswer) {
      work.Addressee = 0;
      return true;
    }
    if (!board.users.QuestionAnswer) {
      CallerColour(board, 'R');
      SendLine(board, "That Person Is Not Registered.");
      CallerColour(board, 'W');
      if (AskKey(board, "Check user listing (Y/N)? ") == 'N') {
        board.messages.AbortEntry = true;
        return false;
      }
    }
    ListUsers(board);
    ClearScreen(board, board.console.StatusWindow);
  }
  return false;
}

// Whether the section may take this message; says why not.
bool SectionAccepted(Board& board, const MessageRecord& work, int section) {
  const SystemConfig& config = board.config;
  if (section < 1) return false;
  if (section < config.PMSAREA) return true;
  if (section > config.TOTMESS) return false;
  if (work.Addressee != 0 &&
      ReadUserLevel(board, static_cast<uint16_t>(work.Addressee)) < config.MESSPRV) {
    CallerColour(board, 'Y');
    SendLine(board, "User does not have access to this section!");
    return false;
  }
  if (board.call.AccessLevel < config.MESSPRV) {
    DenyAccess(board);
    SendLine(board, "Message Section Is Not Public");
    Pause(board, 2000);
    return false;
  }
  return true;
}

void AskSection(Board& board, MessageRecord& work) {
  ReplyContext& reply = board.messages.reply;
  const auto highest = static_cast<int16_t>(HighestMessageSection(board));
  while (CarrierPresent(board)) {
    int section = 0;
    if (reply.ReplyMode && reply.UseSectionOnce) {
      section = reply.Section;
    } else {
      section = AskNumber(board, "Which Section (List = ?): ", highest, 0);
    }
    reply.UseSectionOnce = false;
    if (section == -1) {
      ShowMessageSections(board);
      SendBlankLines(board, 1);
      CallerColour(board, 'W');
      section = AskNumber(board, " Select Option or Press (ENTER) To Exit: ", highest, 0);
    }
    if (SectionAccepted(board, work, section)) {
      work.Section = static_cast<uint8_t>(section);
      return;
    }
  }
}

// Ends the screen line and opens line n with what is carried over. The line
// end is the caller's line-feed character and CR; with line feeds off it is
// CR and the byte 0, as every other line end then is.
void OpenLine(Board& board, int n, std::string_view carried) {
  const uint8_t line_feed = board.call.LineFeedChar;
  const char line_end[2] = {line_feed != 0 ? Byte(line_feed) : '\r', line_feed != 0 ? '\r' : '\0'};
  SendRawText(board, std::string_view(line_end, 2));
  SendRawText(board, LinePrompt(n) + std::string(carried));
}

// Splits a full buffer at its last blank: the line keeps the blank, the
// buffer keeps the word being typed. A buffer without a blank keeps its
// last character, so no line is longer than a typed line may be.
std::string WrapLine(std::string& buffer) {
  size_t cut = buffer.rfind(' ');
  cut = cut == std::string::npos ? buffer.size() - 1 : cut + 1;
  std::string line = buffer.substr(0, cut);
  buffer.erase(0, cut);
  return line;
}

// Every line of the text on a clear screen, before a line is chosen.
void ListWholeText(Board& board, const MessageText& text) {
  ClearScreen(board, board.console.StatusWindow);
  ListLines(board, text, 1, text.count);
}

// The text as a line edit has left it.
void ShowEditedText(Board& board, const MessageText& text) {
  CallerColour(board, 'W');
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 1);
  ListLines(board, text, 1, text.count);
}

void EditorMenu(Board& board, MessageText& text) {
  while (CarrierPresent(board)) {
    CallerColour(board, 'G');
    SendLine(board, "(A)bort message (C)ontinue composition (D)elete a particular line ");
    SendLine(board, "(E)dit a line  (L)ist message  (R)eplace one line (S)tore message");
    CallerColour(board, 'Y');
    SendBlankLines(board, 1);
    const char key = AskKey(board, "Select Option: ");
    switch (key) {
      case 'A':
        return;
      case 'C':
        if (text.count < kMessageLines) TypeText(board, text, false);
        break;
      case 'D':
        ListWholeText(board, text);
        DeleteLine(board, text, AskLineNumber(board, text.count, LineQuestion::kWhichLine));
        ShowEditedText(board, text);
        break;
      case 'E':
        ListWholeText(board, text);
        CallerColour(board, 'C');
        ReplaceString(board, text, AskLineNumber(board, text.count, LineQuestion::kWhichLine));
        ShowEditedText(board, text);
        break;
      case 'L':
        ClearScreen(board, board.console.StatusWindow);
        ListLines(board, text, AskLineNumber(board, text.count, LineQuestion::kStartAt),
                  text.count);
        SendBlankLines(board, 1);
        CallerColour(board, 'W');
        break;
      case 'R':
        CallerColour(board, 'G');
        ListWholeText(board, text);
        ReplaceLine(board, text, AskLineNumber(board, text.count, LineQuestion::kWhichLine));
        ShowEditedText(board, text);
        break;
      case 'S':
        // A message the disk had no room for stays in the editor.
        if (StoreMessage(board, text)) return;
        break;
      default:
        break;
    }
  }
}

}  // namespace

void EnterMessage(Board& board, bool upload) {
  if (!CarrierPresent(board)) return;
  MessageBaseState& state = board.messages;
  state.AbortEntry = false;
  // After message 65535 the numbers are used up until a pack renumbers them:
  // a message numbered 0 would have no number to be found or replied to by.
  if (state.index.count + 1 > kMessageSlots || state.index.NextNumber == 0) {
    SendLine(board, " Sorry, no message space left.");
    return;
  }
  const int work = state.index.count + 1;
  // The work slot may hold a record a pack took away; a new message starts
  // from no stored bytes.
  MessageAt(board, work) = MessageRecord{};
  for (;;) {
    if (!state.reply.ReplyMode) ClearScreen(board, board.console.StatusWindow);
    AskMessageHeader(board, MessageAt(board, work));
    if (state.AbortEntry) return;
    ShowMessageHeader(board, work);
    const char key = AskKey(board, "  Continue (Y/N)? ");
    if (!CarrierPresent(board) || key == 'N') return;
    if (key == 'Y' || key == kEnter) break;
  }
  MessageText text;
  TypeText(board, text, upload);
  EditorMenu(board, text);
}

void AskMessageHeader(Board& board, MessageRecord& work) {
  if (!CarrierPresent(board)) return;
  const ReplyContext& reply = board.messages.reply;
  work.Sender = static_cast<int16_t>(board.call.UserNumber);
  if (reply.ReplyMode) {
    work.Addressee = reply.Addressee;
  } else if (!AskAddressee(board, work)) {
    return;
  }
  work.Subject =
      reply.ReplyMode
          ? CutTo(reply.ReplySubject, kSubjectCapacity)
          : PromptLine(board, "Subject (14 Character Maximum): ", kSubjectCapacity, true);
  AskSection(board, work);
  work.Secured = false;
  if (work.Addressee != 0) {
    work.Secured = AskKey(board, "(P)ublic or (S)ecured 'Addresse and SysOp(s)'?): ") == 'S';
  }
  work.ReplyMarker = 0;
  work.Deleted = false;
  work.Received = false;
  work.Number = board.messages.index.NextNumber;
}

void TypeText(Board& board, MessageText& text, bool upload) {
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 1);
  CallerColour(board, 'W');
  SendLine(board, " You may ASCII UPLOAD or TYPE the text: 40 lines of 72 characters maximum. A");
  SendLine(board, " blank line ends the entry. A blank ' ' at the start of line forces new line.");
  if (upload) {
    CallerColour(board, 'R');
    SendLine(board, " WARNING!  IF YOUR MESSAGE IS LONGER THAN 40 LINES THE UPLOAD WILL ABORT!");
  }
  CallerColour(board, 'Y');
  SendText(board, "[");
  CallerColour(board, 'G');
  SendText(board, std::string(75, '-'));
  CallerColour(board, 'Y');
  SendLine(board, "]");
  CallerColour(board, 'W');
  ClearCarriedWord(board);

  std::string buffer;
  ++text.count;
  SendRawText(board, LinePrompt(text.count));
  for (;;) {
    const uint8_t key = GetLineKey(board, true);
    if (key == board.call.BackspaceChar) {
      if (!buffer.empty()) buffer.pop_back();
      continue;
    }
    if (key != Code(kEnter)) {
      buffer.push_back(Byte(key));
      if (buffer.size() < kWrapAt) continue;
      text.lines[static_cast<size_t>(text.count)] = WrapLine(buffer);
      // The carried word is erased from this screen line and shown again
      // after the next line's prompt.
      SendRawText(board, std::string(buffer.size(), Byte(board.call.BackspaceChar)) +
                             std::string(buffer.size(), ' '));
    } else {
      text.lines[static_cast<size_t>(text.count)] = buffer;
      if (buffer.empty()) {
        --text.count;
        break;
      }
      buffer.clear();
    }
    if (text.count == kMessageLines) {
      // A wrap filled the text while the caller is still typing the line:
      // the rest of it, up to its Enter, is refused key by key, so none of
      // it reaches the editor's menu as a command.
      if (key != Code(kEnter)) ReadWholeLine(board, false, 0);
      break;
    }
    if (!CarrierPresent(board)) break;
    ++text.count;
    text.lines[static_cast<size_t>(text.count)].clear();
    OpenLine(board, text.count, buffer);
  }
  ClearCarriedWord(board);
  while (text.count > 0 && text.lines[static_cast<size_t>(text.count)].empty())
    --text.count;
  SendBlankLines(board, 1);
}

void ListLines(Board& board, const MessageText& text, int from, int to) {
  SendBlankLines(board, 1);
  if (from <= 0 || to <= 0 || !CarrierPresent(board)) return;
  for (int i = from; i <= to && i <= kMessageLines && CarrierPresent(board); ++i) {
    SendText(board, LinePrompt(i));
    SendLine(board, text.lines[static_cast<size_t>(i)]);
  }
  SendBlankLines(board, 1);
}

int AskLineNumber(Board& board, int count, LineQuestion kind) {
  SendBlankLines(board, 1);
  const std::string prompt =
      kind == LineQuestion::kWhichLine
          ? "Which line? (1 - " + RightAlign(std::to_string(count), 2) + ")? "
          : std::string("Start at what line number? ");
  const int16_t answer = AskNumber(board, prompt, static_cast<int16_t>(count), 0);
  return answer > 0 && CarrierPresent(board) ? answer : 0;
}

void DeleteLine(Board& board, MessageText& text, int n) {
  CallerColour(board, 'W');
  SendBlankLines(board, 1);
  ListLines(board, text, n, n);
  if (!CarrierPresent(board) || n <= 0 || n > text.count) return;
  CallerColour(board, 'C');
  SendBlankLines(board, 1);
  if (AskKey(board, "Delete (Y/N)? ") != 'Y') return;
  for (int i = n; i < text.count; ++i) {
    text.lines[static_cast<size_t>(i)] = text.lines[static_cast<size_t>(i + 1)];
  }
  text.lines[static_cast<size_t>(text.count)].clear();
  --text.count;
  SendLine(board, "Line deleted");
}

void ReplaceString(Board& board, MessageText& text, int n) {
  if (n <= 0 || n > text.count || !CarrierPresent(board)) return;
  CallerColour(board, 'W');
  SendBlankLines(board, 1);
  ListLines(board, text, n, n);
  SendBlankLines(board, 1);
  CallerColour(board, 'C');
  const std::string old_text =
      PromptWholeLine(board, "Enter the string to replace: ", kMessageLineWidth, true);
  const std::string new_text =
      PromptWholeLine(board, "Enter the new replacement: ", kMessageLineWidth, true);
  std::string& line = text.lines[static_cast<size_t>(n)];
  const size_t at = old_text.empty() ? std::string::npos : line.find(old_text);
  if (at != std::string::npos) {
    line.replace(at, old_text.size(), new_text);
    line = CutTo(line, kMessageLineWidth);
    ListLines(board, text, n, n);
  } else {
    SendLine(board, "Old string not found");
  }
  SendBlankLines(board, 1);
}

void ReplaceLine(Board& board, MessageText& text, int n) {
  if (n <= 0 || n > text.count || !CarrierPresent(board)) return;
  SendBlankLines(board, 1);
  CallerColour(board, 'W');
  SendLine(board, "Old line:");
  ListLines(board, text, n, n);
  SendBlankLines(board, 1);
  // The line is read whole, up to its Enter: ended early by the width or a
  // blank, the keys typed on would reach the editor's menu as commands.
  SendLine(board, "New line - " + std::to_string(kLongestLine) + " char maximum:");
  SendText(board, "? ");
  text.lines[static_cast<size_t>(n)] = ReadWholeLine(board, true, kLongestLine);
}

namespace {

// A message the disk has no room for: the caller keeps it in the editor.
bool NotStored(Board& board, std::string_view file) {
  ReportDiskFull(board, board.config.MESSDRV + std::string(file), "MESSAGE NOT STORED");
  SendBlankLines(board, 1);
  TellDiskFull(board, "your message is not stored.",
               "It is kept here: store it again later, or abort it.");
  SendBlankLines(board, 1);
  return false;
}

}  // namespace

bool StoreMessage(Board& board, const MessageText& text) {
  MessageIndex& index = board.messages.index;
  index.Dirty = true;
  if (!CarrierPresent(board)) return false;
  // The text is written beside its name, flushed to disk with its stamp and
  // renamed into place, so a stop, a crash or a power cut leaves the whole
  // text or none, never part of one under the message's name.
  const std::string name = MessageFileName(index.NextNumber);
  const std::string path = MessageTextPath(board, index.NextNumber);
  const std::string temp = path + ".NEW";
  platform::DosFile file;
  if (!file.Open(temp, platform::DosFile::Mode::kCreate)) {
    if (!platform::IsDiskFull(errno)) platform::FileErrorStop(temp, "create");
    return NotStored(board, name + ".NEW");
  }
  for (int i = 1; i <= text.count; ++i) {
    const std::string& line = text.lines[static_cast<size_t>(i)];
    if (!line.empty() && line.front() == '.') {
      LocalLine(board, "");
    } else {
      file.WriteLine(line);
    }
  }
  file.Flush();
  // The stamp is the message's date: the board's clock, as DOS stamps a file.
  const platform::DosDateTime now = board.platform.clock.Now();
  platform::SetFileStamp(
      temp, platform::PackDosStamp(now.year, now.month, now.day, now.hour, now.minute, now.second));
  file.Sync();
  file.Close();
  if (file.DiskFull()) {
    platform::TryEraseFile(temp);
    return NotStored(board, name + ".NEW");
  }
  if (!platform::ReplaceFileWith(temp, path)) return NotStored(board, name);
  const int stored_before = board.messages.reply.StoredPosition;
  ++index.NextNumber;
  ++index.count;
  board.messages.reply.StoredPosition = index.count;
  // The index goes to disk with the text: kept only in memory until the menu
  // is left, the message would be lost to a stop or a crash after "stored",
  // and the next message would be written over its text. An index the disk
  // has no room for takes the text back again.
  if (SaveMessageIndex(board, "MESSAGE NOT STORED")) return true;
  --index.count;
  --index.NextNumber;
  board.messages.reply.StoredPosition = stored_before;
  platform::TryEraseFile(path);
  return NotStored(board, std::string(kMessageIndexName));
}
