// FILES.BBS, the section listings DIR<n>.BBS and the files in the sections'
// directories, read through the file base's own record codec and listing
// parser: entries the board cannot use, and every way the three disagree
// about a file (an entry whose file is missing or whose listing has no line
// for it, a line the index does not hold or holds in another section, a file
// on the disk that neither names), each with what mends it. A stop between
// the steps of a change leaves one of these about the file it was changing.
#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/board_check.h"
#include "core/record_codec.h"
#include "files/file_names.h"
#include "files/file_record.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr char kEndOfText = 0x1A;

std::string WithoutTrailingBlanks(std::string_view text) {
  // When the text is all blanks, find_last_not_of returns npos and adding 1 wraps to 0, so the
  // result is empty.
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// One entry of FILES.BBS as the checks need it.
struct Entry {
  uint32_t position;
  std::string name;
  int section;
  bool loaded;  // among the 200 the board reads
};

// The host directory a section's prefix puts its files in.
std::string SectionHostDirectory(const CheckedBoard& board, int section) {
  const std::string host = board.Host(board.config.SECDESC[static_cast<size_t>(section)] + "X");
  const size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? "." : host.substr(0, slash);
}

// The directory of a file the board keeps under a prefix.
std::string PrefixHostDirectory(const CheckedBoard& board, const std::string& prefix) {
  const std::string host = board.Host(prefix + "X");
  return platform::AbsolutePath(host.substr(0, host.find_last_of('/')));
}

// The names a section directory holds, as DOS names (in capitals): only the
// names the board can list, so a hidden file or a long name is passed over.
std::set<std::string> DosNamesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const std::string& entry : platform::DirectoryEntries(directory)) {
    const std::string name = platform::DosCapitals(entry);
    if (IsValidFileName(name) && platform::FileExists(directory + "/" + entry)) names.insert(name);
  }
  return names;
}

// What the parts of the file base's check share: the entries FILES.BBS
// holds, and what the listings were found to name.
struct FileBaseCheck {
  const CheckedBoard& board;
  CheckReport& report;
  int sections = 0;
  std::string file;  // FILES.BBS's DOS name
  std::vector<Entry> entries;
  std::unordered_map<std::string, const Entry*> entry_of_name;
  std::unordered_set<std::string> listed;  // every name some line lists
  // Each section's loaded entries that no line of its listing names.
  std::map<int, std::unordered_set<std::string>> unlisted;

  std::string SectionDir(int n) const { return board.config.SECDESC[static_cast<size_t>(n)]; }
  bool InSectionDir(int n, const std::string& name) const {
    return platform::FileExists(board.Host(SectionDir(n) + name));
  }
};

