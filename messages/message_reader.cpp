/*
 * Walks the in-memory message index by position and shows the caller each message that passes the
 * filters, then acts on the key given at the prompt. Menu commands turn a message number into a
 * position and start a scan; the scan calls the reader, which shows header and text, asks for a
 * key, and shows the message again when the action calls for it. The shared LastReaderKey carries
 * a Q back to the scan. Changes go straight into the index records, and the menu writes the index
 * to disk on leaving when Dirty is set.
 */
#include "messages/message_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/display_screens.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "core/user_records.h"
#include "line/activity_log.h"
#include "messages/message_base.h"
#include "messages/message_entry.h"
#include "messages/message_maintenance.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kEnter;

constexpr int kViewed = 5;
constexpr int kEntered = 8;

// The name handed to ShowTextFile; MESSDRV and the file name are joined as they stand, with no
// separator added. HeaderDate looks up the same text's stamp through MessageTextPath instead.
std::string TextDosName(Board& board, uint16_t number) {
  return board.config.MESSDRV + MessageFileName(number);
}

// The one walk behind every scan; a tag, when given, is one more filter.
void Scan(Board& board, int start, int16_t sender, int16_t addressee, int section,
          std::optional<std::string_view> tag) {
  MessageBaseState& state = board.messages;
  bool shown = false;
  // The count is read again on each pass, since a reply entered from the reader can change it
  // during the scan. A start beyond the count ends the loop at once with nothing shown.
  for (int p = start == 0 ? 1 : start; CarrierPresent(board); ++p) {
    if (p > state.index.count || state.LastReaderKey == 'Q' || state.index.count == 0) break;
    const MessageRecord& m = MessageAt(board, p);
    if (sender != 0 && sender != m.Sender) continue;
    if (addressee != 0 && addressee != m.Addressee) continue;
    if (section != 0 && section != m.Section) continue;
    if (tag && m.Subject != *tag) continue;
    // The index keeps secured messages and those in hidden sections in their places; passing over
    // them here, before shown is set, means a caller who may see none of the matches gets the same
    // line as when there are none.
    if (m.Secured && !MayManage(board, p)) continue;
    if (InHiddenSection(board, p)) continue;
    // The mailbox scan leaves out deleted mail even for the sysop, who in the other scans still
    // sees it, and leaves out mail already received.
    if (state.MailboxMode && (m.Deleted || m.Received)) continue;
    if (m.Deleted && !CallerIsSysop(board.call)) continue;
    shown = true;
    ReadMessage(board, p);
  }
  if (CarrierPresent(board) && !shown) {
    SendLine(board, tag ? "No replies - end of file" : " Sorry, no new mail");
  }
  // Clears a Q so that it ends only this scan. The reader's S key runs a scan inside a scan: Q
  // there stops the replies, and the outer walk goes on with its next message.
  state.LastReaderKey = ' ';
  Pause(board, 1000);
}

// The highest number a question for a message number takes: the last one
// given out, within what a typed number can hold.
int16_t HighestNumberAsked(Board& board) {
  // With NextNumber 120 the limit is 119, and with 1 it is 0. A NextNumber of 0 means the 16-bit
  // counter has wrapped, so the last number was 65535; that and anything else above 32767 is cut
  // to 32767.
  const uint16_t next = board.messages.index.NextNumber;
  const int last = next == 0 ? std::numeric_limits<uint16_t>::max() : next - 1;
  return static_cast<int16_t>(std::min<int>(last, std::numeric_limits<int16_t>::max()));
}

// The answer "*" stands for: the message after the last one read. The
// number's 16 bits go through AskNumber's signed answer unchanged and are
// compared unsigned with the message numbers, so past message 32,767 the
// scan still starts after the last one read.
int16_t NumberAfterLastRead(Board& board) {
  // For example, 40000 read gives 40001, which travels as -25535 and becomes 40001 again when cast
  // back to uint16_t.
  return static_cast<int16_t>(static_cast<uint16_t>(board.call.LastReadMessage + 1));
}

