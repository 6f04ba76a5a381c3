/*
 * Holds the file index in memory while it is worked on: a load reads the records into a vector,
 * the lookups and changes work on that vector, and a save writes the whole index back. Changes
 * reach the disk only through SaveFileList. Loading and saving also set FileListHeld and
 * XonXoffSwitch to opposite values, so the two calls belong together as a pair.
 */
#include "files/file_list.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/board.h"
#include "core/text.h"
#include "files/file_record.h"
#include "platform/dos/dos_file.h"

namespace {

std::string IndexPath(Board& board) {
  return board.Path(board.config.MAINDRV + std::string(kFileIndexName));
}

}  // namespace

void LoadFileList(Board& board) {
  FileList& list = board.files.list;
  list.entries.clear();
  list.Beyond.clear();
  platform::DosFile file;
  if (file.OpenIfPresent(IndexPath(board), platform::DosFile::Mode::kRead)) {
    // Records past the capacity are not decoded; they go into Beyond with any incomplete record at
    // the end, so that a save can put them back unchanged.
    const uint32_t records =
        std::min(file.RecordCount(kFileEntrySize), static_cast<uint32_t>(kFileListCapacity));
    FileEntryBytes bytes{};
    for (uint32_t i = 0; i < records && file.ReadRecord(i, bytes); ++i)
      list.entries.push_back(DecodeFileEntry(bytes));
    // The rest follows the last record read.
    uint8_t block[4096];
    while (const size_t n = file.Read(block))
      list.Beyond.append(reinterpret_cast<const char*>(block), n);
    file.Close();
  }
  // Set for a missing index too, which loads as an empty list.
  board.files.FileListHeld = true;
  board.serial.XonXoffSwitch = 0;
}

void SaveFileList(Board& board) {
  FileList& list = board.files.list;
  std::string content;
  content.reserve(list.entries.size() * kFileEntrySize + list.Beyond.size());
  for (const FileEntry& entry : list.entries) {
    const FileEntryBytes bytes = EncodeFileEntry(entry);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  content += list.Beyond;
  platform::ReplaceFileAtomically(IndexPath(board), content);
  // The entries stay readable until the next load: a dialogue that the
  // sysop's exit key saved the list under may still look at one as it unwinds.
  board.files.FileListHeld = false;
  board.serial.XonXoffSwitch = 1;
}

int FileCount(Board& board) {
  return static_cast<int>(board.files.list.entries.size());
}

// Positions start at 1 and are not checked, so the 0 of FindFileEntry must not be passed in. The
// reference holds only until the list grows or is loaded again.
FileEntry& FileAt(Board& board, int position) {
  return board.files.list.entries[static_cast<size_t>(position - 1)];
}

// The comparison is exact, including case, and the first of several equal names is the one found.
int FindFileEntry(Board& board, std::string_view name) {
  const std::vector<FileEntry>& entries = board.files.list.entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Name == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Returns false when the list is full. A longer name is cut to the capacity, and a name already in
// the list is not looked for.
bool AppendFileEntry(Board& board, std::string_view name, int section) {
  std::vector<FileEntry>& entries = board.files.list.entries;
  if (static_cast<int>(entries.size()) >= kFileListCapacity) return false;
  FileEntry entry;
  entry.Name = CutTo(name, kFileNameCapacity);
  entry.Section = static_cast<uint8_t>(section);
  entries.push_back(entry);
  return true;
}

void CountAccess(FileEntry& entry) {
  if (entry.AccessCount < std::numeric_limits<int16_t>::max()) ++entry.AccessCount;
}
