/*
 * Builds, parses and stores the fixed-column lines of the section listings, and brings a new file
 * into a section. ListingLine and ParseListingLine are two sides of one layout, so a change to a
 * width or gap must be made in both. Single lines are appended directly, while other changes go
 * through ListingRewrite: Begin, then Next and Write line by line, then either Commit or Abandon.
 * AddFileEntry ties the parts together, from the FileList entry through the disk move and the
 * description to the appended line.
 */
#include "files/listing.h"

#include <string>

#include "core/board.h"
#include "core/clock_time.h"
#include "core/modem.h"
#include "core/terminal_input.h"
#include "core/terminal_output.h"
#include "core/text.h"
#include "files/file_list.h"
#include "files/file_names.h"
#include "files/file_sections.h"
#include "line/activity_log.h"

namespace {

constexpr size_t kNameWidth = 12;
constexpr uint64_t kRecordBytes = 128;
constexpr uint64_t kRecordsPerKilobyte = 8;
constexpr size_t kFigureDigits = 4;
constexpr uint32_t kCantFindPauseMs = 5000;

// Cuts as well as pads, so the result is exactly the width asked for and the columns after it
// cannot shift.
std::string Padded(std::string_view text, size_t width) {
  std::string out = CutTo(text, width);
  out.resize(width, ' ');
  return out;
}

std::string ListingPath(Board& board, int section) {
  return board.Path(SectionFilePath(board, section, ListingName(section)));
}

// The board's date and time as a DOS stamp.
platform::DosStamp Today(Board& board) {
  const platform::DosDateTime now = board.platform.clock.Now();
  return platform::PackDosStamp(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

}  // namespace

std::string ColumnOf(std::string_view line, ListingColumn column) {
  // Columns count from 1, hence the minus one below. The test also keeps substr from throwing on a
  // start beyond the line's end: a 20-character line gives an empty date column.
  if (line.size() < column.first) return "";
  return std::string(line.substr(column.first - 1, column.width));
}

std::string KilobyteFigure(uint64_t size_bytes) {
  const uint64_t records = size_bytes / kRecordBytes;
  // Whole records are rounded up to kilobytes. 1,100 bytes hold 8 whole records and give 1; 1,152
  // bytes hold 9 and give (9 + 7) / 8 = 2. An empty file gives 0, raised to 1 below.
  uint64_t kilobytes = (records + kRecordsPerKilobyte - 1) / kRecordsPerKilobyte;
  if (kilobytes < 1) kilobytes = 1;
  return CutTo(std::to_string(kilobytes), kFigureDigits);
}

std::string ListingLine(std::string_view name, uint64_t size_bytes, platform::DosStamp stamp,
                        std::string_view description) {
  // The widths add up as 12 + 2 + 4 + 7 + 3 + 8 + 2 + 40 = 78, which puts the size at column 15,
  // the date at 29 and the description at 39.
  return Padded(name, kNameWidth) + "  " + RightAlign(KilobyteFigure(size_bytes), kFigureDigits) +
         "K Bytes" + "   " + FileDateText(stamp, false) + "  " +
         Padded(description, kDescriptionWidth);
}

std::string PaddedName(std::string_view name) {
  return Padded(name, kNameWidth);
}

// The comparison is exact, case included. A line shorter than 12 characters matches no name,
// because the padded name is always 12 long.
bool LineListsName(std::string_view line, std::string_view name) {
  return line.substr(0, kNameWidth) == PaddedName(name);
}

namespace {

constexpr std::string_view kSizeUnit = "K Bytes";

// Empty text counts as blank, so a line that stops right after its date still passes the check of
// the gap behind it.
bool AllBlanks(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// Two digits at the start of the text as a number, or -1.
int TwoDigits(std::string_view text) {
  // A blank or a dash in either place fails: "07" gives 7, while "7-" gives -1.
  if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
    return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

ListingParse ParseListingLine(std::string_view line) {
  line = line.substr(0, kListingReadWidth);
  ListingParse parse;
  ListingFields& f = parse.fields;
  // Returns a copy of the parse at the first column that fails; fields read before that point stay
  // filled in.
  const auto wrong = [&parse](std::string_view column, std::string why) {
    parse.wrong = column;
    parse.why = std::move(why);
    return parse;
  };
  const std::string name = ColumnOf(line, kNameColumn);
  // For an all-blank column find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves the
  // name empty for the next test.
  f.name = name.substr(0, name.find_last_not_of(' ') + 1);
  if (f.name.empty()) return wrong("name", "columns 1-12 hold no file name");
  if (!IsValidFileName(f.name)) return wrong("name", "\"" + f.name + "\" is not a DOS file name");
  const auto blanks = [&](size_t first, size_t width) {
    return AllBlanks(ColumnOf(line, {first, width}));
  };
  if (!blanks(kNameColumn.first + kNameColumn.width, kSizeColumn.first - 13))
    return wrong("blanks", "columns 13-14 are not blank");
  const std::string size = ColumnOf(line, kSizeColumn);
  const std::string figure = size.substr(0, kFigureDigits);
  const size_t digits = figure.find_first_not_of(' ');
  // The length is tested first because substr would throw on a column shorter than the figure.
  // With no digits found, number is false, so neither the loop nor the conversion below uses the
  // npos position.
  bool number = size.size() == kSizeColumn.width && digits != std::string::npos &&
                size.substr(kFigureDigits) == kSizeUnit;
  for (size_t i = digits; number && i < figure.size(); ++i)
    number = figure[i] >= '0' && figure[i] <= '9';
  if (!number) {
    return wrong("size", "\"" + size + "\" in columns 15-25 is not a size such as \"  12" +
                             std::string(kSizeUnit) + "\"");
  }
  // At most four digits get here, so stoul can neither fail nor overflow; "  12" is read from
  // index 2 and gives 12.
  f.kilobytes = static_cast<uint32_t>(std::stoul(figure.substr(digits)));
  if (!blanks(kSizeColumn.first + kSizeColumn.width, kDateColumn.first - 26))
    return wrong("blanks", "columns 26-28 are not blank");
  const std::string date = ColumnOf(line, kDateColumn);
  f.month = TwoDigits(date);
  // The length checks keep substr within the date; a part that is cut off becomes -1 and is
  // refused by the range test.
  f.day = date.size() >= 5 ? TwoDigits(std::string_view(date).substr(3)) : -1;
  f.year = date.size() == 8 ? TwoDigits(std::string_view(date).substr(6)) : -1;
  // The full width is confirmed before the dashes at index 2 and 5 are looked at.
  if (date.size() != kDateColumn.width || date[2] != '-' || date[5] != '-' || f.month < 1 ||
      f.month > 12 || f.day < 1 || f.day > 31 || f.year < 0) {
    return wrong("date", "\"" + date + "\" in columns 29-36 is not a date such as 12-01-93");
  }
  if (!blanks(kDateColumn.first + kDateColumn.width, kDescriptionColumn.first - 37))
    return wrong("blanks", "columns 37-38 are not blank");
  f.description = ColumnOf(line, kDescriptionColumn);
  return parse;
}

bool ListingReader::Open(Board& board, int section) {
  return file_.OpenIfPresent(ListingPath(board, section), platform::DosFile::Mode::kRead);
}

std::optional<std::string> ListingReader::Next() {
  std::optional<std::string> line = file_.ReadLine();
  if (line && line->size() > kListingReadWidth) line->resize(kListingReadWidth);
  return line;
}

bool ListingRewrite::Begin(Board& board, int section) {
  // The listing is opened before TEMP.BBS is created, so a missing listing leaves no stray file
  // behind.
  if (!listing_.Open(board, section)) return false;
  listing_path_ = ListingPath(board, section);
  today_ = Today(board);
  const std::string temp_path = board.Path(SectionFilePath(board, section, kListingRewriteName));
  if (!temp_.Open(temp_path, platform::DosFile::Mode::kCreate))
    platform::FileErrorStop(temp_path, "create");
  return true;
}

void ListingRewrite::Commit() {
  listing_.Close();
  // The order matters: the new text is flushed and dated before it takes the listing's name, so
  // the listing is never replaced by a half-written file. Both files are closed by then.
  temp_.Sync();
  const std::string temp_path = temp_.path();
  temp_.Close();
  platform::SetFileStamp(temp_path, today_);
  platform::ReplaceFileWith(temp_path, listing_path_);
}

void ListingRewrite::Abandon() {
  listing_.Close();
  const std::string temp_path = temp_.path();
  temp_.Close();
  platform::TryEraseFile(temp_path);
}

std::string AskDescription(Board& board) {
  std::string answer;
  do {
    SendBlankLines(board, 2);
    // The ruler's prefix is as long as the prompt, 15 characters, so its marks stand over the
    // columns being typed.
    SendLine(board, "               1   5   10   15   20   25   30   35   40");
    SendLine(board, "40 space limit |...|....|....|....|....|....|....|....|");
    answer = PromptLine(board, "Description -> ", static_cast<int>(kDescriptionWidth), true);
  } while (answer.empty() && CarrierPresent(board));
  // If the carrier drops while the answer is still empty, the result is 40 blanks.
  return Padded(answer, kDescriptionWidth);
}

void AddFileEntry(Board& board, std::string_view name, int section) {
  // When no entry is added, nothing is moved, logged or listed.
  if (!AppendFileEntry(board, name, section)) return;
  const int uploads = board.config.UploadsSection;
  // A file the caller (the install) has moved already is not in the uploads
  // directory any more: there is nothing to move.
  if (name.substr(0, 3) != "DIR" &&
      SectionDirectory(board, section) != SectionDirectory(board, uploads) &&
      FileInSection(board, name, uploads)) {
    MoveSectionFile(board, name, uploads, section);
  }
  WriteLog(board, 1, name);
  const std::string description = name == ListingName(section)
                                      ? Padded(kListingDescription, kDescriptionWidth)
                                      : AskDescription(board);
  // The sysop's exit key may have come while the description was asked.
  if (board.Ending) return;
  const std::string listing_path = ListingPath(board, section);
  // The board's files carry the board's date, as DOS stamps a file from its
  // own clock; the listing's own line reads it, so a new listing is there
  // (created empty) before its size and date are read.
  const platform::DosStamp today = Today(board);
  if (name == ListingName(section)) {
    platform::DosFile listing;
    if (!listing.Open(listing_path, platform::DosFile::Mode::kAppend))
      platform::FileErrorStop(listing_path, "open or create");
    listing.Close();
    platform::SetFileStamp(listing_path, today);
  }
  // A file that cannot be found is listed with today's date, as it would
  // have if it arrived now, and the least figure.
  uint64_t size = 0;
  platform::DosStamp stamp = today;
  platform::DosFile file;
  const std::string file_path = board.Path(SectionFilePath(board, section, name));
  if (file.Open(file_path, platform::DosFile::Mode::kRead)) {
    size = file.Size();
    file.Close();
    // The stamp falls back to today's when the file opens but its date cannot be read.
    stamp = platform::FileStamp(file_path).value_or(stamp);
  } else {
    SendLine(board, "CAN'T FIND " + Padded(name, kNameWidth));
    Pause(board, kCantFindPauseMs);
  }
  AppendListingLine(board, section, ListingLine(name, size, stamp, description));
}

void AppendListingLine(Board& board, int section, std::string_view line) {
  if (board.Ending) return;
  platform::DosFile listing;
  const std::string listing_path = ListingPath(board, section);
  if (!listing.Open(listing_path, platform::DosFile::Mode::kAppend))
    platform::FileErrorStop(listing_path, "open or create");
  listing.WriteLine(line);
  listing.Sync();
  listing.Close();
  // Dated only after closing, since writing to the file changes its time.
  platform::SetFileStamp(listing_path, Today(board));
}

bool MoveSectionFile(Board& board, std::string_view name, int from_section, int to_section) {
  const std::string from = SectionFilePath(board, from_section, name);
  const std::string to = SectionFilePath(board, to_section, name);
  SendLine(board, "From: " + from + " To: " + to);
  // The caller is shown the DOS paths, while the move itself works on the paths board.Path makes
  // from them.
  switch (platform::MoveFile(board.Path(from), board.Path(to))) {
    case platform::MoveOutcome::kRenamed:
    case platform::MoveOutcome::kCopied:
      return true;
    case platform::MoveOutcome::kCopiedSourceKept:
      // The target has the whole file; the copy left behind is the sysop's.
      SendLine(board, std::string(name) + " Copied, But Not Erased From " +
                          SectionDirectory(board, from_section));
      return true;
    case platform::MoveOutcome::kTargetExists:
      SendLine(board, std::string(name) + " Already Exists In " +
                          SectionDirectory(board, to_section) + " - Not Moved");
      return false;
    case platform::MoveOutcome::kFailed:
      SendLine(board, std::string(name) + " Could Not Be Moved");
      return false;
  }
  return false;
}