// Long date form of a header: MAR 05, 1993 (9:7).
std::string HeaderDate(Board& board, uint16_t number) {
  if (const std::optional<platform::DosStamp> stamp =
          platform::FileStamp(MessageTextPath(board, number))) {
    return FileDateText(*stamp, true);
  }
  // With no stamp to be had from the text file, the caller's logon stamp stands in, cut just after
  // its first blank, or whole if it has none.
  const std::string& logon = board.call.LogonStamp;
  const size_t blank = logon.find(' ');
  return blank == std::string::npos ? logon : logon.substr(0, blank + 1);
}

// ReadMessage raises ShowSenderLevel for a sysop and nothing here lowers it again, so the caller
// is tested here as well. The level comes from the record found by the name, not directly from the
// sender's number.
std::string SenderText(Board& board, int16_t sender) {
  std::string from = ReadUserName(board, static_cast<uint16_t>(sender));
  if (board.messages.ShowSenderLevel && CallerIsSysop(board.call)) {
    // No level is shown when no active user bears the sender's name.
    if (const uint16_t user = FindUser(board, from); user != 0) {
      from += " [ " + RightAlign(std::to_string(ReadUserLevel(board, user)), 2) + " ] ";
    }
  }
  return from;
}

// The sender's record, shown and given a new access level in place.
void ChangeSenderLevel(Board& board, int16_t sender) {
  ClearScreen(board, board.console.StatusWindow);
  UserRecord record;
  if (sender < 1 || !ReadUserRecord(board, static_cast<uint16_t>(sender), record)) return;
  CallerColour(board, 'W');
  SendLine(board, record.Name + " (" + std::to_string(record.AccessLevel) + ")");
  SendLine(board, record.Telephone);
  SendLine(board, record.Street);
  SendLine(board, record.CityStateZip);
  CallerColour(board, 'Y');
  SendBlankLines(board, 1);
  // An empty answer, "*" and "?" keep the level the record has (an empty
  // answer taken as 0 would lock the user out), so it stays within 0 to 9.
  const std::optional<int16_t> answer =
      AskNumberOrNothing(board, "New Level: ", kSysopAccessLevel, record.AccessLevel);
  // The carrier is tested after the answer, so a line lost at the prompt leaves the record
  // unwritten. A negative answer must stop here too: the cast below would turn -1 into level 255.
  if (!answer || *answer < 0 || !CarrierPresent(board)) return;
  record.AccessLevel = static_cast<uint8_t>(*answer);
  WriteUserRecord(board, static_cast<uint16_t>(sender), record);
}

// Asks until a section from 1 to the highest is given or the carrier is lost. "?" comes back as -1
// and lists the sections; 0, as from an empty answer, only asks again.
void MoveMessage(Board& board, int position) {
  const int highest = HighestMessageSection(board);
  while (CarrierPresent(board)) {
    const int16_t answer =
        AskNumber(board, "Which Section (List = ?): ", static_cast<int16_t>(highest), 0);
    ClearScreen(board, board.console.StatusWindow);
    if (answer == -1) {
      ShowMessageSections(board);
      SendBlankLines(board, 1);
      CallerColour(board, 'W');
    } else if (answer >= 1 && answer <= highest) {
      MessageAt(board, position).Section = static_cast<uint8_t>(answer);
      // The section is changed in memory only; Dirty is what makes MessageMenu save the index on
      // the way out.
      board.messages.index.Dirty = true;
      return;
    }
  }
}

// Fills the reply context before EnterMessage runs, then reads from it where the reply was stored.
// The context is cleared at both ends so nothing of this reply leaks into the next message
// entered.
void ReplyTo(Board& board, int position) {
  const MessageRecord& m = MessageAt(board, position);
  ReplyContext& reply = board.messages.reply;
  reply = ReplyContext{};
  reply.ReplyMode = true;
  // A subject starting with MSG is taken as a thread's tag and kept, so an answer to a reply joins
  // the same thread. Any other subject is replaced by a tag made from this message's number.
  reply.ReplySubject = m.Subject.substr(0, 3) == "MSG" ? m.Subject : ReplyTag(m.Number);
  reply.RepliedPosition = position;
  reply.Addressee = m.Sender;
  reply.Section = m.Section;
  reply.UseSectionOnce = true;
  CallerColour(board, 'C');
  const bool upload = AskKey(board, "(A)SCII Upload or (T)ype The Message? ") == 'A';
  EnterMessage(board, upload);
  board.messages.reply.ReplyMode = false;
  // A position above 0 means a reply was stored. An abandoned one leaves the marker, and with it
  // the header's reply note, as it was.
  if (board.messages.reply.StoredPosition > 0) {
    MessageAt(board, position).ReplyMarker =
        static_cast<int16_t>(board.messages.reply.StoredPosition);
    // The store saved the index before the marker was set.
    board.messages.index.Dirty = true;
  }
  board.messages.reply = ReplyContext{};
}

