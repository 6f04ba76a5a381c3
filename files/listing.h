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
#include <vector>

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
  enum class Start : uint8_t {
    kBegun,
    kNoListing,  // the listing cannot be opened: nothing changed
    kDiskFull,   // TEMP.BBS cannot be created: nothing changed
  };
  // Opens the section's listing and creates TEMP.BBS.
  Start Begin(Board& board, int section);
  std::optional<std::string> Next() { return listing_.Next(); }
  void Write(std::string_view line) { temp_.WriteLine(line); }
  // TEMP.BBS flushed to disk, whole; false when the disk was full (TEMP.BBS
  // is erased and the listing stays as it was).
  bool Ready();
  // TEMP.BBS (made ready first) renamed over the listing, dated by the
  // board's clock; false when the disk was full: TEMP.BBS is erased and the
  // listing stays as it was.
  bool Commit();
  // Leaves the listing as it was: TEMP.BBS is closed and erased.
  void Abandon();
  // The listing's DOS name, for what the console says.
  const std::string& name() const { return name_; }

 private:
  ListingReader listing_;
  platform::DosFile temp_;
  std::string listing_path_;
  std::string name_;
  platform::DosStamp today_;
  bool ready_ = false;
};

// The description editor: the ruler, "Description -> " and at most 40
// characters, asked again while empty; padded with blanks to 40.
std::string AskDescription(Board& board);
// Whether a section without a listing gets one that begins with its own
// line (and the listing's own FileList entry) when a file is listed there.
enum class NewListing : uint8_t { kPlain, kWithHeader };
// Lists a file in a section: a file still in the uploads directory moved
// into the section's directory, the description asked (a section's own
// listing gets the listing's description), the line appended to the
// section's listing (created when missing, with the header first when asked
// for), then the entries added to the FileList and saved, and the upload
// logged. The listing goes first, so a stop between the two leaves a line the
// index does not name (which orbinex-check reports); a full disk at either
// step takes the lines back (and the file back to the uploads directory) and
// lists nothing. False when nothing was listed (no places left, the disk
// full, or the sysop's exit key pressed while the description was asked).
bool AddFileEntry(Board& board, std::string_view name, int section,
                  NewListing new_listing = NewListing::kPlain);
// The line a section's listing lists itself with: its name, its size now (0
// for none yet), today's date and the listing's description.
std::string OwnListingLine(Board& board, int section);
// A line appended to a listing, with what it takes to take it back.
struct AppendedLine {
  std::string path;  // the listing's host path
  platform::Appended appended;
  // The line is off the listing again (the listing is as it was).
  void TakeBack() const;
};
// Appends lines to the section's listing (created when missing), flushed to
// disk before it returns and dated by the board's clock. Not written when the
// disk is full: the console says so, with what is left undone.
AppendedLine AppendListingLine(Board& board, int section, const std::vector<std::string>& lines,
                               std::string_view undone);
// The section's listing, its DOS name as the console names it.
std::string ListingDosName(Board& board, int section);
// Moves the disk file between the two sections' directories; true when the
// file is in the target directory afterwards (a failure is shown).
bool MoveSectionFile(Board& board, std::string_view name, int from_section, int to_section);
