// The sysop's maintenance of listed files, from the sysop's file menu: the
// entry editor (the file's name, its section, its description, its removal)
// and the install of a file found in the uploads directory.
//
// Each change is whole or not at all. A listing is rewritten through
// TEMP.BBS, which is flushed and renamed over it in one step; a move appends
// the line to the target listing (flushed) before it takes it out of the
// source, so a crash lists a file twice at worst and never loses it; a disk
// rename or move that fails leaves the entry and its listings as they were
// (the disk file moves before any listing changes). The
// FileList never passes 200 entries: a change that would need more places is
// refused with a message and changes nothing. The FileList's changes reach
// FILES.BBS when the file menu is left; nothing is written once the sysop's
// exit key has been pressed.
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
// file-error stop).
int RewriteListing(Board& board, std::string_view old_name, std::string_view new_name, int section,
                   RewriteMode mode);

// The name's listing line (the last, when several list it) goes from one
// section's listing to the end of the other's, which is created with its
// header line (and its own FileList entry) when missing; the disk file moves
// first when the sections' directories differ. kListingNotFound when there
// is no source listing, kFileListFull when the target listing's entry finds
// no place, kFileNotMoved when the disk file cannot be moved: nothing
// changed.
int MoveListingLine(Board& board, std::string_view name, int from_section, int to_section);

// Takes the name's entry out of the FileList and offers to erase the file
// from the disk; true (the editor ends) once the entry is out.
bool DeleteFileEntry(Board& board, std::string_view name);

// A file the sysop put into the uploads directory is listed in a section and
// moved into its directory.
void InstallUpload(Board& board);