// Deletes the message first, then settles its replies, which are found by the tag made from its
// number. Y deletes them too, N or Enter gives them a new subject, and any other key leaves them
// as they are.
void DeleteFromReader(Board& board, int position) {
  MarkDeleted(board, position);
  const MessageRecord& m = MessageAt(board, position);
  if (m.ReplyMarker > 0) {
    const std::string tag = ReplyTag(m.Number);
    CallerColour(board, 'W');
    const char key = AskKey(board, "Delete Replies (Y/N)? ");
    if (key == 'Y') {
      DeleteThread(board, tag);
    } else if (key == 'N' || key == kEnter) {
      // The replies stay as messages of their own under a subject of their own.
      CallerColour(board, 'G');
      SendLine(board, "Reply Subject: " + tag);
      CallerColour(board, 'Y');
      const std::string subject =
          PromptLine(board, "New Subject(14 Char Max): ", kSubjectCapacity, true);
      RetagThread(board, tag, subject);
    }
  }
  Pause(board, 500);
}

// The reader's prompt; the key that ended it.
char ReaderPrompt(Board& board, int position) {
  // The keys are the same for all callers; rights are checked in ActOnReaderKey. A C from an
  // ordinary caller is therefore accepted here but has no effect beyond moving on, as Enter does.
  static constexpr std::string_view kKeys = "\rCDMPQRSU";
  char key = ' ';
  do {
    board.messages.LastReaderKey = ' ';
    CallerColour(board, 'C');
    if (CallerIsSysop(board.call)) {
      SendLine(board,
               std::string("Sysop : (C)hg Level .. (U)ndelete ") +
                   (MessageAt(board, position).Secured ? ".. (P)ublic  " : ".. (P)rivate  "));
    }
    key = AskKey(board,
                 MayManage(board, position)
                     ? "Press Enter To Continue or (D)elete (M)ove (Q)uit (R)eply (S)ee Replies -> "
                     : "Press Enter To Continue or (Q)uit .. (R)eply  -> ");
  } while (kKeys.find(key) == std::string_view::npos && CarrierPresent(board));
  // Scan looks at this after ReadMessage returns, so storing Q here is what ends the walk.
  board.messages.LastReaderKey = key;
  return key;
}

// Acts on the reader's key; true to show the message again.
bool ActOnReaderKey(Board& board, int position, char key) {
  // A reference into the index, not a copy: flipping Secured below changes the stored record at
  // once, and the repeated header shows the new state.
  MessageRecord& m = MessageAt(board, position);
  const bool sysop = CallerIsSysop(board.call);
  const bool manage = MayManage(board, position);
  switch (key) {
    case 'C':
      if (!sysop) return false;
      ChangeSenderLevel(board, m.Sender);
      return true;
    case 'D':
      if (manage) DeleteFromReader(board, position);
      return false;
    case 'M':
      if (!manage) return false;
      MoveMessage(board, position);
      return true;
    case 'P':
      if (!sysop) return false;
      m.Secured = !m.Secured;
      return true;
    case 'S':
      // Starts at this message's own position, so replies stored before it are not found. The
      // inner scan resets LastReaderKey, and false then lets the outer scan go on.
      ScanReplies(board, position, ReplyTag(m.Number));
      return false;
    case 'R':
      ReplyTo(board, position);
      return true;
    case 'U':
      if (!sysop || !m.Deleted) return false;
      MarkUndeleted(board, position);
      // Without replies there is nothing more to ask and reading moves on. With them the message
      // is shown again, whichever answer is given.
      if (m.ReplyMarker <= 0) return false;
      CallerColour(board, 'W');
      if (AskKey(board, "Restore Replies (Y/N)? ") == 'Y')
        UndeleteThread(board, ReplyTag(m.Number));
      return true;
    default:
      return false;
  }
}

}  // namespace

