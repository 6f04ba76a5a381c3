#include "files/file_maintenance.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
#include "line/activity_log.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr uint32_t kNotListedPauseMs = 2000;
constexpr uint32_t kRefusalPauseMs = 1500;
constexpr uint32_t kErasedPauseMs = 1500;
constexpr uint32_t kNotErasedPauseMs = 1000;
constexpr uint32_t kInstalledPauseMs = 1500;
constexpr size_t kAccessDigits = 4;
constexpr size_t kKeptColumns = 38;  // name, size and date of a line

// The steps of one change done so far, each with what takes it back: a step
// that finds the disk full takes back the others, last first, so the change
// leaves everything as it was.
class Steps {
 public:
  explicit Steps(std::string undone) : undone_(std::move(undone)) {}
  // What the console says is left undone when the disk is full.
  const std::string& undone() const { return undone_; }
  void Done(std::function<void()> take_back) { take_backs_.push_back(std::move(take_back)); }
  void TakeBack() {
    while (!take_backs_.empty()) {
      take_backs_.back()();
      take_backs_.pop_back();
    }
  }

 private:
  std::string undone_;
  std::vector<std::function<void()>> take_backs_;
};

// FILES.BBS saved as a step: taken back by the list as it was, saved again.
bool SaveStep(Board& board, Steps& steps, std::function<void()> restore) {
  if (!SaveFileList(board, steps.undone())) {
    restore();
    return false;
  }
  steps.Done([&board, &steps, restore = std::move(restore)] {
    restore();
    SaveFileList(board, steps.undone());
  });
  return true;
}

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

