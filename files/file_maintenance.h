// The sysop's maintenance of listed files, from the sysop's file menu: the
// entry editor (the file's name, its section, its description, its removal)
// and the install of a file found in the uploads directory.
//
// A change touches up to three things, always in this order: the disk file
// (renamed or moved), the listings (a line appended, flushed; a rewrite
// through TEMP.BBS written and flushed), FILES.BBS (saved at once), and last
// the rewritten listing renamed into place. So a stop between two steps
// leaves the index and the listings disagreeing about one file in a way
// orbinex-check names (a line the index does not hold, an entry no line
// lists, an entry whose file is in another section's directory), and a move
// lists a file twice at worst, never loses it. A full disk at any step takes
// back the steps done, last first (a line cut off, TEMP.BBS erased, the file
// renamed or moved back), says so on the console and to the sysop, and
// leaves everything as it was; so does a disk rename or move that fails. The
// FileList never passes 200 entries: a change that would need more places is
// refused with a message and changes nothing. Nothing is written once the
// sysop's exit key has been pressed.
#pragma once

#include <string>
#include <string_view>

struct Board;

// What RewriteListing does with the lines of the name.
enum class RewriteMode : char {
  kRename = 'R',    // the line takes the new name
  kDescribe = 'E',  // the sysop types a new description for the line
  kRemove = 'W',    // the line is left out
};

// Results of the listing operations.
inline constexpr int kListingDone = 0;
inline constexpr int kListingNotFound = 2;  // there is no listing (DOS's code)
inline constexpr int kFileNotMoved = 5;     // the disk file cannot go to the target directory
inline constexpr int kFileListFull = 8;     // no place for the target listing's own entry
inline constexpr int kDiskFull = 39;        // a step found the disk full: nothing changed

// The entry editor: a listed name, then its menu until Enter (or the entry's
// removal).
void EditFileEntry(Board& board);

struct RenameResult {
  std::string name;             // the entry's name after the attempt
  bool failed_on_disk = false;  // the disk rename failed: the listing stays as it is
};
// "New File Name: " for the entry at the position; the disk file in the
// section's directory takes the new name unless the answer is empty, the name
// is taken (on disk or in the FileList: " Already Exists") or the rename
// fails (reported).
RenameResult RenameFile(Board& board, int position);

// Section's listing through TEMP.BBS: every line listing the old name is
// renamed, re-described or removed. kListingNotFound, with nothing changed,
// when there is no listing (one that is there but cannot be opened is the
// file-error stop); kDiskFull, with nothing changed, when TEMP.BBS cannot be
// written or put in place.
int RewriteListing(Board& board, std::string_view old_name, std::string_view new_name, int section,
                   RewriteMode mode);

// The name's entry goes to another section: the disk file moves first when
// the sections' directories differ, its listing line (the last, when several
// list it) goes from one section's listing to the end of the other's, which
// is created with its header line (and its own FileList entry) when missing,
// and the entry takes the section. A section without a listing moves no
// line, but the file still goes with its entry. kFileListFull when the
// target listing's entry finds no place, kFileNotMoved when the disk file
// cannot be moved, kDiskFull when a listing or FILES.BBS cannot be written:
// nothing changed.
int MoveListingLine(Board& board, std::string_view name, int from_section, int to_section);

// The name's lines leave the section's listing and its entry the FileList;
// then the sysop is asked whether to erase the file from the disk. True (the
// editor ends) once the entry is out; false, with nothing changed, when the
// disk is full.
bool DeleteFileEntry(Board& board, std::string_view name);

// A file the sysop put into the uploads directory is listed in a section and
// moved into its directory.
void InstallUpload(Board& board);
