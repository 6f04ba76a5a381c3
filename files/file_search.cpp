/*
 * Searches the sections' listings for a keyword or for files newer than a given day, and tells
 * which section holds a named file. Both searches hand a line test to one shared loop, which reads
 * each visible section's listing, shows the lines that pass and offers a download after a section
 * with matches. A typed date becomes a day number first and then serves as the threshold of the
 * new-files search. The question about a single file is answered from the FileList, not from the
 * listings.
 */
#include "files/file_search.h"

#include <functional>
#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/stored_text.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "files/file_list.h"
#include "files/file_names.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "files/transfers.h"
#include "line/activity_log.h"
#include "platform/ascii.h"
#include "platform/dos/dos_file.h"

namespace {

using ascii::kEnter;

constexpr int kFirstCountedYear = 1972;
constexpr uint32_t kSecuredPauseMs = 2000;

using LineTest = std::function<bool(const std::string& line, int section)>;

// After a section with matches: true when the caller quits the search. A
// download goes on with the search afterwards.
bool SectionPromptQuits(Board& board) {
  SendBlankLines(board, 1);
  CallerColour(board, 'C');
  for (;;) {
    const char key = AskKey(board, "(D)ownload File (Q)uit -or - Press Enter To Continue  -> ");
    if (key == 'Q') return true;
    if (key == 'D') {
      StartTransfer(board, TransferDirection::kDownload);
      ClearScreen(board, board.console.StatusWindow);
      return false;
    }
    if (key == kEnter) {
      SendBlankLines(board, 1);
      return false;
    }
    // Tested after the keys, so another key repeats the question only while the carrier is there.
    if (!CarrierPresent(board)) return false;
  }
}

// The section loop both searches share: each visible section is announced,
// its listing's matching lines shown in white, and the caller asked after
// each section with matches. A missing listing is passed over, except the
// private section's, which ends the search.
void SearchSections(Board& board, const LineTest& shown) {
  const int highest = HighestVisibleSection(board);
  for (int section = 1; section <= highest; ++section) {
    CallerColour(board, 'Y');
    // A section without a name is searched all the same; only its announcement is left out.
    if (!SectionName(board, section).empty())
      SendLine(board, "Searching File Section #" + std::to_string(section));
    SendBlankLines(board, 1);
    ListingReader listing;
    if (!listing.Open(board, section)) {
      CallerColour(board, 'G');
      if (section == board.config.PrivateSection) {
        SendLine(board, "End Of Search");
        break;
      }
      continue;
    }
    bool matched = false;
    while (const std::optional<std::string> line = listing.Next()) {
      if (!shown(*line, section)) continue;
      // The colour is set once, before the section's first match.
      if (!matched) CallerColour(board, 'W');
      matched = true;
      SendLine(board, SafeStoredLine(*line));
    }
    // Closed before the prompt, so the listing is not held open while a download runs from there.
    listing.Close();
    if (matched && SectionPromptQuits(board)) break;
  }
  // Comes after a quit as well as after the last section.
  AskKey(board, "Press Enter To Continue ");
}

// Reads one number at a fixed place of the date. An answer too short to reach that place, or a
// part that gives no number, counts as 0.
int PartNumber(std::string_view answer, size_t first, size_t width) {
  if (answer.size() <= first) return 0;
  std::string_view part = answer.substr(first, width);
  // A leading zero is dropped before the conversion: "05" is read as "5".
  if (part.size() == 2 && part[0] == '0') part.remove_prefix(1);
  return static_cast<int>(WholeNumber(part).value_or(0));
}

// The listed file's DOS date as a day number, if it is in the section.
std::optional<uint16_t> FileDay(Board& board, std::string_view name, int section) {
  const std::optional<platform::DosStamp> stamp =
      platform::FileStamp(board.Path(SectionFilePath(board, section, name)));
  if (!stamp) return std::nullopt;
  // Only the date part is used, so two files of the same day get the same number whatever their
  // times.
  const platform::UnpackedStamp u = platform::UnpackDosStamp(*stamp);
  return DayNumber(u.month, u.day, u.year);
}

// Cuts the blanks that pad a name in its column, so that the bare name can be looked up on disk; a
// column of blanks gives an empty name.
std::string Trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? "" : std::string(text.substr(0, end + 1));
}

}  // namespace