// The disk file moved between two sections' directories as a step, moved
// back to take it back; false (reported) when it cannot be moved.
bool MoveStep(Board& board, Steps& steps, std::string_view name, int from, int to) {
  if (SectionDirectory(board, from) == SectionDirectory(board, to)) return true;
  if (!MoveSectionFile(board, name, from, to)) return false;
  steps.Done([&board, name = std::string(name), from, to] {
    platform::MoveFile(board.Path(SectionFilePath(board, to, name)),
                       board.Path(SectionFilePath(board, from, name)));
  });
  return true;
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

// The listing's rewrite, with the index's part of the change (`then`) made
// once TEMP.BBS is whole on the disk and before it takes the listing's
// place. kListingNotFound: no listing, and `then` not run.
int RewriteWithSteps(Board& board, std::string_view old_name, std::string_view new_name,
                     int section, RewriteMode mode, Steps& steps,
                     const std::function<bool()>& then = nullptr) {
  if (board.Ending) return kListingDone;
  ListingRewrite rewrite;
  switch (rewrite.Begin(board, section)) {
    case ListingRewrite::Start::kBegun:
      break;
    case ListingRewrite::Start::kNoListing:
      return kListingNotFound;
    case ListingRewrite::Start::kDiskFull:
      ReportDiskFull(board, rewrite.name(), steps.undone());
      steps.TakeBack();
      return kDiskFull;
  }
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
  const bool ready = rewrite.Ready();
  if (ready && then && !then()) {
    rewrite.Abandon();
    steps.TakeBack();
    return kDiskFull;
  }
  if (!ready || !rewrite.Commit()) {
    ReportDiskFull(board, rewrite.name(), steps.undone());
    steps.TakeBack();
    return kDiskFull;
  }
  if (!found && mode != RewriteMode::kRemove) LocalLine(board, "File Not Found");
  if (mode == RewriteMode::kRemove) {
    SendLine(board, PaddedName(old_name) + " Removed From " + SectionDirectory(board, section) +
                        ListingName(section));
  }
  return kListingDone;
}

// A section change to the section the file is in: its line goes to the end
// of the listing, in one rewrite; nothing else changes.
int MoveLineToEnd(Board& board, std::string_view name, int section) {
  ListingRewrite rewrite;
  switch (rewrite.Begin(board, section)) {
    case ListingRewrite::Start::kBegun:
      break;
    case ListingRewrite::Start::kNoListing:
      return kListingDone;
    case ListingRewrite::Start::kDiskFull:
      ReportDiskFull(board, rewrite.name(), std::string(name) + " NOT MOVED");
      return kDiskFull;
  }
  std::optional<std::string> kept;
  while (const std::optional<std::string> line = rewrite.Next()) {
    if (LineListsName(*line, name))
      kept = line;
    else
      rewrite.Write(*line);
  }
  if (kept) rewrite.Write(*kept);
  if (rewrite.Commit()) return kListingDone;
  ReportDiskFull(board, rewrite.name(), std::string(name) + " NOT MOVED");
  return kDiskFull;
}

// The editor's options on the entry at a position; true ends the editor.
bool RenameOption(Board& board, int position) {
  const std::string old_name = FileAt(board, position).Name;
  const int section = FileAt(board, position).Section;
  const RenameResult renamed = RenameFile(board, position);
  if (renamed.failed_on_disk) return false;
  if (renamed.name == old_name) {
    // Nothing to change; the listing is rewritten as it stands.
    RewriteListing(board, old_name, old_name, section, RewriteMode::kRename);
    return false;
  }
  // The disk file has its new name: the listing's lines take it, then the
  // entry, and the rewritten listing goes into place last.
  Steps steps(old_name + " NOT RENAMED");
  steps.Done([&board, &renamed, &old_name, section] {
    platform::MoveFile(board.Path(SectionFilePath(board, section, renamed.name)),
                       board.Path(SectionFilePath(board, section, old_name)));
  });
  const auto rename_entry = [&] {
    FileAt(board, position).Name = renamed.name;
    return SaveStep(board, steps, [&] { FileAt(board, position).Name = old_name; });
  };
  const int rewritten = RewriteWithSteps(board, old_name, renamed.name, section,
                                         RewriteMode::kRename, steps, rename_entry);
  const bool changed =
      rewritten == kListingDone || (rewritten == kListingNotFound && rename_entry());
  if (!changed) {
    if (rewritten == kListingNotFound) steps.TakeBack();
    Refuse(board, "Disk Full - " + old_name + " Not Renamed");
  }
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
  switch (MoveListingLine(board, name, from, to)) {
    case kFileListFull:
      Refuse(board, "FILES.BBS Is Full (200 Files) - Section Not Changed");
      break;
    case kFileNotMoved:
      Refuse(board, "Section Not Changed");
      break;
    case kDiskFull:
      Refuse(board, "Disk Full - Section Not Changed");
      break;
    default:
      break;
  }
  return false;
}

bool DescribeOption(Board& board, int position) {
  const FileEntry& entry = FileAt(board, position);
  if (RewriteListing(board, entry.Name, "", entry.Section, RewriteMode::kDescribe) == kDiskFull)
    Refuse(board, "Disk Full - Description Not Changed");
  return false;
}

bool DeleteOption(Board& board, int position) {
  if (DeleteFileEntry(board, FileAt(board, position).Name)) return true;
  if (!board.Ending) Refuse(board, "Disk Full - Not Deleted");
  return false;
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
  Steps steps(ListingDosName(board, section) + " NOT CHANGED");
  return RewriteWithSteps(board, old_name, new_name, section, mode, steps);
}

int MoveListingLine(Board& board, std::string_view name, int from_section, int to_section) {
  if (board.Ending) return kListingDone;
  if (from_section == to_section) return MoveLineToEnd(board, name, from_section);
  const int position = FindFileEntry(board, name);
  Steps steps(std::string(name) + " NOT MOVED");
  // The entry takes the section as the index's step, with the target
  // listing's own entry when one was added (after it, so the position
  // stands); taking it back takes both back.
  const auto change_section = [&](bool listing_entry) {
    if (position != 0) FileAt(board, position).Section = static_cast<uint8_t>(to_section);
    return SaveStep(board, steps, [&board, position, from_section, listing_entry] {
      if (listing_entry) RemoveFileEntry(board, FileCount(board));
      if (position != 0) FileAt(board, position).Section = static_cast<uint8_t>(from_section);
    });
  };
  ListingRewrite rewrite;
  switch (rewrite.Begin(board, from_section)) {
    case ListingRewrite::Start::kBegun:
      break;
    case ListingRewrite::Start::kNoListing:
      // Without a source listing no line moves, but the file goes with its
      // entry all the same: an entry whose file is in another directory is
      // never found.
      if (!MoveStep(board, steps, name, from_section, to_section)) return kFileNotMoved;
      if (change_section(false)) return kListingDone;
      steps.TakeBack();
      return kDiskFull;
    case ListingRewrite::Start::kDiskFull:
      ReportDiskFull(board, rewrite.name(), steps.undone());
      return kDiskFull;
  }
  const bool new_listing = ListingMissing(board, to_section);
  if (new_listing && !ListHasRoom(board, 1)) {
    rewrite.Abandon();
    return kFileListFull;
  }
  // The file moves first: a move that fails leaves both listings as they are.
  if (!MoveStep(board, steps, name, from_section, to_section)) {
    rewrite.Abandon();
    return kFileNotMoved;
  }
  std::optional<std::string> kept;
  while (const std::optional<std::string> line = rewrite.Next()) {
    if (LineListsName(*line, name))
      kept = line;
    else
      rewrite.Write(*line);
  }
  bool done = rewrite.Ready();
  if (!done) ReportDiskFull(board, rewrite.name(), steps.undone());
  // The target has the line before the source lets it go; a target without a
  // listing gets one that begins with its own line, and its own entry is
  // saved with the moved one's section.
  std::vector<std::string> lines;
  if (new_listing) lines.push_back(OwnListingLine(board, to_section));
  if (kept) lines.push_back(*kept);
  if (done && !lines.empty()) {
    const AppendedLine line = AppendListingLine(board, to_section, lines, steps.undone());
    done = line.appended.written;
    if (done) steps.Done([line] { line.TakeBack(); });
  }
  if (done && new_listing) AppendFileEntry(board, ListingName(to_section), to_section);
  done = done && change_section(new_listing);
  if (done && !rewrite.Commit()) {
    ReportDiskFull(board, rewrite.name(), steps.undone());
    done = false;
  }
  if (done) {
    if (new_listing) WriteLog(board, 1, ListingName(to_section));
    return kListingDone;
  }
  rewrite.Abandon();
  steps.TakeBack();
  return kDiskFull;
}

bool DeleteFileEntry(Board& board, std::string_view entry_name) {
  // The entry's own name goes with the entry.
  const std::string name(entry_name);
  const int position = FindFileEntry(board, name);
  if (position == 0) return false;
  const FileEntry entry = FileAt(board, position);
  const std::string path = board.Path(SectionFilePath(board, entry.Section, name));
  Steps steps(std::string(name) + " NOT DELETED");
  const auto remove_entry = [&] {
    RemoveFileEntry(board, position);
    return SaveStep(board, steps, [&] {
      std::vector<FileEntry>& entries = board.files.list.entries;
      entries.insert(entries.begin() + (position - 1), entry);
    });
  };
  const int rewritten =
      RewriteWithSteps(board, name, "", entry.Section, RewriteMode::kRemove, steps, remove_entry);
  if (rewritten == kDiskFull || (rewritten == kListingNotFound && !remove_entry())) return false;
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
  const bool own_file = name.substr(0, 3) == "DIR";
  if (!own_file && TargetTaken(board, name, uploads, section)) {
    Refuse(board,
           name + " Already Exists In " + SectionDirectory(board, section) + " - Not Installed");
    return;
  }
  // The file moves before anything is listed: a move that fails installs
  // nothing.
  Steps steps(name + " NOT INSTALLED");
  if (!own_file && !MoveStep(board, steps, name, uploads, section)) {
    Refuse(board, name + " Not Installed");
    return;
  }
  const bool listed = AddFileEntry(board, name, section, NewListing::kWithHeader);
  // After the exit key nothing is written, nor moved back.
  if (board.Ending) return;
  if (!listed) {
    steps.TakeBack();
    Refuse(board, "Disk Full - " + name + " Not Installed");
    return;
  }
  SendLine(board, "File installed in section #" + std::to_string(section));
  Pause(board, kInstalledPauseMs);
}
