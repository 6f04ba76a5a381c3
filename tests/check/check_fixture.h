// A small clean board for the checker's tests, written from byte images: an
// ORBI.CNF, two users, two messages with their texts and a visitor count.
// Each test damages one thing and looks at what the checker says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace check_fixture {

// A 152-byte user record: the name at 0 (length byte first), the access
// level at 27, the active byte at 34, hot keys on at 35, the password at 54
// and the screen type at 151.
inline std::string UserBytes(std::string_view name, uint8_t level, uint8_t active,
                             uint8_t screen_type, std::string_view password = "") {
  std::string r(152, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[27] = static_cast<char>(level);
  r[34] = static_cast<char>(active);
  r[35] = 1;  // hot keys
  r[54] = static_cast<char>(password.size());
  r.replace(55, password.size(), password);
  r[151] = static_cast<char>(screen_type);
  return r;
}

// A 27-byte message record: number at 0, sender at 2, addressee at 4 (all
// little-endian), the subject at 6 (length byte first) and the section at 22.
inline std::string MessageBytes(uint16_t number, int16_t sender, int16_t addressee,
                                std::string_view subject, uint8_t section) {
  std::string r(27, '\0');
  const auto put16 = [&r](size_t at, uint16_t v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>(v >> 8);
  };
  put16(0, number);
  put16(2, static_cast<uint16_t>(sender));
  put16(4, static_cast<uint16_t>(addressee));
  r[6] = static_cast<char>(subject.size());
  r.replace(7, subject.size(), subject);
  r[22] = static_cast<char>(section);
  return r;
}

// The keys a call needs (the port and the modem) and the one file section's
// directory come last.
inline std::vector<std::string> CleanConfig() {
  return {"COMPORT 1",          "BBSNAME Check Board", "OPEN_BD TRUE", "MAINDRV ",
          "MENUDRV MENUS\\",    "MESSDRV MSGS\\",      "BULLDRV ",     "USERDRV USERS\\",
          "TFACTOR 30",         "MESS_OK 1",           "AUTOVAL 2",    "TOTMESS 2",
          "PMSAREA 2",          "MESSPRV 5",           "MSDESCR ",     "MSDESCR General",
          "MSDESCR Private",    "TOTFILE 1",           "TOPBAUD 2400", "MINBAUD 300",
          "MODMSTR ATE0V0S0=0", "MODMANS ATA",         "MODMHNG ATH",  "MDMDELY 0",
          "SECDESC ",           "SECDESC FILES\\"};
}

inline std::string CnfText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

inline std::string CleanUsers() {
  return UserBytes("SYSOP", 9, 1, 3, "SECRET") + UserBytes("JOHN DOE", 2, 1, 1, "PASS");
}

inline std::string CleanMessages() {
  return MessageBytes(1, 1, 0, "Hello", 1) + MessageBytes(2, 2, 0, "MSG 1", 2);
}

// An 18-byte FILES.BBS record: the name at 0 (length byte first), the section
// at 15, the access count at 16.
inline std::string FileEntryBytes(std::string_view name, uint8_t section) {
  std::string r(18, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[15] = static_cast<char>(section);
  return r;
}

// A listing line by its columns: the name in 1-12, the kilobytes in 15-18
// and "K Bytes" (for a four-column figure), the date in 29-36, the
// description from 39; CR LF after it.
inline std::string ListingLineBytes(std::string_view name, std::string_view kilobytes,
                                    std::string_view date, std::string_view description) {
  std::string line(78, ' ');
  line.replace(0, name.size(), name);
  line.replace(14, kilobytes.size(), kilobytes);
  if (kilobytes.size() == 4) line.replace(18, 7, "K Bytes");
  line.replace(28, date.size(), date);
  line.replace(38, description.size(), description);
  return line + "\r\n";
}

inline std::string CleanFileIndex() {
  return FileEntryBytes("DIR1.BBS", 1) + FileEntryBytes("HELLO.TXT", 1);
}

inline std::string CleanListing() {
  return ListingLineBytes("DIR1.BBS", "   1", "03-05-93",
                          "LISTING OF FILES IN THIS FILES SECTION") +
         ListingLineBytes("HELLO.TXT", "   1", "03-05-93", "A greeting");
}

// Writes the clean board into the directory.
inline void WriteCleanBoard(const TempDir& dir) {
  dir.Write("ORBI.CNF", CnfText(CleanConfig()));
  dir.Write("ORBI.DAT", "5");
  dir.Write("MENUS/WELCOME.ASC", "Welcome\r\n");
  dir.Write("USERS/USERIDS.BBS", CleanUsers());
  dir.Write("MSGS/MESSAGES.BBS", CleanMessages());
  dir.Write("MSGS/O1.MSG", "Hello all\r\n");
  dir.Write("MSGS/O2.MSG", "Hello back\r\n");
  dir.Write("FILES.BBS", CleanFileIndex());
  dir.Write("FILES/DIR1.BBS", CleanListing());
  dir.Write("FILES/hello.txt", "Hello\r\n");
}

}  // namespace check_fixture
