#include "files/file_maintenance.h"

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
#include "platform/dos/dos_file.h"

namespace {

constexpr uint32_t kNotListedPauseMs = 2000;
constexpr uint32_t kRefusalPauseMs = 1500;
constexpr uint32_t kErasedPauseMs = 1500;
constexpr uint32_t kNotErasedPauseMs = 1000;
constexpr uint32_t kInstalledPauseMs = 1500;
constexpr size_t kAccessDigits = 4;
constexpr size_t kKeptColumns = 38;  // name, size and date of a line

// A section, asked until one is given; 0 when the carrier went first.
int AskSectionUntilGiven(Board& board) {
  int section = 0;
  do {
    section = AskSection(board);
  } while (section == 0 && CarrierPresent(board));
  return CarrierPresent(board) ? section : 0;
}

// The FileList has room for the entries a change adds.
bool ListHasRoom(Board& board, int added) {
  return FileCount(board) + added <= kFileListCapacity;
}

// The section has no listing yet: listing a file there adds the listing's own
// entry first. A listing that is there but cannot be read is not missing: it
// never gets a second header line.
bool ListingMissing(Board& board, int section) {
  return !platform::FileExists(board.Path(SectionFilePath(board, section, ListingName(section))));
}

// Another file of the name is in the target section's directory already, so
// the file could not be moved there.
bool TargetTaken(Board& board, std::string_view name, int from_section, int to_section) {
  if (SectionDirectory(board, from_section) == SectionDirectory(board, to_section)) return false;
  if (!FileInSection(board, name, to_section)) return false;
  return board.Path(SectionFilePath(board, from_section, name)) !=
         board.Path(SectionFilePath(board, to_section, name));
}

void Refuse(Board& board, const std::string& text) {
  SendLine(board, text);
  Pause(board, kRefusalPauseMs);
}

void ShowEditMenu(Board& board, const FileEntry& entry) {
  ClearScreen(board, board.console.StatusWindow);
  CallerColour(board, 'Y');
  SendBlankLines(board, 1);
  SendLine(board, "1 - Name    : " + entry.Name);
  SendLine(board, "2 - Section : " + std::to_string(entry.Section));
  SendLine(board, "3 - Edit description");
  SendLine(board, "4 - Delete from FILES.BBS and/or disk");
  CallerColour(board, 'W');
  SendBlankLines(board, 1);
  SendLine(board, "Accesses = " + DecimalCut(entry.AccessCount, kAccessDigits));
  CallerColour(board, 'G');
  SendBlankLines(board, 1);
}

// The editor's options on the entry at a position; true ends the editor.
bool RenameOption(Board& board, int position) {
  const std::string old_name = FileAt(board, position).Name;
  const int section = FileAt(board, position).Section;
  const RenameResult renamed = RenameFile(board, position);
  if (renamed.failed_on_disk) return false;
  FileAt(board, position).Name = renamed.name;
  RewriteListing(board, old_name, renamed.name, section, RewriteMode::kRename);
  return false;
}

bool SectionOption(Board& board, int position) {
  const std::string name = FileAt(board, position).Name;
  const int from = FileAt(board, position).Section;
  const int to = AskSectionUntilGiven(board);
  if (to == 0 || board.Ending) return false;
  if (TargetTaken(board, name, from, to)) {
    Refuse(board, name + " Already Exists In " + SectionDirectory(board, to) + " - Not Moved");
    return false;
  }
  const int moved = MoveListingLine(board, name, from, to);
  if (moved == kFileListFull) {
    Refuse(board, "FILES.BBS Is Full (200 Files) - Section Not Changed");
    return false;
  }
  // Without a source listing no line moves, but the file goes with its entry
  // all the same: an entry whose file is in another directory is never found.
  const bool not_changed =
      moved == kFileNotMoved ||
      (moved == kListingNotFound && SectionDirectory(board, from) != SectionDirectory(board, to) &&
       !MoveSectionFile(board, name, from, to));
  if (not_changed) {
    Refuse(board, "Section Not Changed");
    return false;
  }
  // The target listing's own entry may have been added: the position stands.
  FileAt(board, position).Section = static_cast<uint8_t>(to);
  return false;
}

bool DescribeOption(Board& board, int position) {
  const FileEntry& entry = FileAt(board, position);
  RewriteListing(board, entry.Name, "", entry.Section, RewriteMode::kDescribe);
  return false;
}

bool DeleteOption(Board& board, int position) {
  const std::string name = FileAt(board, position).Name;
  RewriteListing(board, name, "", FileAt(board, position).Section, RewriteMode::kRemove);
  DeleteFileEntry(board, name);
  return true;
}

bool LeaveOption(Board&, int) {
  return true;
}

struct EditOption {
  int16_t number;
  bool (*action)(Board&, int position);
};

constexpr EditOption kEditOptions[] = {
    {0, LeaveOption}, {1, RenameOption}, {2, SectionOption}, {3, DescribeOption}, {4, DeleteOption},
};

// A line of the describe mode: the sysop sees the description and types the
// new one; a lost carrier keeps the old one.
std::string Redescribed(Board& board, const std::string& line) {
  std::string kept = CutTo(line, kKeptColumns);
  kept.resize(kKeptColumns, ' ');
  const std::string old_description = ColumnOf(line, kDescriptionColumn);
  SendBlankLines(board, 1);
  SendLine(board, "Current: " + SafeStoredLine(old_description));
  const std::string description = AskDescription(board);
  const char answer = AskKey(board, "New Description OK? (Y/N) ");
  if (answer == 'N' || !CarrierPresent(board)) return kept + old_description;
  return kept + description;
}

}  // namespace