// Passing nullopt turns the subject filter off. An empty tag would not: it would let through only
// messages with an empty subject.
void ScanMessages(Board& board, int start, int16_t sender, int16_t addressee, int section) {
  Scan(board, start, sender, addressee, section, std::nullopt);
}

// The zeros leave the tag as the only filter asked for; the checks on secured, hidden and deleted
// messages still apply.
void ScanReplies(Board& board, int start, std::string_view tag) {
  Scan(board, start, 0, 0, 0, tag);
}

int AskStartPosition(Board& board) {
  CallerColour(board, 'W');
  int16_t answer = 0;
  do {
    // "?" gives -1 and is asked again. "*" past message 32767 is also negative, which is why only
    // -1 repeats the question and the cast below restores the number.
    answer = AskNumber(board, " Begin with which message? ", HighestNumberAsked(board),
                       NumberAfterLastRead(board));
  } while (answer == -1 && CarrierPresent(board));
  if (answer == 0) return 0;
  return FirstPositionFrom(board, static_cast<uint16_t>(answer));
}

namespace {

void ReadByUser(Board& board, bool by_sender) {
  if (!CarrierPresent(board)) return;
  CallerColour(board, 'W');
  const uint16_t user =
      AskUserName(board, by_sender ? " Sender's name? " : " Name of the addressee: ");
  // User 0 has to stop here, because a filter of 0 means anyone and would scan the messages of all
  // users.
  if (user == 0) {
    CallerColour(board, 'R');
    SendLine(board, " That Person Is Not Registered.");
    Pause(board, 1500);
    return;
  }
  // A start of 0 means nothing to read, so it must not reach ScanMessages, which would take it as
  // position 1. The request is logged either way.
  if (const int start = AskStartPosition(board); start > 0) {
    const auto filter = static_cast<int16_t>(user);
    ScanMessages(board, start, by_sender ? filter : 0, by_sender ? 0 : filter, 0);
  }
  WriteLog(board, kViewed,
           (by_sender ? "MESSAGES FROM " : "MESSAGES TO ") + CutTo(ReadUserName(board, user), 14));
}

}  // namespace

void ReadFrom(Board& board) {
  ReadByUser(board, true);
}

void ReadTo(Board& board) {
  ReadByUser(board, false);
}

void ReadSection(Board& board) {
  const std::string count_text = RightAlign(std::to_string(board.messages.index.count), 4);
  const std::string next_text = RightAlign(std::to_string(board.messages.index.NextNumber), 4);
  if (!CarrierPresent(board)) return;
  int16_t answer = 0;
  do {
    ShowMessageSections(board);
    SendBlankLines(board, 1);
    CallerColour(board, 'W');
    answer = AskNumber(board, " Select Option or Press (ENTER) To Exit: ",
                       static_cast<int16_t>(HighestMessageSection(board)), 0);
  } while (answer == -1 && CarrierPresent(board));
  // Section 0 would mean any section to the scan, so an empty answer leaves here.
  if (answer <= 0) return;
  SendLine(board, " Total Messages: " + count_text + "   Last Message: " + next_text);
  if (const int start = AskStartPosition(board); start > 0) {
    ScanMessages(board, start, 0, 0, answer);
  }
  WriteLog(board, kViewed, "MESSAGE SECTION " + std::to_string(answer));
}

void ReviewHeaders(Board& board) {
  if (!CarrierPresent(board)) return;
  CallerColour(board, 'W');
  const int16_t from = AskNumber(board, " Start scan at which message number? ",
                                 HighestNumberAsked(board), NumberAfterLastRead(board));
  // 0 is an empty answer and -1 a "?"; any other answer below 0 is a "*"
  // past message 32,767.
  if (from == 0 || from == -1) return;
  ClearScreen(board, board.console.StatusWindow);
  int page = 0;
  for (int p = 1; p <= board.messages.index.count && CarrierPresent(board); ++p) {
    const MessageRecord& m = MessageAt(board, p);
    if (m.Number < static_cast<uint16_t>(from)) continue;
    if (m.Secured && !MayManage(board, p)) continue;
    // Lets several headers stand on one screen. The flag is set back right after, since the
    // reader's own headers are meant to start on a clear one.
    board.messages.ClearBeforeHeader = false;
    ShowMessageHeader(board, p);
    board.messages.ClearBeforeHeader = true;
    // The first four headers pass and the fifth brings the question. Y or Enter starts a new page;
    // a key other than those and N keeps the count, so the question returns after the next header.
    if (++page <= 4) continue;
    const char key = AskKey(board, "Continue (Y/N)? ");
    if (key == 'Y' || key == kEnter) {
      ClearScreen(board, board.console.StatusWindow);
      page = 0;
    } else if (key == 'N') {
      return;
    }
  }
  AskKey(board, "Press Enter To Continue ");
}

