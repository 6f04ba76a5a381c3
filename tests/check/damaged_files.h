// The table of damaged files: each damage, done to the clean board of
// check_fixture.h, is one thing the checker must report, in exactly these words
// (DIR/ stands for the board's directory). The board must also read each of
// them without crashing and leave what it did not mean to change as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "tests/check/check_fixture.h"
#include "tests/harness/temp_dir.h"

namespace check_fixture {

// The arguments come in the opposite order to std::string's own constructor, which takes the count
// first. Repeated('A', 81) gives 81 characters, one more than the 80 the board keeps of MODMOFF.
inline std::string Repeated(char c, size_t n) {
  return std::string(n, c);
}

inline std::vector<std::string> ConfigWith(std::vector<std::string> extra) {
  std::vector<std::string> lines = CleanConfig();
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

// The clean board with a second file section, FILES2\: section 1 is then the
// uploads section (TOTFILE - 1), section 2 the private one.
inline void TwoSections(const TempDir& d) {
  // Changes TOTFILE where it stands instead of appending a second one, because a key set twice is
  // a finding of its own.
  std::vector<std::string> lines = CleanConfig();
  for (std::string& line : lines)
    if (line == "TOTFILE 1") line = "TOTFILE 2";
  lines.push_back("SECDESC FILES2\\");
  d.Write("ORBI.CNF", CnfText(lines));
  // The directory must exist, or the new SECDESC line would be reported as well. The damage that
  // renames hello.txt into FILES2 also needs it, since it writes nothing there first.
  std::filesystem::create_directories(d.File("FILES2"));
}

// One row of the tables. A test writes the clean board, calls damage on its directory, and
// compares or plays a call from there, so a damage may count on every clean file being present.
struct Damage {
  // Also the trace label in the board tests, so it should tell one row from the others when a loop
  // over the table fails.
  const char* name;
  // Gets the directory when it is called and captures nothing, so the same row can be applied to a
  // new board in each test.
  std::function<void(const TempDir&)> damage;
  // The expected messages in full. An empty list is a row too: it holds a board that looks odd but
  // must give no finding.
  std::vector<std::string> findings;
};

// Rewrites the whole of ORBI.CNF from the clean lines plus the extra ones. A second call on the
// same directory would drop what the first one added.
inline void Config(const TempDir& dir, std::vector<std::string> extra) {
  dir.Write("ORBI.CNF", CnfText(ConfigWith(std::move(extra))));
}

// Damages to ORBI.CNF.
inline const std::vector<Damage>& ConfigDamages() {
  static const std::vector<Damage> damages = {
      {"an unknown key",
       [](const TempDir& d) { Config(d, {"XYZZYXX 7"}); },
       {"ORBI.CNF, line 27: \"XYZZYXX\" is not a key the board knows; the board ignores the line"}},
      {"a key in lower case",
       [](const TempDir& d) { Config(d, {"tfactor 45"}); },
       {"ORBI.CNF, line 27: \"tfactor\" is not a key the board knows (keys are written in "
        "capitals: TFACTOR); the board ignores the line"}},
      {"a line too short for a key",
       [](const TempDir& d) { Config(d, {"TFAC"}); },
       {"ORBI.CNF, line 27: \"TFAC\" is too short to hold a key; the board ignores it"}},
      {"a repeated key",
       [](const TempDir& d) { Config(d, {"TFACTOR 60"}); },
       {"ORBI.CNF, line 27, TFACTOR: set again (first on line 9); the board uses the last one"}},
      {"a number with a trailing blank",
       [](const TempDir& d) { Config(d, {"DFACTOR 10 "}); },
       {"ORBI.CNF, line 27, DFACTOR: \"10 \" is not a whole number; the board reads 0"}},
      {"a level that does not fit in a byte",
       [](const TempDir& d) { Config(d, {"FILE_OK 300"}); },
       {"ORBI.CNF, line 27, FILE_OK: \"300\" does not fit in a byte (0 to 255); the board reads "
        "44"}},
      {"a negative word",
       [](const TempDir& d) { Config(d, {"DFACTOR -1"}); },
       {"ORBI.CNF, line 27, DFACTOR: \"-1\" is below 0; the board reads 65535"}},
      {"a switch in lower case",
       [](const TempDir& d) { Config(d, {"ANSISCR true"}); },
       {"ORBI.CNF, line 27, ANSISCR: \"true\" is off: only TRUE, in capitals and without "
        "blanks, is on"}},
      {"a text longer than its field",
       [](const TempDir& d) { Config(d, {"MODMOFF " + Repeated('A', 81)}); },
       {"ORBI.CNF, line 27, MODMOFF: the value is 81 characters long; the board keeps the first "
        "80"}},
      {"a twenty-second list entry",
       [](const TempDir& d) {
         std::vector<std::string> extra(20, "FLDESCR Files");
         extra.push_back("FLDESCR One Too Many");
         extra.push_back("FLDESCR Two Too Many");
         Config(d, extra);
       },
       {"ORBI.CNF, line 48, FLDESCR: entry 21 is beyond the 21 the board keeps (0 to 20); the "
        "board ignores it"}},
      {"automatic validation outside 1 to 8",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[10] = "AUTOVAL 9";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 11, AUTOVAL: 9 is outside 1 to 8: new users are not validated "
        "automatically, and the board says ERROR IN AUTO_VALIDATE VALUE at start-up"}},
      {"a port that is neither COM1 nor COM2",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[0] = "COMPORT 3";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 1, COMPORT: 3 is neither 1 (COM1) nor 2 (COM2)"}},
      {"a connect speed the modem does not know",
       [](const TempDir& d) { Config(d, {"CONNECT 57600"}); },
       {"ORBI.CNF, line 27, CONNECT: 57600 is not a speed the built-in modem knows (300, 1200, "
        "2400, 4800, 9600, 19200); it reports 2400"}},
      {"more message sections than the board holds",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[11] = "TOTMESS 21";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 12, TOTMESS: 21 is more than the 20 sections the board holds"}},
      {"private sections starting past TOTMESS + 1",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[12] = "PMSAREA 4";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 13, PMSAREA: PMSAREA 4 is outside 1 to 3 (TOTMESS + 1), the sections "
        "where private ones can begin"}},
      {"a port device that is no device",
       [](const TempDir& d) { Config(d, {"COM2DEV telnet 127.0.0.1:23"}); },
       {"ORBI.CNF, line 27, COM2DEV: \"telnet 127.0.0.1:23\" names no device (TELNET host:port, "
        "RAW host:port, SSH host:port or WEB host:port, the first three optionally followed by "
        "CP437 or UTF8; SERIAL /dev/path or NONE); the port has none"}},
      {"a directory that does not exist",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[4] = "MENUDRV SCREENS\\";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 5, MENUDRV: the directory \"SCREENS\\\" does not exist (looked for " +
        std::string("DIR/SCREENS/)")}},
      {"a prefix without its last backslash",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         // The directory MENUS does exist on the clean board, so only the missing backslash is
         // reported: the prefix MENUS and the name FILE.BBS join to MENUSFILE.BBS.
         lines[4] = "MENUDRV MENUS";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 5, MENUDRV: \"MENUS\" names a directory but does not end with \\ or /, so "
        "the board's file names are joined straight onto it (MENUSFILE.BBS)"}},
      {"a directory on a drive that is not mapped",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         // No DRIVE_D line is in the clean configuration, so the path cannot be turned into a host
         // directory and the finding is about the drive, not about a missing directory.
         lines[4] = "MENUDRV D:\\BBS\\MENUS\\";
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 5, MENUDRV: \"D:\\BBS\\MENUS\\\": drive D: is not mapped; add a DRIVE_D "
        "line"}},
      {"a drive mapped to a directory that does not exist",
       [](const TempDir& d) { Config(d, {"DRIVE_E /nonexistent/drive-e"}); },
       {"ORBI.CNF, line 27, DRIVE_E: the directory /nonexistent/drive-e does not exist"}},
      {"a file section's directory that does not exist",
       [](const TempDir& d) {
         std::vector<std::string> lines = CleanConfig();
         lines[17] = "TOTFILE 2";
         lines.push_back("SECDESC FILES\\GONE\\");
         d.Write("ORBI.CNF", CnfText(lines));
       },
       {"ORBI.CNF, line 27, SECDESC entry 2: the directory \"FILES\\GONE\\\" does not exist "
        "(looked for DIR/FILES/GONE/)"}},
  };
  return damages;
}

