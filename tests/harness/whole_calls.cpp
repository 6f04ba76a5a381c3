/*
 * Builds the fixture board's files and the scripted calls played on it, and runs one such call
 * against a harness. Short lists of prompts and keys are joined by Then into whole calls;
 * WholeCalls holds the finished table, and PlayCall walks one row, waiting for a prompt before
 * typing its keys, then hangs up and lets the board return to its waiting screen. Scripts and data
 * lean on each other: the names, passwords, file names, section numbers and access levels typed in
 * a script must match what LayFixtureBoard writes and FixtureOptions configures.
 */
#include "tests/harness/whole_calls.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/user_records.h"
#include "files/file_record.h"
#include "files/listing.h"
#include "messages/message_record.h"

namespace {

// One encoded record for USERIDS.BBS. The parameters are what the scripts and the other files
// depend on; the rest is the same for the three stored users.
std::string UserBytes(std::string name, std::string password, uint8_t level, uint16_t number,
                      uint16_t last_day) {
  UserRecord r;
  r.Name = std::move(name);
  r.Password = std::move(password);
  r.AccessLevel = level;
  r.LastCallDay = last_day;
  r.UserNumber = number;
  r.Active = 1;
  // The stored callers' scripts answer the main menu with a single key and no Enter, so this
  // setting and those scripts belong together.
  r.HotKeys = 1;
  r.Novice = 0;
  r.LastCallText = "3-4-93 20:15";
  r.LastReadMessage = 1;
  r.ClearScreenChars = "\x0C";
  r.Telephone = "555-222-3333";
  r.Street = "2 ELM ST";
  r.CityStateZip = "OAKTOWN, CA 94601";
  r.ScreenType = 1;
  std::array<uint8_t, kUserRecordSize> bytes{};
  EncodeUserRecord(r, bytes);
  // Built with an explicit length, so zero bytes inside the record are kept and the next record
  // starts at the right offset.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One encoded record for MESSAGES.BBS, in section 1. Sender and addressee are user numbers from
// USERIDS.BBS: sender 3 and addressee 1 is OLD TIMER writing to the sysop. An addressee of 0 marks
// the messages meant for everyone.
std::string MessageBytes(uint16_t number, int16_t sender, int16_t addressee, std::string subject,
                         bool deleted) {
  MessageRecord m;
  m.Number = number;
  m.Sender = sender;
  m.Addressee = addressee;
  m.Subject = std::move(subject);
  m.Section = 1;
  m.Deleted = deleted;
  const MessageRecordBytes bytes = EncodeMessageRecord(m);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// What a receiver run in the uploads directory writes there.
void Receive(const platform::ChildRequest& request, const std::string& name) {
  // Binary mode keeps the CR LF as written on any platform. fopen makes no directories, so the
  // request's directory must already exist.
  std::FILE* f = std::fopen((request.directory + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fputs("A new file.\r\n", f);
  std::fclose(f);
}

// Starts at the main menu's prompt and ends the call. The "comment" row repeats the first two
// steps itself, because it must answer the last question with y.
const CallStep kGoodbye[] = {
    {"Select Option: ", "g"},
    {"Disconnect, are you sure (Y/N)? ", "y"},
    {"Leave any comments (Y/N)? ", "n"},
};

const std::string kMessagePrompt = " Select Option or Press (ENTER) To Exit: ";

}  // namespace

// The scripts pass names and passwords in small letters while the stored records hold capitals, so
// "ann lee" and "pass" have to be matched to ANN LEE and PASS by the board. The script ends with
// the main menu still to come, except for the sysop, who is asked about replies first.
std::vector<CallStep> LogOnSteps(std::string_view name, std::string_view password) {
  return {
      {"What Is Your First & Last Name? ", std::string(name) + "\r"},
      {"Password    ? ", std::string(password) + "\r"},
      {"Press Enter To Continue ", "\r"},
      {"Press Enter To Continue ", "\r"},
  };
}

// Takes the first list by value, so it can grow a copy (or a temporary) and hand it back without
// touching the caller's list.
std::vector<CallStep> Then(std::vector<CallStep> first, const std::vector<CallStep>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

std::vector<CallStep> GoodbyeSteps() {
  return {std::begin(kGoodbye), std::end(kGoodbye)};
}

// The given steps must begin at the maintenance menu's prompt and leave the call at that same
// prompt, since the next thing typed is the Enter that leaves the menu for the main menu, where
// the goodbye starts.
std::vector<CallStep> SysopMenuSteps(const std::vector<CallStep>& steps) {
  return Then(Then(Then(LogOnSteps("sysop", "syspass"),
                        {{"(S)ee Replies -> ", "\r"}, {"Select Option: ", "#"}}),
                   steps),
              Then({{kMessagePrompt, "\r"}}, GoodbyeSteps()));
}

HarnessOptions FixtureOptions() {
  HarnessOptions options;
  // Sections 1 FILES\, 2 (uploads) UPLOADS\ and 3 (private) PRIVATE\, each
  // with a directory of its own.
  const char* const directories[] = {"SECDESC ", "SECDESC FILES\\", "SECDESC UPLOADS\\",
                                     "SECDESC PRIVATE\\"};
  // Counts the SECDESC lines replaced so far. The first one met becomes section 0, with no
  // directory, so the second is section 1 with FILES\. Lines after the fourth keep their text, and
  // other settings are left alone.
  size_t next = 0;
  for (std::string& line : options.config)
    if (line.starts_with("SECDESC") && next < std::size(directories)) line = directories[next++];
  return options;
}

// The files must agree with each other: user numbers 1 to 3 are the senders in MESSAGES.BBS,
// message n has its text in On.MSG, and README.TXT appears in FILES.BBS, on the disk and in the
// section's listing.
void LayFixtureBoard(TempDir& dir) {
  // The access levels 9, 5 and 2 serve the purge row, which answers 3 as the minimum to remain:
  // OLD TIMER at 2 falls below it, while the sysop and ANN LEE stay and can still log on
  // afterwards.
  dir.Write("USERIDS.BBS", UserBytes("SYSOP", "SYSPASS", 9, 1, 7734) +
                               UserBytes("ANN LEE", "PASS", 5, 2, 7734) +
                               UserBytes("OLD TIMER", "GONE", 2, 3, 7000));
  // The deleted first message makes a pack renumber the other two.
  dir.Write("MESSAGES.BBS", MessageBytes(1, 1, 0, "OLD NEWS", true) +
                                MessageBytes(2, 2, 0, "HELLO ALL", false) +
                                MessageBytes(3, 3, 1, "FOR SYSOP", false));
  dir.Write("O1.MSG", "Old news.\r\n");
  dir.Write("O2.MSG", "Hello, everyone.\r\n");
  dir.Write("O3.MSG", "A word for the sysop.\r\n");
  // The log starts with a call line and a comment line, so the thinning call has something to work
  // on and the other calls append to a file that is not empty.
  dir.Write("BOARDREC.BBS",
            "* LOG *  :  ANN LEE................... ON: 3-4-93 20:15     OFF: 3-4-93 20:40\r\n"
            ". COMMENT:  ANN LEE  Nice board.\r\n");
  dir.Write("ORBI.DAT", "41");
  // Each screen file holds its own name, which shows in the output which screen was sent.
  for (const char* screen : {"MAINMENU", "WELCOME", "RULES", "HOWDY", "MESSAGE", "FILES", "SYSOP1",
                             "SYSOP2", "NEWUSER", "LOGOFF"})
    dir.Write(std::string(screen) + ".ASC", std::string(screen) + "\r\n");
  dir.Write("PROTOCOL.ASC", "PROTOCOL\r\n");
  FileEntry entry;
  entry.Name = "README.TXT";
  entry.Section = 1;
  const FileEntryBytes bytes = EncodeFileEntry(entry);
  dir.Write("FILES.BBS", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // These are 10 bytes, eight characters and CR LF, the size given in the listing line below.
  // Change one and the other must follow.
  dir.Write("FILES/README.TXT", "Read me.\r\n");
  // Nothing is written into these two, so they have to be made by hand. UPLOADS must be there
  // before a receiver runs in it; PRIVATE starts without a listing, so the maintenance call has to
  // make one.
  std::filesystem::create_directories(dir.File("UPLOADS"));
  std::filesystem::create_directories(dir.File("PRIVATE"));
  dir.Write("FILES/DIR1.BBS",
            ListingLine("README.TXT", 10, platform::PackDosStamp(1993, 3, 1, 12, 0, 0),
                        "What to read first") +
                "\r\n");
}

// The table of calls. A row works only from the state LayFixtureBoard lays down: the download row
// needs README.TXT, for instance, which the maintenance row renames, so a board that has played
// one row is not a fresh start for another.
const std::vector<WholeCall>& WholeCalls() {
  // Built on the first call and kept for the rest of the run, so references to its rows stay good.
  // Prompts are given in the order the board shows them; a wrong or missing one stops the script
  // there. Answers without "\r" go to prompts that act on the key itself, such as the ten digits
  // of the phone number. The comment row has no goodbye steps after it, because the empty second
  // line ends the comment and with it the script.
  static const std::vector<WholeCall> calls = {
      {"log-on and log-off", Then(LogOnSteps("ann lee", "pass"), GoodbyeSteps())},
      {"registration", Then(
                           {
                               {"What Is Your First & Last Name? ", "new caller\r"},
                               {"Your Name Is NEW CALLER (Y/N)? ", "y"},
                               {"Select Password : ", "secret\r"},
                               {"Once more please: ", "secret\r"},
                               {"Do you want hotkeys (Y/N)? ", "y\r"},
                               {"IBM Compatible Computer (Y/N)? ", "y"},
                               {"Select Option: ", "1"},
                               {"Prompt bell (Y/N)? ", "n"},
                               {"Phone Number (XXX-XXX-XXXX): ", "5551234567"},
                               {" Correct (Y/N)? ", "y"},
                               {"Street Address? ", "12 main street\r"},
                               {" Correct (Y/N)? ", "y"},
                               {"City, State (XX), Zip? ", "springfield, il 62701\r"},
                               {" Correct (Y/N)? ", "y"},
                               {" Select Option or Press (ENTER) To Exit: ", "\r"},
                               {"Press Enter To Continue ", "\r"},
                               {"Press Enter To Continue ", "\r"},
                               {"Press Enter To Continue ", "\r"},
                           },
                           GoodbyeSteps())},
      {"message entry", Then(LogOnSteps("ann lee", "pass"),
                             Then({{"Select Option: ", "m"},
                                   {kMessagePrompt, "e"},
                                   {"A Message To: ", "\r"},
                                   {"Subject (14 Character Maximum): ", "greetings\r"},
                                   {"Which Section (List = ?): ", "1\r"},
                                   {"  Continue (Y/N)? ", "y"},
                                   {" 1: ", "Hello there.\r"},
                                   {" 2: ", "\r"},
                                   {"Select Option: ", "s"},
                                   {kMessagePrompt, "\r"}},
                                  GoodbyeSteps()))},
      {"message deletion",
       Then(LogOnSteps("sysop", "syspass"), Then({{"(S)ee Replies -> ", "d"}}, GoodbyeSteps()))},
      {"message pack", SysopMenuSteps({{kMessagePrompt, "p"},
                                       {"Are You Sure? (Y/N)? ", "y"},
                                       {"Re-number Messages (Y/N)? ", "y"}})},
      {"user purge", SysopMenuSteps({{kMessagePrompt, "k"},
                                     {"Are You Sure? (Y/N)? ", "y"},
                                     {"Delete By Access Level (Y/N)? ", "y"},
                                     {"Minimum Access To Remain: ", "3\r"},
                                     {"Delete By # Of Days Since Last On (Y/N)? ", "n"}})},
      {"log thinning", SysopMenuSteps({{kMessagePrompt, "s"}, {"Delete (Y/N)? ", "y"}})},
      {"comment", Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "g"},
                                                       {"Disconnect, are you sure (Y/N)? ", "y"},
                                                       {"Leave any comments (Y/N)? ", "y"},
                                                       {"1: ", "Nice board.\r"},
                                                       {"2: ", "\r"}})},
      // Typing a file counts it in FILES.BBS, written when the menu is left.
      {"file menu",
       Then(Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "f"},
                                                 {"Select Option: ", "t"},
                                                 {"File Name: ", "readme.txt\r"},
                                                 {"With (P)aging or (C)ontinuous? ", "c"},
                                                 {"Press Enter To Continue ", "\r"},
                                                 {"Select Option: ", "q"}}),
            GoodbyeSteps())},
      // A download: DSZ.COM (the harness's runner) ends with exit code 0, and
      // the file's count, the caller's downloads and the log line are written.
      {"download", Then(Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "f"},
                                                             {"Select Option: ", "d"},
                                                             {kMessagePrompt, "z"},
                                                             {"File Name: ", "readme.txt\r"},
                                                             {"File Name: ", "\r"},
                                                             {"Continue (Y/N)? ", "y"},
                                                             {"Select Option: ", "q"}}),
                        GoodbyeSteps())},
      // An upload: DSZ.COM receives a file into the uploads section's
      // directory; its entry, its listing line and the log line follow.
      {"upload",
       Then(Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "f"},
                                                 {"Select Option: ", "u"},
                                                 {kMessagePrompt, "z"},
                                                 {"File Name: ", "new.zip\r"},
                                                 {"File Name: ", "\r"},
                                                 {"Continue (Y/N)? ", "y"},
                                                 {"Description -> ", "A new file\r"},
                                                 {"Select Option: ", "q"}}),
            GoodbyeSteps()),
       [](const platform::ChildRequest& request) {
         // The caller typed new.zip, but the file arrives under its name in capitals, which
         // matters where the file system tells the two apart.
         Receive(request, "NEW.ZIP");
         return platform::ChildResult{};
       }},
      // An upload that breaks off: DSZ.COM ends with an error, and what it
      // wrote is taken away again.
      {"upload broken off",
       Then(Then(LogOnSteps("ann lee", "pass"), {{"Select Option: ", "f"},
                                                 {"Select Option: ", "u"},
                                                 {kMessagePrompt, "z"},
                                                 {"File Name: ", "new.zip\r"},
                                                 {"File Name: ", "\r"},
                                                 {"Continue (Y/N)? ", "y"},
                                                 {"Select Option: ", "q"}}),
            GoodbyeSteps()),
       [](const platform::ChildRequest& request) {
         // The file is written before the error is returned, so the board really has a leftover to
         // remove.
         Receive(request, "NEW.ZIP");
         return platform::ChildResult{0, 1, false};
       }},
      // The sysop's file maintenance: an upload of two files (the sender
      // names the second itself, so it waits unlisted), its install, then
      // the editor on README.TXT: renamed, moved to the private section
      // (another directory, a listing made), described anew; then the
      // upload's removal, from the disk too.
      {"file maintenance",
       Then(Then(LogOnSteps("sysop", "syspass"), {{"(S)ee Replies -> ", "\r"},
                                                  {"Select Option: ", "f"},
                                                  {"Select Option: ", "u"},
                                                  {kMessagePrompt, "z"},
                                                  {"File Name: ", "new.zip\r"},
                                                  {"File Name: ", "\r"},
                                                  {"Continue (Y/N)? ", "y"},
                                                  {"Description -> ", "A new file\r"},
                                                  {"Select Option: ", "#"},
                                                  {kMessagePrompt, "i"},
                                                  {"File Name: ", "extra.zip\r"},
                                                  {"Which Section? ", "1\r"},
                                                  {"Description -> ", "An extra\r"},
                                                  {kMessagePrompt, "e"},
                                                  {"File Name: ", "readme.txt\r"},
                                                  {kMessagePrompt, "1\r"},
                                                  {"New File Name: ", "notes.txt\r"},
                                                  {kMessagePrompt, "2\r"},
                                                  {"Which Section? ", "3\r"},
                                                  {kMessagePrompt, "3\r"},
                                                  {"Description -> ", "Notes now\r"},
                                                  {"New Description OK? (Y/N) ", "y"},
                                                  {kMessagePrompt, "\r"},
                                                  {kMessagePrompt, "e"},
                                                  {"File Name: ", "new.zip\r"},
                                                  {kMessagePrompt, "4\r"},
                                                  {"Delete the file from the disk (Y/N)? ", "y"},
                                                  {kMessagePrompt, "\r"},
                                                  {"Select Option: ", "q"}}),
            GoodbyeSteps()),
       [](const platform::ChildRequest& request) {
         Receive(request, "NEW.ZIP");
         // The caller never typed this name at the upload's prompts. The install step later
         // answers with extra.zip, so the two names must change together.
         Receive(request, "EXTRA.ZIP");
         return platform::ChildResult{};
       }},
  };
  return calls;
}