// FILES.BBS's records, each looked at alone; false when it cannot be read.
bool ReadFileIndex(FileBaseCheck& c) {
  const std::string path = c.board.Host(c.file);
  if (!platform::PathExists(path)) return true;
  const std::optional<std::string> content = platform::ReadWholeFile(path);
  if (!content) {
    c.report.Unreadable(InFile(c.file, "", CannotRead(path, errno)));
    return false;
  }
  const size_t records = content->size() / kFileEntrySize;
  if (const size_t tail = content->size() % kFileEntrySize; tail != 0) {
    c.report.Add(InFile(c.file, "",
                        "the file is " + std::to_string(content->size()) +
                            " bytes, not a whole number of 18-byte records: the last " +
                            std::to_string(tail) +
                            " bytes are no record; the board leaves them after its records"));
  }
  const size_t loaded = std::min<size_t>(records, kFileListCapacity);
  if (records > loaded) {
    c.report.Add(AtRecord(c.file, kFileListCapacity + 1, "", "",
                          "the board loads the first 200 entries only; the " +
                              std::to_string(records - loaded) +
                              " from here on are never read, and it keeps them as they are"));
  }
  std::unordered_map<std::string, uint32_t> first_of_name;
  for (size_t p = 0; p < records; ++p) {
    const auto* at = reinterpret_cast<const uint8_t*>(content->data()) + p * kFileEntrySize;
    const std::span<const uint8_t, kFileEntrySize> bytes(at, kFileEntrySize);
    const FileEntry entry = DecodeFileEntry(bytes);
    const uint32_t position = static_cast<uint32_t>(p + 1);
    const std::string name = WithoutTrailingBlanks(entry.Name);
    // Past the 200th only the names count: the index holds them, though the
    // board never reads them (reported once, above).
    if (p >= loaded) {
      if (!name.empty()) c.entries.push_back({position, name, entry.Section, false});
      continue;
    }
    const auto add = [&](std::string_view field, std::string text) {
      c.report.Add(AtRecord(c.file, position, Shown(name), std::string(field), std::move(text)));
    };
    const uint8_t length = codec::GetU8(bytes, file_field::kName);
    if (length > kFileNameCapacity) {
      add("name", "the length byte says " + std::to_string(length) +
                      ", but the field holds at most 14 characters");
    }
    if (name.empty()) {
      add("name", "the entry has no file name");
      continue;
    }
    if (const auto [first, added] = first_of_name.try_emplace(name, position); !added) {
      add("name", "a second entry of the name: the board finds only record " +
                      std::to_string(first->second) + "'s; take one of them out");
      continue;
    }
    if (entry.Section < 1 || entry.Section > c.sections) {
      add("section", std::to_string(entry.Section) + " is outside 1 to " +
                         std::to_string(c.sections) + " (TOTFILE)");
      continue;
    }
    c.entries.push_back({position, name, entry.Section, true});
  }
  return true;
}

// Every listing, line by line: each line that lists an entry of its own
// section takes that entry off the ones still to be found.
void CheckListings(FileBaseCheck& c) {
  for (const Entry& e : c.entries)
    if (e.loaded) c.unlisted[e.section].insert(e.name);
  for (int n = 1; n <= c.sections; ++n) {
    const std::string listing = c.SectionDir(n) + ListingName(n);
    const std::string listing_path = c.board.Host(listing);
    if (!platform::PathExists(listing_path)) continue;
    platform::DosFile lines;
    if (!platform::FileExists(listing_path) ||
        !lines.Open(listing_path, platform::DosFile::Mode::kRead)) {
      c.report.Unreadable(InFile(listing, "", CannotRead(listing_path, errno)));
      c.unlisted.erase(n);
      continue;
    }
    uint32_t number = 0;
    while (const std::optional<std::string> line = lines.ReadLine()) {
      ++number;
      // A Ctrl-Z ends a DOS text file.
      if (!line->empty() && line->front() == kEndOfText) break;
      const std::string name = WithoutTrailingBlanks(ColumnOf(*line, kNameColumn));
      c.listed.insert(name);
      c.unlisted[n].erase(name);
      const ListingParse parse = ParseListingLine(*line);
      if (!parse.wrong.empty()) {
        c.report.Add(AtLine(listing, number, std::string(parse.wrong), Shown(parse.why)));
        continue;
      }
      const auto found = c.entry_of_name.find(name);
      if (found == c.entry_of_name.end()) {
        c.report.Add(AtLine(
            listing, number, "entry",
            "lists " + Shown(name) +
                ", which no entry of FILES.BBS holds, so callers are told it is not available; " +
                (c.InSectionDir(n, name)
                     ? "the file is in " + Shown(c.SectionDir(n)) +
                           ": add its entry to FILES.BBS, or take the line out"
                     : "no such file is in " + Shown(c.SectionDir(n)) + ": take the line out")));
      } else if (found->second->section != n) {
        c.report.Add(AtLine(listing, number, "entry",
                            "lists " + Shown(name) + ", whose entry (record " +
                                std::to_string(found->second->position) + ") is in section " +
                                std::to_string(found->second->section) +
                                ": the line is left over here, or the entry's section is wrong"));
      }
    }
  }
}

