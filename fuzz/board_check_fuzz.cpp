// Damaged files for the board checker: whatever bytes ORBI.CNF, USERIDS.BBS,
// MESSAGES.BBS, a section listing or ORBI.DAT hold, the checker's readers
// never crash, every finding names a place inside what was read, and the
// printed report carries no control byte from the file to the terminal.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/board_check.h"
#include "files/listing.h"
#include "fuzz/fuzz_check.h"

namespace {

std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

// The text form ends each finding with a line feed and holds no other
// control byte; the JSON form holds none at all but its last line feed.
void CheckPrinted(const CheckReport& report) {
  const std::string text = ReportText(report, "BOARD");
  for (const char c : text)
    FUZZ_CHECK(c == '\n' || static_cast<uint8_t>(c) >= 0x20);
  const std::string json = ReportJson(report, "BOARD");
  for (size_t i = 0; i + 1 < json.size(); ++i)
    FUZZ_CHECK(static_cast<uint8_t>(json[i]) >= 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckReport report;
  switch (data[0] % 5) {
    case 0: {
      CheckedBoard board;
      board.directory = ".";
      board.config_lines = LinesOf(bytes);
      CheckConfigurationLines(board, report);
      for (const Finding& f : report.findings)
        FUZZ_CHECK(f.number <= board.config_lines.size());
      break;
    }
    case 1: {
      UserCheck users;
      users.file = "USERIDS.BBS";
      users.Size(bytes.size(), report);
      const size_t records = bytes.size() / kUserRecordSize;
      for (size_t n = 0; n < records; ++n) {
        const auto* at = data + 1 + n * kUserRecordSize;
        users.Record(static_cast<uint32_t>(n + 1),
                     std::span<const uint8_t, kUserRecordSize>(at, kUserRecordSize), report);
      }
      FUZZ_CHECK(report.findings.size() <= 1 + records * 10);
      break;
    }
    case 2: {
      MessageCheck messages;
      messages.file = "MESSAGES.BBS";
      messages.messdrv = "MSGS\\";
      messages.sections = static_cast<uint8_t>(size);
      messages.user_records = static_cast<uint32_t>(size % 7);
      std::set<uint32_t> texts;
      for (size_t i = 0; i + 1 < bytes.size() && i < 64; i += 2)
        texts.insert(static_cast<uint32_t>(data[1 + i] | data[2 + i] << 8));
      messages.Run(bytes, texts, report);
      break;
    }
    case 3:
      for (const std::string& line : LinesOf(bytes)) {
        const ListingParse parse = ParseListingLine(line);
        if (!parse.wrong.empty()) continue;
        FUZZ_CHECK(!parse.fields.name.empty() && parse.fields.name.size() <= 12);
        FUZZ_CHECK(parse.fields.kilobytes <= 9999);
        FUZZ_CHECK(parse.fields.month >= 1 && parse.fields.month <= 12);
        FUZZ_CHECK(parse.fields.day >= 1 && parse.fields.day <= 31);
        FUZZ_CHECK(parse.fields.description.size() <= kDescriptionWidth);
        report.Add(AtLine("DIR1.BBS", 1, "name", Shown(parse.fields.name)));
      }
      break;
    default:
      CheckVisitorCount(bytes, report);
      FUZZ_CHECK(report.findings.size() <= 1);
      break;
  }
  CheckPrinted(report);
  return 0;
}