// Keeps letters and digits, drops everything else and capitalizes the letter after a gap: "log-on
// and log-off" becomes LogOnAndLogOff. GoogleTest wants such names to be unique, so two calls must
// differ in more than punctuation or spacing.
std::string TestName(const WholeCall& call) {
  std::string name;
  bool start = true;
  for (char c : call.name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) {
      start = true;
      continue;
    }
    // A digit at the start of a word is copied as it is and still ends the start, so "2nd try"
    // gives 2ndTry.
    name += start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    start = false;
  }
  return name;
}

CallOutcome PlayCall(BoardHarness& h, const WholeCall& call, std::optional<size_t> drop_at) {
  CallOutcome outcome;
  // Set even when the call has no program, which clears the one a previous call left behind.
  h.programs().SetPlay(call.program);
  if (h.Call()) {
    for (const CallStep& step : call.steps) {
      // Waiting comes before the drop check, so a drop at step n happens with that prompt already
      // on the caller's side.
      if (!h.Await(step.prompt, 60'000)) break;
      // steps_done is also the index of the current step. On a log-on and goodbye of seven steps,
      // a drop_at of 4 answers the four log-on prompts, sees "Select Option: " and stops with
      // steps_done at 4. A drop_at past the last step never applies.
      if (drop_at && *drop_at == outcome.steps_done) break;
      for (char c : step.keys) {
        // Keys go one by one with a short settle between them, as typing does, rather than as one
        // burst.
        h.Send(std::string(1, c));
        h.Settle(20);
      }
      ++outcome.steps_done;
    }
  }
  // Any early break leaves steps_done short of the list, so a dropped call is never whole.
  outcome.whole = outcome.steps_done == call.steps.size();
  // The line is dropped on every path, a finished call included, so the board is free for the next
  // one.
  h.DropCarrier();
  h.RunUntil(
      [&] {
        // Screen rows count from 1, hence the closed upper bound.
        for (int row = 1; row <= platform::TextScreen::kRows; ++row)
          if (h.screen().RowText(row).find("Awaiting Caller: ") != std::string::npos) return true;
        return false;
      },
      600'000);
  // The result of the wait is not part of the outcome: a board that ended, or did not return to
  // its waiting screen within the limit, shows only in what the test checks next.
  return outcome;
}

// Logs on as ANN LEE, so the call before must have left her record and password in place.
bool NextCallIsNormal(BoardHarness& h) {
  const WholeCall next{"the next call", Then(LogOnSteps("ann lee", "pass"), GoodbyeSteps())};
  return PlayCall(h, next).whole;
}