void KeywordSearch(Board& board, std::string_view keyword) {
  // The line test refers to this copy, which lives until SearchSections returns.
  const std::string wanted(keyword);
  SearchSections(board, [&wanted](const std::string& line, int) {
    // Without the first test an empty keyword would match every line, since an empty string is
    // found in any other.
    return !wanted.empty() && line.find(wanted) != std::string::npos;
  });
}

void NewFilesSearch(Board& board, uint16_t threshold) {
  ClearScreen(board, board.console.StatusWindow);
  SearchSections(board, [&board, threshold](const std::string& line, int section) {
    // Lines without a dot are dropped before the disk is asked about them.
    if (line.find('.') == std::string::npos) return false;
    const std::string name = Trimmed(ColumnOf(line, kNameColumn));
    if (!FileInSection(board, name, section)) return false;
    const std::optional<uint16_t> day = FileDay(board, name, section);
    // A file dated on the threshold day itself is not shown: after 03-24-89 the first files listed
    // are those of March 25.
    return day && *day > threshold;
  });
}

// Takes the parts at positions 0, 3 and 6, so "03-24-89" gives 3, 24 and 89, the year becoming
// 1989. A date that fails the checks gives 0, and as a threshold 0 lets through each file whose
// day number is above it.
uint16_t SearchDateDay(std::string_view answer) {
  const int month = PartNumber(answer, 0, 2);
  const int day = PartNumber(answer, 3, 2);
  int year = PartNumber(answer, 6, 2);
  if (year < 1900) year += 1900;
  // The day count starts in 1972: a two-digit year before it is this
  // century's ("05" is 2005), not one the count cannot hold.
  if (year < kFirstCountedYear && year >= 1900) year += 100;
  if (month < 1 || month > 12 || day < 1 || year < kFirstCountedYear) return 0;
  // The month's length is the distance between its first day and the next month's: February 1989
  // gives 28. For December the next month is January of the following year.
  const int month_length =
      DayNumber(month == 12 ? 1 : month + 1, 1, month == 12 ? year + 1 : year) -
      DayNumber(month, 1, year);
  if (day > month_length) return 0;
  return DayNumber(month, day, year);
}

void AskSearchDate(Board& board) {
  CallerColour(board, 'G');
  SendLine(board, "Enter the date in MM-DD-YR format (e.g. 03-24-89)");
  CallerColour(board, 'Y');
  const std::string answer = UpperCase(PromptLine(board, "Date: ", 12, true));
  NewFilesSearch(board, SearchDateDay(answer));
}

void WhereIsFile(Board& board) {
  ClearScreen(board, board.console.StatusWindow);
  SendBlankLines(board, 3);
  CallerColour(board, 'C');
  const std::string name = AskFileName(board);
  const int position = FindFileEntry(board, name);
  if (position != 0) {
    SendBlankLines(board, 1);
    CallerColour(board, 'Y');
    // A secured file's section is not told. This way out also skips the log entry and the closing
    // prompt below.
    if (IsSecuredFile(board, name)) {
      DenyAccess(board);
      SendLine(board, name + " is secured");
      Pause(board, kSecuredPauseMs);
      return;
    }
    SendText(board, name + " Is In File Section < " +
                        std::to_string(FileAt(board, position).Section) + " >");
    SendBlankLines(board, 1);
    CallerColour(board, 'C');
    SendBlankLines(board, 1);
  }
  // Logs the name whether it was found or not.
  WriteLog(board, 13, name);
  if (position == 0) SendLine(board, name + " Not Available");
  if (AskKey(board, "Press Enter To Continue ") == 'Y')
    ClearScreen(board, board.console.StatusWindow);
}