void ShowMessageHeader(Board& board, int position) {
  if (!CarrierPresent(board)) return;
  if (InHiddenSection(board, position)) return;
  const MessageRecord& m = MessageAt(board, position);
  const std::string date = HeaderDate(board, m.Number);
  if (board.messages.ClearBeforeHeader) ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'Y');
  std::string status = " ";
  if (m.Deleted) status += " (Deleted!) ";
  if (m.Secured) status += " (Secured!) ";
  if (m.Received) status += " (Received!) ";
  if (m.ReplyMarker > 0) status += " (Reply Follows) ";
  const std::string from = SenderText(board, m.Sender);
  const std::string to = m.Addressee == 0 ? std::string("ALL")
                                          : ReadUserName(board, static_cast<uint16_t>(m.Addressee));
  // A section number beyond the configured list shows as blank instead of reading past the end of
  // MSDESCR.
  const std::string section =
      (m.Section < kConfigListEntries ? board.config.MSDESCR[m.Section] : std::string()) + " ";
  // 0xCD is the double horizontal line in the PC's character set, so this draws the box's top and
  // bottom edges.
  const std::string rule(78, '\xCD');
  SendLine(board, rule);
  SendLine(board, "  To: " + to + "   From: " + from + "  Subject: " + m.Subject);
  SendLine(board, "  Message: #" + std::to_string(m.Number) + "   Section: " + section +
                      "  Date: " + date);
  // The text starts as one blank and the shortest mark, the deleted one, adds 12 characters, so a
  // length above 5 means at least one mark is present.
  if (status.size() > 5) SendLine(board, status);
  SendLine(board, rule);
  CallerColour(board, 'G');
}

// Shows the message again for as long as ActOnReaderKey returns true, so a move, a reply or a
// changed mark is seen at once in a fresh header.
void ReadMessage(Board& board, int position) {
  for (;;) {
    if (!CarrierPresent(board)) return;
    board.screens.NoFinalPause = true;
    if (CallerIsSysop(board.call)) board.messages.ShowSenderLevel = true;
    ShowMessageHeader(board, position);
    const uint16_t number = MessageAt(board, position).Number;
    ShowTextFile(board, TextDosName(board, number), false, 'G', TextAuthor::kCaller);
    // The mark only rises: going back to message 50 after reading 120 leaves it at 120.
    if (number > board.call.LastReadMessage) board.call.LastReadMessage = number;
    const char key = ReaderPrompt(board, position);
    if (!ActOnReaderKey(board, position, key)) break;
  }
  SendBlankLines(board, 1);
  MessageRecord& m = MessageAt(board, position);
  // An addressee of 0 means ALL, so without the test for a user number above 0 a caller numbered 0
  // would mark public messages as received.
  if (static_cast<uint16_t>(m.Addressee) == board.call.UserNumber && board.call.UserNumber > 0)
    m.Received = true;
}

void CheckMailbox(Board& board) {
  MessageBaseState& state = board.messages;
  if (CarrierPresent(board) && board.call.UserNumber > 0) {
    CallerColour(board, 'P');
    state.reply = ReplyContext{};
    state.AbortEntry = false;
    SendBlankLines(board, 2);
    SendText(board, "Checking Your Mailbox - ");
    // Mail may lie far ahead of what the caller has read. With 50 read and mail at 80, keeping 80
    // would make the N command pass over 51 to 79, so the old mark is put back after the scan.
    const uint16_t last_read = board.call.LastReadMessage;
    state.MailboxMode = true;
    ScanMessages(board, 1, 0, static_cast<int16_t>(board.call.UserNumber), 0);
    state.MailboxMode = false;
    // Saved without asking Dirty, because the Received marks set by ReadMessage do not raise it.
    SaveMessageIndex(board);
    board.call.LastReadMessage = last_read;
  }
  SendBlankLines(board, 1);
}

