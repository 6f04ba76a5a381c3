// orbinex-check: reads a board's directory and reports what is wrong with its
// files, changing nothing. Each file is read with the board's own record
// codecs and parsers; the checks say what the board would make of it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/findings.h"
#include "core/message_state.h"
#include "core/system_config.h"
#include "core/user_state.h"

// The board as the checker has read it so far.
struct CheckedBoard {
  std::string directory;  // host directory holding ORBI.CNF
  SystemConfig config;
  std::vector<std::string> config_lines;
  // Where each key was last set, and each SECDESC entry (0 for none).
  std::map<std::string, uint32_t> key_lines;
  std::array<uint32_t, kConfigListEntries> secdesc_lines{};
  // Whole records of USERIDS.BBS, known once the users are checked (they name
  // the senders and addressees of messages); unknown when it cannot be read.
  std::optional<uint32_t> user_records;

  // A DOS name's host path, as the board resolves it.
  std::string Host(std::string_view dos_name) const;
};

// "cannot be read: Permission denied (/srv/bbs/USERS/USERIDS.BBS)", for the
// error of a failed open.
std::string CannotRead(const std::string& path, int error);

// Every check in turn: ORBI.CNF (without it nothing else can be read),
// ORBI.DAT, USERIDS.BBS, MESSAGES.BBS and the message texts, FILES.BBS and
// the section listings.
CheckReport CheckBoard(const std::string& directory);

// ORBI.CNF, line by line: keys unknown or repeated, values the board reads
// other than they are written, and settings outside what the board can use.
// Fills board.config as the board would.
void CheckConfigurationLines(CheckedBoard& board, CheckReport& report);
// The directories ORBI.CNF names (the ...DRV prefixes, the file sections'
// SECDESC entries, the DRIVE_ keys): each must be on a mapped drive and exist.
void CheckConfiguredDirectories(const CheckedBoard& board, CheckReport& report);

void CheckVisitorCount(std::string_view content, CheckReport& report);

// USERIDS.BBS, one record at a time.
struct UserCheck {
  std::string file;  // the DOS name for the findings
  // The first active record of each name, for the users of one name.
  std::unordered_map<std::string, uint32_t> first_of_name;
  void Record(uint32_t position, std::span<const uint8_t, kUserRecordSize> bytes,
              CheckReport& report);
  // The file's size: a tail that is no whole record.
  void Size(uint64_t size_bytes, CheckReport& report) const;
};
void CheckUsers(CheckedBoard& board, CheckReport& report);

// MESSAGES.BBS and its texts: the records (as they stand in the file) and the
// message numbers that have a text file in MESSDRV.
struct MessageCheck {
  std::string file;                      // the DOS name of MESSAGES.BBS
  std::string messdrv;                   // the text files' prefix
  uint8_t sections = 0;                  // TOTMESS
  std::optional<uint32_t> user_records;  // senders are checked when known
  void Run(std::string_view index_bytes, const std::set<uint32_t>& texts,
           CheckReport& report) const;
};
void CheckMessages(const CheckedBoard& board, CheckReport& report);

// FILES.BBS and the listings of the sections 1 to TOTFILE: entries the board
// cannot use, files missing from their section's directory or its listing,
// listing lines without the layout the board writes.
void CheckFileBase(const CheckedBoard& board, CheckReport& report);