void EditFileEntry(Board& board) {
  const std::string name = AskFileName(board);
  const int position = FindFileEntry(board, name);
  if (position == 0) {
    SendLine(board, name + " Not Available");
    Pause(board, kNotListedPauseMs);
    return;
  }
  while (CarrierPresent(board)) {
    ShowEditMenu(board, FileAt(board, position));
    const int16_t choice = AskNumber(board, " Select Option or Press (ENTER) To Exit: ", 4, 0);
    for (const EditOption& option : kEditOptions) {
      if (option.number == choice && option.action(board, position)) return;
    }
  }
}

RenameResult RenameFile(Board& board, int position) {
  const std::string old_name = FileAt(board, position).Name;
  const int section = FileAt(board, position).Section;
  SendText(board, "New ");
  const std::string new_name = AskFileName(board);
  if (new_name.empty() || board.Ending) return {old_name};
  // The FileList finds a file by its name alone: a second entry of the name
  // could never be reached.
  // The refusals pause, as every refusal here does: the edit menu clears the
  // screen when it comes back.
  if (FileInSection(board, new_name, section) || FindFileEntry(board, new_name) != 0 ||
      IsFileBaseName(board, new_name)) {
    Refuse(board, new_name + " Already Exists");
    return {old_name};
  }
  switch (platform::MoveFile(board.Path(SectionFilePath(board, section, old_name)),
                             board.Path(SectionFilePath(board, section, new_name)))) {
    case platform::MoveOutcome::kRenamed:
    case platform::MoveOutcome::kCopied:
      return {new_name};
    case platform::MoveOutcome::kTargetExists:
      Refuse(board, new_name + " Already Exists");
      return {old_name};
    case platform::MoveOutcome::kCopiedSourceKept:
    case platform::MoveOutcome::kFailed:
      break;
  }
  SendLine(board, old_name + " Could Not Be Renamed");
  Pause(board, kRefusalPauseMs);
  return {old_name, true};
}

int RewriteListing(Board& board, std::string_view old_name, std::string_view new_name, int section,
                   RewriteMode mode) {
  if (board.Ending) return kListingDone;
  ListingRewrite rewrite;
  if (!rewrite.Begin(board, section)) return kListingNotFound;
  bool found = false;
  while (const std::optional<std::string> line = rewrite.Next()) {
    if (!LineListsName(*line, old_name)) {
      rewrite.Write(*line);
      continue;
    }
    found = true;
    switch (mode) {
      case RewriteMode::kRename:
        rewrite.Write(PaddedName(new_name) + line->substr(kNameColumn.width));
        break;
      case RewriteMode::kDescribe:
        rewrite.Write(Redescribed(board, *line));
        break;
      case RewriteMode::kRemove:
        break;
    }
  }
  // The sysop's exit key may have come while a description was asked.
  if (board.Ending) {
    rewrite.Abandon();
    return kListingDone;
  }
  rewrite.Commit();
  if (!found && mode != RewriteMode::kRemove) LocalLine(board, "File Not Found");
  if (mode == RewriteMode::kRemove) {
    SendLine(board, PaddedName(old_name) + " Removed From " + SectionDirectory(board, section) +
                        ListingName(section));
  }
  return kListingDone;
}