namespace {

void ShowMenuChoices(Board& board) {
  if (board.call.ExpertMode) {
    ClearScreen(board, board.console.StatusWindow);
    CallerColour(board, 'G');
    SendBlankLines(board, 2);
    SendLine(board, " (A)ll (E)nter (F)rom (M)enu (N)ew (S)ection (T)o (R)eview (U)pload");
  } else {
    ShowScreen(board, "CHKMAIL", 'G', false);
  }
}

// The menu's key table (M and Enter are handled by the loop).
struct MenuCommand {
  char key;
  // The commands take only the board, so ReadTo and ReadFrom can stand in the table directly while
  // the others go through small wrappers.
  void (*run)(Board&);
};

void NewCommand(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  ScanMessages(board,
               FirstPositionFrom(board, static_cast<uint16_t>(board.call.LastReadMessage + 1)), 0,
               0, 0);
  WriteLog(board, kViewed, "ALL NEW MESSAGES");
}

void SectionCommand(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  ReadSection(board);
}

void AllCommand(Board& board) {
  // An empty answer gives 0, which the scan takes as position 1, so Enter alone reads from the
  // beginning. ReadByUser and ReadSection treat the same 0 as nothing to read.
  ScanMessages(board, AskStartPosition(board), 0, 0, 0);
  WriteLog(board, kViewed, "MESSAGES FOR <ALL>");
}

void ReviewCommand(Board& board) {
  ReviewHeaders(board);
  WriteLog(board, kViewed, "(SCAN-ALL-MESSAGES)");
}

void EnterCommand(Board& board) {
  EnterMessage(board, false);
  WriteLog(board, kEntered, "");
}

void UploadCommand(Board& board) {
  EnterMessage(board, true);
  WriteLog(board, kEntered, "");
}

constexpr MenuCommand kMenuCommands[] = {
    {'N', NewCommand}, {'S', SectionCommand}, {'A', AllCommand},   {'T', ReadTo},
    {'F', ReadFrom},   {'R', ReviewCommand},  {'E', EnterCommand}, {'U', UploadCommand},
};

}  // namespace

// Runs commands until Enter or a lost carrier, and refuses callers below the MESS_OK level. A key
// that is in neither the table nor the loop does nothing, and the choices are shown again.
void MessageMenu(Board& board) {
  MessageBaseState& state = board.messages;
  const std::string count_text = RightAlign(std::to_string(state.index.count), 4);
  const std::string next_text = RightAlign(std::to_string(state.index.NextNumber), 4);
  if (board.call.AccessLevel < board.config.MESS_OK) {
    DenyAccess(board);
    SendLine(board, "You Must Have An Access Level Of At Least " +
                        std::to_string(board.config.MESS_OK) + " /read messages");
    Pause(board, 4000);
  } else if (CarrierPresent(board)) {
    state.reply = ReplyContext{};
    state.AbortEntry = false;
    bool show_choices = true;
    while (CarrierPresent(board)) {
      if (show_choices) ShowMenuChoices(board);
      show_choices = true;
      SendBlankLines(board, 1);
      CallerColour(board, 'Y');
      SendLine(board, " Total Messages: " + count_text + "   Next Message: " + next_text);
      CallerColour(board, 'G');
      const char key = AskKey(board, " Select Option or Press (ENTER) To Exit: ");
      if (key == kEnter) break;
      if (key == 'M') {
        ShowScreen(board, "CHKMAIL", 'G', false);
        // The full menu is already on the screen, so the next pass skips the choices once;
        // otherwise an expert's short menu would clear it away.
        show_choices = false;
        continue;
      }
      for (const MenuCommand& command : kMenuCommands) {
        if (command.key == key) command.run(board);
      }
    }
  }
  // Reached after Enter, a lost carrier or a refusal alike, so changes made before the line
  // dropped are still written.
  if (state.index.Dirty) SaveMessageIndex(board);
}