// Damages to the data files: USERIDS.BBS, MESSAGES.BBS and its texts, ORBI.DAT.
inline const std::vector<Damage>& DataDamages() {
  // Same form as the configuration table, also built once. Most rows append a record or line to
  // the clean content, so that records 1 and 2 keep their numbers, and they supply the matching
  // text, file or listing line where its absence would add a second finding.
  static const std::vector<Damage> damages = {
      {"a user file with a broken last record",
       [](const TempDir& d) { d.Write("USERS/USERIDS.BBS", CleanUsers() + "0123456789"); },
       {"USERS\\USERIDS.BBS: the file is 314 bytes, not a whole number of 152-byte records: the "
        "last 10 bytes are no record, and the next new user is written over them"}},
      {"a password longer than its field",
       [](const TempDir& d) {
         std::string users = CleanUsers();
         // Byte 152 starts record 2 and 54 is the password's length byte within it. Only the
         // length changes, from 4 to 20; the characters of PASS stay.
         users[152 + 54] = 20;
         d.Write("USERS/USERIDS.BBS", users);
       },
       {"USERS\\USERIDS.BBS, record 2 (JOHN DOE), password: the length byte says 20, but the "
        "field holds at most 14 characters"}},
      {"a name longer than its field",
       [](const TempDir& d) {
         std::string users = CleanUsers();
         // The length byte of JOHN DOE goes from 8 to 27. The finding shows the 26 bytes the field
         // holds, the 8 letters and 18 zero bytes; a 27th would already be the access level at
         // offset 27.
         users[152] = 27;
         d.Write("USERS/USERIDS.BBS", users);
       },
       {"USERS\\USERIDS.BBS, record 2 (JOHN DOE" + Shown(std::string(18, '\0')) +
        "), name: the length byte says 27, but the field holds at most 26 characters"}},
      {"an access level above 9",
       [](const TempDir& d) {
         // The level is the second argument: 12, with the active byte and screen type at valid
         // values so that nothing else is reported.
         d.Write("USERS/USERIDS.BBS", CleanUsers() + UserBytes("MAD MAX", 12, 1, 1));
       },
       {"USERS\\USERIDS.BBS, record 3 (MAD MAX), access level: 12 is outside 0 to 9"}},
      {"a screen type of 0",
       [](const TempDir& d) {
         // The last argument, the screen type, is 0. A record left all zero there would look the
         // same.
         d.Write("USERS/USERIDS.BBS", CleanUsers() + UserBytes("NEW USER", 1, 1, 0));
       },
       {"USERS\\USERIDS.BBS, record 3 (NEW USER), screen type: 0 is outside 1 to 3"}},
      {"two active users of one name",
       [](const TempDir& d) {
         // Both SYSOP records have the active byte set, which is what makes the name clash;
         // compare the deleted SYSOP further down, which gives no finding.
         d.Write("USERS/USERIDS.BBS", CleanUsers() + UserBytes("SYSOP", 1, 1, 1));
       },
       {"USERS\\USERIDS.BBS, record 3 (SYSOP), name: record 1 is an active user of the same "
        "name, so this one can never log on"}},
      {"more users than user numbers",
       [](const TempDir& d) {
         std::string users = CleanUsers();
         // The active byte is 0, so thousands of records with the same name do not count as active
         // users sharing it.
         const std::string deleted = UserBytes("GONE", 1, 0, 1);
         // Starts from the 2 clean records and adds 65,534 more, ending at exactly 65,536 records
         // or 9,961,472 bytes: one record more than a 16-bit user number can reach.
         while (users.size() < 65'536u * 152u)
           users += deleted;
         d.Write("USERS/USERIDS.BBS", users);
       },
       {"USERS\\USERIDS.BBS: the file holds 65536 records, but user numbers stop at 65535: the "
        "board never reaches the 1 past them"}},
      {"a deleted user and free slots of one name are no finding",
       [](const TempDir& d) {
         // The third record repeats SYSOP with the active byte 0. The two named *** are active and
         // share a name, yet must not be reported as a clash.
         d.Write("USERS/USERIDS.BBS", CleanUsers() + UserBytes("SYSOP", 1, 0, 1) +
                                          UserBytes("***", 1, 1, 1) + UserBytes("***", 1, 1, 1));
       },
       {}},

      {"a message index with a broken last record",
       [](const TempDir& d) { d.Write("MSGS/MESSAGES.BBS", CleanMessages() + "12345"); },
       {"MSGS\\MESSAGES.BBS: the file is 59 bytes, not a whole number of 27-byte records: the "
        "last 5 bytes are no record; the board leaves them after its records"}},
      {"numbers out of order",
       [](const TempDir& d) {
         // Message 2 appears twice, so the order breaks on an equal number, not only on a smaller
         // one. O2.MSG exists, so the text is not missing.
         d.Write("MSGS/MESSAGES.BBS", CleanMessages() + MessageBytes(2, 1, 0, "Again", 1));
       },
       {"MSGS\\MESSAGES.BBS, record 3 (message 2), number: message 2 follows message 2: the "
        "numbers must rise from record to record"}},
      {"message number 0",
       [](const TempDir& d) {
         // Placed first so that the numbers still rise, 0, 1, 2, and the order check has nothing
         // to say. No text is written for message 0, and the table expects no finding about that.
         d.Write("MSGS/MESSAGES.BBS", MessageBytes(0, 1, 0, "Zero", 1) + CleanMessages());
       },
       {"MSGS\\MESSAGES.BBS, record 1 (message 0), number: 0 is no message number (they run "
        "from 1 to 65535)"}},
      {"more than 200 records",
       [](const TempDir& d) {
         // Starts empty instead of from CleanMessages, whose numbers 1 and 2 would come up again
         // in the loop.
         std::string index;
         for (uint16_t n = 1; n <= 201; ++n) {
           index += MessageBytes(n, 1, 0, "Many", 1);
           // Each message gets its text, O1.MSG and O2.MSG being overwritten, so the 201st record
           // is the only thing to report.
           d.Write("MSGS/O" + std::to_string(n) + ".MSG", "text\r\n");
         }
         d.Write("MSGS/MESSAGES.BBS", index);
       },
       {"MSGS\\MESSAGES.BBS, record 201: the board loads the first 200 records only; the 1 from "
        "here on are never read"}},
      {"a missing text",
       [](const TempDir& d) { std::filesystem::remove(d.File("MSGS/O2.MSG")); },
       {"MSGS\\MESSAGES.BBS, record 2 (message 2), text: the text file MSGS\\O2.MSG is missing"}},
      {"a text left over",
       [](const TempDir& d) { d.Write("MSGS/o9.msg", "nobody's\r\n"); },
       {"MSGS\\O9.MSG: no message 9 in MSGS\\MESSAGES.BBS: the text is left over"}},
      {"a reply to a message that is gone",
       [](const TempDir& d) {
         // The subject "MSG 7" is what marks a reply. The clean message 2 has "MSG 1" and is no
         // finding, because message 1 is there.
         d.Write("MSGS/MESSAGES.BBS", CleanMessages() + MessageBytes(3, 1, 0, "MSG 7", 1));
         d.Write("MSGS/O3.MSG", "re\r\n");
       },
       {"MSGS\\MESSAGES.BBS, record 3 (message 3), subject: a reply to message 7, which is not "
        "in the file (\"MSG 7\")"}},
      {"a subject longer than its field",
       [](const TempDir& d) {
         std::string index = CleanMessages();
         // Offset 6 is the subject's length byte in record 1. It goes from 5, for Hello, to 15,
         // one past the limit of 14.
         index[6] = 15;
         d.Write("MSGS/MESSAGES.BBS", index);
       },
       {"MSGS\\MESSAGES.BBS, record 1 (message 1), subject: the length byte says 15, but the "
        "field holds at most 14 characters"}},
      {"a section past TOTMESS",
       [](const TempDir& d) {
         std::string index = CleanMessages();
         // Offset 22 is the section of record 1, changed from 1 to 9 while TOTMESS is 2.
         index[22] = 9;
         d.Write("MSGS/MESSAGES.BBS", index);
       },
       {"MSGS\\MESSAGES.BBS, record 1 (message 1), section: 9 is outside 1 to 2 (TOTMESS), so no "
        "caller can read it"}},
      {"a sender past the user file",
       [](const TempDir& d) {
         // Sender 7 is past the two users of the clean file. The addressee stays 0, which the
         // clean messages use without a finding.
         d.Write("MSGS/MESSAGES.BBS", CleanMessages() + MessageBytes(3, 7, 0, "Ghost", 1));
         d.Write("MSGS/O3.MSG", "boo\r\n");
       },
       {"MSGS\\MESSAGES.BBS, record 3 (message 3), sender: user 7 is not in USERIDS.BBS, which "
        "holds 2 records"}},
      // The board reads a sender and an addressee as 16-bit user numbers, so
      // past 32,767 they are the users the file holds there.
      {"a sender and an addressee past user 32,767 of a file that holds them",
       [](const TempDir& d) {
         std::string users = CleanUsers();
         // Adds users 3 to 40,001, so that both numbers used below exist. Each name carries its
         // number, since active users with one name would be reported.
         for (int n = 3; n <= 40'001; ++n)
           users += UserBytes("CALLER " + std::to_string(n), 2, 1, 1, "PASS");
         d.Write("USERS/USERIDS.BBS", users);
         // The casts keep the 16 bits: 40,000 becomes -25,536 as an int16_t, and MessageBytes
         // writes it back as 40,000. Reading the field as signed would give a negative user and a
         // false finding.
         d.Write("MSGS/MESSAGES.BBS",
                 CleanMessages() + MessageBytes(3, static_cast<int16_t>(40'000),
                                                static_cast<int16_t>(32'768), "Far", 1));
         d.Write("MSGS/O3.MSG", "from far away\r\n");
       },
       {}},
      {"a sender past user 32,767 and past the user file",
       [](const TempDir& d) {
         // The same kind of numbers over a file of two users. 65,535 is -1 as an int16_t and must
         // be reported as user 65535, not taken for a special value. The sender's finding comes
         // before the addressee's.
         d.Write("MSGS/MESSAGES.BBS",
                 CleanMessages() + MessageBytes(3, static_cast<int16_t>(40'000),
                                                static_cast<int16_t>(65'535), "Ghost", 1));
         d.Write("MSGS/O3.MSG", "boo\r\n");
       },
       {"MSGS\\MESSAGES.BBS, record 3 (message 3), sender: user 40000 is not in USERIDS.BBS, "
        "which holds 2 records",
        "MSGS\\MESSAGES.BBS, record 3 (message 3), addressee: user 65535 is not in USERIDS.BBS, "
        "which holds 2 records"}},

      {"an index of files with a broken last record",
       [](const TempDir& d) { d.Write("FILES.BBS", CleanFileIndex() + "1234567"); },
       {"FILES.BBS: the file is 43 bytes, not a whole number of 18-byte records: the last 7 "
        "bytes are no record; the board leaves them after its records"}},
      {"more than 200 files",
       [](const TempDir& d) {
         std::string index = CleanFileIndex();
         std::string listing = CleanListing();
         // The 2 clean entries and these 199 make 201, so F199.TXT is record 201, the first one
         // past the limit.
         for (int n = 1; n <= 199; ++n) {
           const std::string name = "F" + std::to_string(n) + ".TXT";
           index += FileEntryBytes(name, 1);
           listing += ListingLineBytes(name, "   1", "03-05-93", "A file");
           // Every entry also gets a listing line and a file on disk; otherwise each would bring
           // findings of its own.
           d.Write("FILES/" + name, "x");
         }
         d.Write("FILES.BBS", index);
         d.Write("FILES/DIR1.BBS", listing);
       },
       {"FILES.BBS, record 201: the board loads the first 200 entries only; the 1 from here on "
        "are never read, and it keeps them as they are"}},
      {"a file name longer than its field",
       [](const TempDir& d) {
         std::string index = CleanFileIndex();
         // Record 2 starts at byte 18, so this is its length byte, raised from 9 to 15.
         index[18] = 15;  // the name's 14 bytes: HELLO.TXT and blanks
         // HELLO.TXT fills bytes 19 to 27. Five blanks at 28 to 32 complete the 14-byte name, so
         // the finding shows HELLO.TXT without zero bytes. The section at byte 33 must stay
         // untouched.
         index.replace(28, 5, "     ");
         d.Write("FILES.BBS", index);
       },
       {"FILES.BBS, record 2 (HELLO.TXT), name: the length byte says 15, but the field holds at "
        "most 14 characters"}},
      {"a file in a section past TOTFILE",
       [](const TempDir& d) {
         // Section 5 has no directory or listing to look in, and the table expects the section
         // finding alone, though LOST.ZIP is neither on disk nor listed.
         d.Write("FILES.BBS", CleanFileIndex() + FileEntryBytes("LOST.ZIP", 5));
       },
       {"FILES.BBS, record 3 (LOST.ZIP), section: 5 is outside 1 to 1 (TOTFILE)"}},
      {"a listed file missing from its directory",
       [](const TempDir& d) { std::filesystem::remove(d.File("FILES/hello.txt")); },
       {"FILES.BBS, record 2 (HELLO.TXT), file: the file FILES\\HELLO.TXT is missing"}},
      {"a file without a listing line",
       [](const TempDir& d) {
         d.Write("FILES.BBS", CleanFileIndex() + FileEntryBytes("EXTRA.ZIP", 1));
         // The file is there, so only the listing line is missing. Its lower-case name has to
         // match the entry EXTRA.ZIP, as hello.txt does on the clean board.
         d.Write("FILES/extra.zip", "PK");
       },
       {"FILES.BBS, record 3 (EXTRA.ZIP), listing: no line of FILES\\DIR1.BBS lists it, so "
        "callers find it in no listing: add its line there"}},
      {"a listing line the index does not hold",
       [](const TempDir& d) {
         // With the file present the finding offers two ways out, adding the entry or removing the
         // line; the next row has no file and offers only the removal.
         d.Write("FILES/new.zip", "PK");
         d.Write("FILES/DIR1.BBS",
                 CleanListing() + ListingLineBytes("NEW.ZIP", "   1", "03-05-93", "New"));
       },
       {"FILES\\DIR1.BBS, line 3, entry: lists NEW.ZIP, which no entry of FILES.BBS holds, so "
        "callers are told it is not available; the file is in FILES\\: add its entry to "
        "FILES.BBS, or take the line out"}},
      {"a listing line whose file is nowhere",
       [](const TempDir& d) {
         d.Write("FILES/DIR1.BBS",
                 CleanListing() + ListingLineBytes("GONE.ZIP", "   1", "03-05-93", "Gone"));
       },
       {"FILES\\DIR1.BBS, line 3, entry: lists GONE.ZIP, which no entry of FILES.BBS holds, so "
        "callers are told it is not available; no such file is in FILES\\: take the line out"}},
      {"a listing line whose entry is in another section",
       [](const TempDir& d) {
         TwoSections(d);
         d.Write("FILES2/DIR2.BBS", ListingLineBytes("HELLO.TXT", "   1", "03-05-93", "Again"));
       },
       {"FILES2\\DIR2.BBS, line 1, entry: lists HELLO.TXT, whose entry (record 2) is in section "
        "1: the line is left over here, or the entry's section is wrong"}},
      {"a file in another section's directory than its entry's",
       [](const TempDir& d) {
         TwoSections(d);
         // Only the file moves. Its entry and its listing line still say section 1, so the checker
         // has to search the other section's directory to name the place.
         std::filesystem::rename(d.File("FILES/hello.txt"), d.File("FILES2/hello.txt"));
       },
       {"FILES.BBS, record 2 (HELLO.TXT), file: the file FILES\\HELLO.TXT is missing; a file of "
        "the name is in FILES2\\ (section 2's directory): move it back, or give the entry "
        "section 2"}},
      {"a second entry of a name",
       [](const TempDir& d) {
         // An exact copy of record 2 in the same section, so the file and the listing line are
         // found for both and only the name is reported.
         d.Write("FILES.BBS", CleanFileIndex() + FileEntryBytes("HELLO.TXT", 1));
       },
       {"FILES.BBS, record 3 (HELLO.TXT), name: a second entry of the name: the board finds only "
        "record 2's; take one of them out"}},
      {"a file in a section's directory that nothing names",
       [](const TempDir& d) { d.Write("FILES/stray.zip", "PK"); },
       {"FILES\\STRAY.ZIP, entry: is in section 1's directory, but neither FILES.BBS nor a "
        "listing names it, so no caller can reach it: put it in the uploads directory and "
        "install it, or erase it"}},
      {"a file waiting in the uploads directory",
       [](const TempDir& d) {
         // Two sections make section 1 the uploads section, TOTFILE - 1. With the single section
         // of the clean board, the same kind of file gets the other finding, as stray.zip does
         // above.
         TwoSections(d);
         d.Write("FILES/waiting.zip", "PK");
       },
       {"FILES\\WAITING.ZIP, entry: waits in the uploads directory, in no entry of FILES.BBS: "
        "install it (I in the sysop's file menu) or erase it; an upload that did not finish "
        "leaves such a file"}},
      {"hidden files, long names and the listing's work file are not the file base's",
       [](const TempDir& d) {
         // Three names the search for stray files must pass over: one starting with a dot, one
         // that does not fit a DOS name, and TEMP.BBS.
         d.Write("FILES/.keep", "");
         d.Write("FILES/a long name.text", "x");
         d.Write("FILES/TEMP.BBS", "x\r\n");
       },
       {}},
      {"a listing line with no size",
       [](const TempDir& d) {
         // The size text has six characters, so ListingLineBytes does not add "K Bytes". Columns
         // 15 to 25 then hold it and five blanks, just as the finding quotes them.
         d.Write("FILES/DIR1.BBS",
                 CleanListing() + ListingLineBytes("OTHER.TXT", "  12KB", "03-05-93", "Odd"));
       },
       {"FILES\\DIR1.BBS, line 3, size: \"  12KB     \" in columns 15-25 is not a size such as "
        "\"  12K Bytes\""}},
      {"a listing line with no date",
       [](const TempDir& d) {
         // The date has the right shape but month 13, so the check must look at the values and not
         // only at digits and dashes.
         d.Write("FILES/DIR1.BBS",
                 CleanListing() + ListingLineBytes("OTHER.TXT", "   1", "13-05-93", "Odd"));
       },
       {"FILES\\DIR1.BBS, line 3, date: \"13-05-93\" in columns 29-36 is not a date such as "
        "12-01-93"}},
      {"a listing line with a name DOS cannot have",
       [](const TempDir& d) {
         // The blank inside the name is what DOS does not allow here. At 11 characters the name
         // still fits columns 1 to 12, so the size and date columns stay in place.
         d.Write("FILES/DIR1.BBS",
                 CleanListing() + ListingLineBytes("MY FILE.TXT", "   1", "03-05-93", "Odd"));
       },
       {"FILES\\DIR1.BBS, line 3, name: \"MY FILE.TXT\" is not a DOS file name"}},
      {"a listing ended by Ctrl-Z is no finding",
       [](const TempDir& d) { d.Write("FILES/DIR1.BBS", CleanListing() + "\x1A"); },
       {}},

      {"a visitor count that is no number",
       [](const TempDir& d) { d.Write("ORBI.DAT", "12a"); },
       {"ORBI.DAT, visitor count: \"12a\" is not a whole number from 0 to 4294967295; the board "
        "counts from 0 and writes a clean number after the next call"}},
  };
  return damages;
}

}  // namespace check_fixture
