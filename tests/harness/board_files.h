// A board directory's data files as a test sees them: every file by its name
// below the directory, and what is wrong with them (what the board checker
// reports, a record file with a short tail, a text file whose last line has
// no CR LF).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Every regular file below the directory, by its name relative to it.
using BoardFiles = std::map<std::string, std::string>;
BoardFiles ReadBoardFiles(const std::string& dir);

// Files a write leaves behind while it replaces another one; a stop may
// leave them, and the next write replaces them.
bool IsTemporaryFile(const std::string& name);

// What is wrong with the board's data files, one line each. With
// `between_files`, what a stop between two files of one change leaves is no
// fault (a message text without its record, or a record whose text is under
// another number; FILES.BBS, a listing and the disk disagreeing about a
// file): orbinex-check names it, and no file is torn. Without, those count
// too, but for a file waiting in the uploads directory, which is where an
// upload the disk had no room to list is kept for the sysop.
std::vector<std::string> DataFileFaults(const std::string& dir, bool between_files = true);
// The board's temporary files (IsTemporaryFile) below the directory.
std::vector<std::string> TemporaryFiles(const std::string& dir);

// Each data file's contents over a run, its absence counted as a state.
struct FileStates {
  std::map<std::string, std::set<std::string>> states;
  BoardFiles first, last;  // before the call and at its end
  void Add(const BoardFiles& files);
  // Where the board went another way than the call (a screen it could not
  // open, a full disk): the files that lost what they held, the files present
  // before and after the whole call that are missing or shorter than at both
  // times, unless what they held then is in some file now (a renamed one).
  // The listings are left to orbinex-check, which finds any entry a listing
  // has lost.
  std::vector<std::string> Losses(const BoardFiles& files) const;
  // The files whose content in `files` is none of the states recorded, and
  // the files recorded as always present that are missing; one line each.
  std::vector<std::string> Strangers(const BoardFiles& files) const;
};
