// The board checker's findings: what is wrong with a board's files, where,
// in words a sysop understands, and the two ways they are printed (lines of
// text, or JSON for scripts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Finding {
  enum class Place { kFile, kLine, kRecord };
  std::string file;  // the DOS name the board uses: USERS/USERIDS.BBS
  Place place = Place::kFile;
  uint32_t number = 0;  // the line or record, from 1
  std::string about;    // after the number: the user's name, the message number
  std::string field;    // the key or field concerned, or empty
  std::string text;
};

Finding InFile(std::string file, std::string field, std::string text);
Finding AtLine(std::string file, uint32_t line, std::string field, std::string text);
Finding AtRecord(std::string file, uint32_t record, std::string about, std::string field,
                 std::string text);

struct CheckReport {
  std::vector<Finding> findings;
  // Something of the board could not be read at all (no ORBI.CNF, a file
  // that exists but cannot be opened); its finding says which.
  bool unreadable = false;

  void Add(Finding finding) { findings.push_back(std::move(finding)); }
  void Unreadable(Finding finding);
  // 0 for a clean board, 1 for findings, 2 for a board that could not be read.
  int ExitCode() const;
};

// "USERS/USERIDS.BBS, record 5 (JOHN DOE), password: the length byte says 20,
// but the field holds at most 14 characters"
std::string FindingLine(const Finding& finding);
// Every finding on a line of its own and a last line that sums them up.
std::string ReportText(const CheckReport& report, std::string_view board);
// {"board": ..., "readable": ..., "findings": [{"file", "line" or "record",
// "about", "field", "text"}...]} on one line.
std::string ReportJson(const CheckReport& report, std::string_view board);

// Bytes of a board's file as a report shows them: code page 437 as UTF-8,
// control bytes as \xNN, so no byte of a damaged file reaches the sysop's
// terminal as a control sequence.
std::string Shown(std::string_view bytes);
// The same in double quotes.
std::string Quoted(std::string_view bytes);