int MoveListingLine(Board& board, std::string_view name, int from_section, int to_section) {
  if (board.Ending) return kListingDone;
  ListingRewrite rewrite;
  if (!rewrite.Begin(board, from_section)) return kListingNotFound;
  const bool new_listing = ListingMissing(board, to_section);
  if (new_listing && !ListHasRoom(board, 1)) {
    rewrite.Abandon();
    return kFileListFull;
  }
  // The file moves first: a move that fails leaves both listings as they are.
  if (SectionDirectory(board, from_section) != SectionDirectory(board, to_section) &&
      !MoveSectionFile(board, name, from_section, to_section)) {
    rewrite.Abandon();
    return kFileNotMoved;
  }
  if (new_listing) AddFileEntry(board, ListingName(to_section), to_section);
  std::optional<std::string> kept;
  while (const std::optional<std::string> line = rewrite.Next()) {
    if (LineListsName(*line, name))
      kept = line;
    else
      rewrite.Write(*line);
  }
  if (board.Ending) {
    rewrite.Abandon();
    return kListingDone;
  }
  if (from_section == to_section) {
    // One listing: the line goes to its end in the same rewrite.
    if (kept) rewrite.Write(*kept);
    rewrite.Commit();
    return kListingDone;
  }
  // The target has the line before the source lets it go.
  if (kept) AppendListingLine(board, to_section, *kept);
  rewrite.Commit();
  return kListingDone;
}

bool DeleteFileEntry(Board& board, std::string_view name) {
  const int position = FindFileEntry(board, name);
  if (position == 0) return false;
  const std::string path =
      board.Path(SectionFilePath(board, FileAt(board, position).Section, name));
  std::vector<FileEntry>& entries = board.files.list.entries;
  entries.erase(entries.begin() + (position - 1));
  CallerColour(board, 'Y');
  SendLine(board, "File deleted from the directory)");
  SendBlankLines(board, 1);
  if (AskKey(board, "Delete the file from the disk (Y/N)? ") != 'Y' || board.Ending) return true;
  platform::DosFile file;
  if (!file.Open(path, platform::DosFile::Mode::kRead)) {
    SendLine(board, std::string(name) + " Not Available");
    Pause(board, kNotErasedPauseMs);
    return true;
  }
  file.Close();
  // An offered file, not one of the board's own: a failure is the sysop's to
  // look into, not the end of the program.
  if (!platform::TryEraseFile(path)) {
    SendLine(board, std::string(name) + " Could Not Be Erased");
    Pause(board, kNotErasedPauseMs);
    return true;
  }
  CallerColour(board, 'Y');
  SendLine(board, "File deleted from the disk.");
  Pause(board, kErasedPauseMs);
  return true;
}

void InstallUpload(Board& board) {
  const std::string name = AskFileName(board);
  const int uploads = board.config.UploadsSection;
  if (!FileInSection(board, name, uploads)) {
    SendLine(board, "File Not In The Uploads Section");
    Pause(board, kRefusalPauseMs);
    return;
  }
  // A caller's upload is listed already: the editor's section change releases it.
  if (FindFileEntry(board, name) != 0) return;
  // The uploads listing, say, is no file to offer in a section.
  if (IsFileBaseName(board, name)) {
    Refuse(board, name + " Already Exists");
    return;
  }
  if (!ListHasRoom(board, 1)) {
    Refuse(board, "FILES.BBS Is Full (200 Files) - Nothing Installed");
    return;
  }
  const int section = AskSectionUntilGiven(board);
  if (section == 0 || board.Ending) return;
  ClearScreen(board, board.console.StatusWindow);
  const bool new_listing = ListingMissing(board, section);
  if (!ListHasRoom(board, new_listing ? 2 : 1)) {
    Refuse(board, "FILES.BBS Is Full (200 Files) - Nothing Installed");
    return;
  }
  if (name.substr(0, 3) != "DIR" && TargetTaken(board, name, uploads, section)) {
    Refuse(board,
           name + " Already Exists In " + SectionDirectory(board, section) + " - Not Installed");
    return;
  }
  // The file moves before anything is listed: a move that fails installs
  // nothing.
  if (name.substr(0, 3) != "DIR" &&
      SectionDirectory(board, uploads) != SectionDirectory(board, section) &&
      !MoveSectionFile(board, name, uploads, section)) {
    Refuse(board, name + " Not Installed");
    return;
  }
  if (new_listing) AddFileEntry(board, ListingName(section), section);
  AddFileEntry(board, name, section);
  if (board.Ending) return;
  SendLine(board, "File installed in section #" + std::to_string(section));
  Pause(board, kInstalledPauseMs);
}
