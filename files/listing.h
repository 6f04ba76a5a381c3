// The section listings DIR<n>.BBS: text files of CR LF lines, one 78-column
// ListingLine per file (name, size, date, description), read by column and
// never edited in place. A change to a listing is copied through TEMP.BBS in
// the same directory, which is flushed to disk and renamed over the listing
// in one step, so a crash leaves the old listing or the new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

struct Board;

inline constexpr size_t kDescriptionWidth = 40;
// Readers take at most this much of a listing line.
inline constexpr size_t kListingReadWidth = 79;

// The listing columns, 1-based, as readers take them.
struct ListingColumn {
  size_t first;
  size_t width;
};
inline constexpr ListingColumn kNameColumn{1, 12};
inline constexpr ListingColumn kSizeColumn{15, 11};
inline constexpr ListingColumn kDateColumn{29, 8};
inline constexpr ListingColumn kDescriptionColumn{39, kDescriptionWidth};
// The part of a line in a column (shorter or empty where the line ends).
std::string ColumnOf(std::string_view line, ListingColumn column);
// The name padded with blanks to the 12 columns of the name field.
std::string PaddedName(std::string_view name);
// Whether a line lists the name: its columns 1-12 are the name padded to 12.
bool LineListsName(std::string_view line, std::string_view name);

// ⌈⌊size ÷ 128⌋ ÷ 8⌉, at least 1, cut to its first four digits.
std::string KilobyteFigure(uint64_t size_bytes);
// Name padded to 12, two blanks, the figure right-aligned in 4 and "K Bytes",
// three blanks, the date as MM-DD-YY, two blanks, the description padded to 40.
std::string ListingLine(std::string_view name, uint64_t size_bytes, platform::DosStamp stamp,
                        std::string_view description);
inline constexpr std::string_view kListingDescription = "LISTING OF FILES IN THIS FILES SECTION";

// A listing line taken apart by its columns, as ListingLine writes them.
struct ListingFields {
  std::string name;  // columns 1-12, trailing blanks dropped
  uint32_t kilobytes = 0;
  int month = 0, day = 0, year = 0;  // MM-DD-YY, the year in two digits
  std::string description;           // column 39 on
};
struct ListingParse {
  ListingFields fields;
  // The column that does not hold what a ListingLine writes there ("name",
  // "size", "date", "blanks"), empty for a line that parses; `why` says how.
  std::string_view wrong;
  std::string why;
};
// The board itself reads only the name column of a line; this says whether
// the whole line has the layout ListingLine gives it (at most 79 characters
// of it are read; the description may end early or be missing).
ListingParse ParseListingLine(std::string_view line);

// A section's listing opened for reading, line by line (at most 79
// characters of each).
class ListingReader {
 public:
  // False when the listing cannot be opened.
  bool Open(Board& board, int section);
  std::optional<std::string> Next();
  void Close() { file_.Close(); }

 private:
  platform::DosFile file_;
};

// A listing rewritten through TEMP.BBS beside it.
class ListingRewrite {
 public:
  // Opens the section's listing and creates TEMP.BBS; false, with nothing
  // changed, when the listing cannot be opened.
  bool Begin(Board& board, int section);
  std::optional<std::string> Next() { return listing_.Next(); }
  void Write(std::string_view line) { temp_.WriteLine(line); }
  // TEMP.BBS flushed to disk and renamed over the listing, dated by the
  // board's clock.
  void Commit();
  // Leaves the listing as it was: TEMP.BBS is closed and erased.
  void Abandon();

 private:
  ListingReader listing_;
  platform::DosFile temp_;
  std::string listing_path_;
  platform::DosStamp today_;
};

// The description editor: the ruler, "Description -> " and at most 40
// characters, asked again while empty; padded with blanks to 40.
std::string AskDescription(Board& board);
// Appends the name's entry to the FileList and its line to the section's
// listing (created when missing); a file still in the uploads directory is
// moved into the section's directory first; the upload is logged.
void AddFileEntry(Board& board, std::string_view name, int section);
// Appends one line to the section's listing (created when missing), flushed
// to disk before it returns and dated by the board's clock.
void AppendListingLine(Board& board, int section, std::string_view line);
// Moves the disk file between the two sections' directories; true when the
// file is in the target directory afterwards (a failure is shown).
bool MoveSectionFile(Board& board, std::string_view name, int from_section, int to_section);
