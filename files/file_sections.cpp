/*
 * Works out which file sections exist, where each keeps its files and whether the caller may reach
 * them. The answers come afresh from the configuration, the caller's AccessLevel and the FileList,
 * so nothing is remembered between calls. Section numbers are bounded before the tables are
 * indexed. A check on a listed file first finds its FileList position, which gives its section,
 * and then applies the level rule or tries the disk.
 */
#include "files/file_sections.h"

#include <algorithm>

#include "core/board.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "files/file_list.h"
#include "platform/dos/dos_file.h"

namespace {

// A configured 25 becomes 20 and a -1 becomes 0, so a loop from 1 to the result stays inside the
// tables or does not run.
int Clamped(int section) {
  return std::clamp(section, 0, kMostFileSections);
}

// The lookups return references, so their empty answer has to be an object that outlives the call.
const std::string kNoText;

}  // namespace

int FileSectionCount(Board& board) {
  return Clamped(board.config.TOTFILE);
}

int HighestVisibleSection(Board& board) {
  const SystemConfig& config = board.config;
  const uint8_t level = board.call.AccessLevel;
  // PRIVATE is tested first, so a level that meets both gets the full count. With TOTFILE 10 the
  // three answers are 10, 9 and 8.
  if (level >= config.PRIVATE) return Clamped(config.TOTFILE);
  if (level >= config.UPLOADS) return Clamped(config.TOTFILE - 1);
  return Clamped(config.TOTFILE - 2);
}

const std::string& SectionDirectory(Board& board, int section) {
  if (section < 0 || section > kMostFileSections) return kNoText;
  return board.config.SECDESC[static_cast<size_t>(section)];
}

const std::string& SectionName(Board& board, int section) {
  if (section < 0 || section > kMostFileSections) return kNoText;
  return board.config.FLDESCR[static_cast<size_t>(section)];
}

std::string SectionFilePath(Board& board, int section, std::string_view name) {
  return SectionDirectory(board, section) + std::string(name);
}

std::string ListingName(int section) {
  return "DIR" + std::to_string(section) + ".BBS";
}

bool IsFileBaseName(Board& board, std::string_view name) {
  const std::string upper = UpperCase(name);
  if (upper == kFileIndexName || upper == kListingRewriteName) return true;
  for (int section = 1; section <= FileSectionCount(board); ++section)
    if (upper == ListingName(section)) return true;
  return false;
}

bool FileInSection(Board& board, std::string_view name, int section) {
  if (section < 0 || section > kMostFileSections) return false;
  const size_t end = name.find_last_not_of(' ');
  const std::string_view trimmed = end == std::string_view::npos ? "" : name.substr(0, end + 1);
  // A blank name would leave only the directory prefix to open, so it is refused before the disk
  // is touched.
  if (trimmed.empty()) return false;
  platform::DosFile file;
  if (!file.Open(board.Path(SectionFilePath(board, section, trimmed)),
                 platform::DosFile::Mode::kRead))
    return false;
  file.Close();
  return true;
}

bool MayEnterSection(Board& board, int section) {
  const SystemConfig& config = board.config;
  const uint8_t level = board.call.AccessLevel;
  if (section == config.PrivateSection) return level >= config.PRIVATE;
  if (section == config.UploadsSection) return level >= config.UPLOADS;
  return true;
}

bool IsSecuredFile(Board& board, std::string_view name) {
  const int position = FindFileEntry(board, name);
  // Positions count from 1; 0 means not found and must not reach FileAt.
  if (position == 0) return true;
  return !MayEnterSection(board, FileAt(board, position).Section);
}

bool IsDownloadable(Board& board, std::string_view name) {
  const int position = FindFileEntry(board, name);
  if (position == 0) return false;
  return FileInSection(board, name, FileAt(board, position).Section) && !IsSecuredFile(board, name);
}

void ShowSectionList(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'C');
  const int highest = HighestVisibleSection(board);
  for (int n = 1; n <= highest; ++n) {
    const std::string& name = SectionName(board, n);
    if (name.empty()) continue;
    // The extra blank keeps the colons in line for one- and two-digit numbers.
    const std::string number = (n < 10 ? " " : "") + std::to_string(n);
    if (board.call.ScreenType > 1) {
      SendLine(board, std::string(ColourSequenceOf('Y')) + number + " " +
                          std::string(ColourSequenceOf('G')) + ": " +
                          std::string(ColourSequenceOf('C')) + name);
    } else {
      SendLine(board, number + " : " + name);
    }
  }
}

int AskSection(Board& board) {
  for (;;) {
    ShowSectionList(board);
    SendBlankLines(board, 1);
    CallerColour(board, 'W');
    const int16_t answer =
        AskNumber(board, "Which Section? ", static_cast<int16_t>(FileSectionCount(board)), 0);
    if (answer >= 0) return answer;
    // A negative answer asks again, but a lost carrier ends the loop as if 0 were chosen.
    if (!CarrierPresent(board)) return 0;
  }
}