// Each loaded entry's file on the disk, and its line in its listing.
void CheckEntries(FileBaseCheck& c) {
  for (const Entry& e : c.entries) {
    if (!e.loaded) continue;
    const auto add = [&](std::string_view field, std::string text) {
      c.report.Add(
          AtRecord(c.file, e.position, Shown(e.name), std::string(field), std::move(text)));
    };
    if (!c.InSectionDir(e.section, e.name)) {
      std::string text = "the file " + Shown(c.SectionDir(e.section) + e.name) + " is missing";
      for (int n = 1; n <= c.sections; ++n) {
        if (SectionHostDirectory(c.board, n) == SectionHostDirectory(c.board, e.section) ||
            !c.InSectionDir(n, e.name))
          continue;
        text += "; a file of the name is in " + Shown(c.SectionDir(n)) + " (section " +
                std::to_string(n) + "'s directory): move it back, or give the entry section " +
                std::to_string(n);
        break;
      }
      add("file", std::move(text));
    }
    if (c.unlisted[e.section].contains(e.name)) {
      add("listing", "no line of " + Shown(c.SectionDir(e.section) + ListingName(e.section)) +
                         " lists it, so callers find it in no listing: add its line there");
    }
  }
}

// Files that neither the index nor a listing names: a section directory
// that is one of the board's own holds the board's files, which are no
// one's to list, so it is not looked through.
void CheckUnnamedFiles(FileBaseCheck& c) {
  const SystemConfig& config = c.board.config;
  std::set<std::string> own;
  own.insert(platform::AbsolutePath(c.board.directory));
  for (const std::string* prefix :
       {&config.MAINDRV, &config.MENUDRV, &config.MESSDRV, &config.BULLDRV, &config.USERDRV})
    own.insert(PrefixHostDirectory(c.board, *prefix));
  const std::string uploads_dir = config.UploadsSection >= 1 && config.UploadsSection <= c.sections
                                      ? SectionHostDirectory(c.board, config.UploadsSection)
                                      : "";
  std::set<std::string> looked_through;
  for (int n = 1; n <= c.sections; ++n) {
    const std::string dir = SectionHostDirectory(c.board, n);
    if (own.contains(platform::AbsolutePath(dir)) || !looked_through.insert(dir).second) continue;
    // The listings kept in the directory and their work file are the board's.
    std::set<std::string> board_files{std::string(kListingRewriteName)};
    for (int m = 1; m <= c.sections; ++m)
      if (SectionHostDirectory(c.board, m) == dir) board_files.insert(ListingName(m));
    const bool uploads = dir == uploads_dir;
    const int shown_section = uploads ? config.UploadsSection : n;
    for (const std::string& name : DosNamesIn(dir)) {
      if (board_files.contains(name) || c.entry_of_name.contains(name) || c.listed.contains(name))
        continue;
      const std::string dos_name = c.SectionDir(shown_section) + name;
      c.report.Add(InFile(
          dos_name, "entry",
          uploads ? "waits in the uploads directory, in no entry of FILES.BBS: install it (I in "
                    "the sysop's file menu) or erase it; an upload that did not finish leaves "
                    "such a file"
                  : "is in section " + std::to_string(shown_section) +
                        "'s directory, but neither FILES.BBS nor a listing names it, so no "
                        "caller can reach it: put it in the uploads directory and install it, "
                        "or erase it"));
    }
  }
}

}  // namespace

void CheckFileBase(const CheckedBoard& board, CheckReport& report) {
  FileBaseCheck c{board,
                  report,
                  std::min<int>(board.config.TOTFILE, kMostFileSections),
                  board.config.MAINDRV + std::string(kFileIndexName),
                  {},
                  {},
                  {},
                  {}};
  if (!ReadFileIndex(c)) return;
  for (const Entry& e : c.entries)
    c.entry_of_name.try_emplace(e.name, &e);
  CheckListings(c);
  CheckEntries(c);
  CheckUnnamedFiles(c);
}
