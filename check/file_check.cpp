// FILES.BBS and the section listings DIR<n>.BBS, read through the file base's
// own record codec and listing parser: entries the board cannot use, files
// missing from their section's directory or from its listing, and listing
// lines without the layout the board writes.
#include <cerrno>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/board_check.h"
#include "core/record_codec.h"
#include "files/file_record.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr char kEndOfText = 0x1A;

std::string WithoutTrailingBlanks(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// The entries of one section that its listing must name.
struct Wanted {
  uint32_t position;
  std::string name;
};

}  // namespace

void CheckFileBase(const CheckedBoard& board, CheckReport& report) {
  const SystemConfig& config = board.config;
  const int sections = std::min<int>(config.TOTFILE, kMostFileSections);
  const std::string file = config.MAINDRV + std::string(kFileIndexName);
  const std::string path = board.Host(file);

  std::unordered_map<int, std::vector<Wanted>> wanted;  // by section
  if (platform::PathExists(path)) {
    const std::optional<std::string> content = platform::ReadWholeFile(path);
    if (!content) {
      report.Unreadable(InFile(file, "", CannotRead(path, errno)));
      return;
    }
    const size_t records = content->size() / kFileEntrySize;
    if (const size_t tail = content->size() % kFileEntrySize; tail != 0) {
      report.Add(InFile(file, "",
                        "the file is " + std::to_string(content->size()) +
                            " bytes, not a whole number of 18-byte records: the last " +
                            std::to_string(tail) +
                            " bytes are no record; the board leaves them after its records"));
    }
    const size_t loaded = std::min<size_t>(records, kFileListCapacity);
    if (records > loaded) {
      report.Add(AtRecord(file, kFileListCapacity + 1, "", "",
                          "the board loads the first 200 entries only; the " +
                              std::to_string(records - loaded) +
                              " from here on are never read, and it keeps them as they are"));
    }
    for (size_t p = 0; p < loaded; ++p) {
      const auto* at = reinterpret_cast<const uint8_t*>(content->data()) + p * kFileEntrySize;
      const std::span<const uint8_t, kFileEntrySize> bytes(at, kFileEntrySize);
      const FileEntry entry = DecodeFileEntry(bytes);
      const uint32_t position = static_cast<uint32_t>(p + 1);
      const std::string name = WithoutTrailingBlanks(entry.Name);
      const auto add = [&](std::string_view field, std::string text) {
        report.Add(AtRecord(file, position, Shown(name), std::string(field), std::move(text)));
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
      if (entry.Section < 1 || entry.Section > sections) {
        add("section", std::to_string(entry.Section) + " is outside 1 to " +
                           std::to_string(sections) + " (TOTFILE)");
        continue;
      }
      const std::string dos_name = config.SECDESC[entry.Section] + name;
      if (!platform::FileExists(board.Host(dos_name))) {
        add("file", "the file " + Shown(dos_name) + " is missing");
      }
      wanted[entry.Section].push_back({position, name});
    }
  }

  for (int n = 1; n <= sections; ++n) {
    const std::string listing = config.SECDESC[static_cast<size_t>(n)] + ListingName(n);
    const std::string listing_path = board.Host(listing);
    // The names this listing must hold; each line that names one takes it off.
    std::unordered_set<std::string> unlisted;
    for (const Wanted& w : wanted[n])
      unlisted.insert(w.name);
    platform::DosFile lines;
    if (platform::PathExists(listing_path)) {
      if (!platform::FileExists(listing_path) ||
          !lines.Open(listing_path, platform::DosFile::Mode::kRead)) {
        report.Unreadable(InFile(listing, "", CannotRead(listing_path, errno)));
        continue;
      }
      uint32_t number = 0;
      while (const std::optional<std::string> line = lines.ReadLine()) {
        ++number;
        // A Ctrl-Z ends a DOS text file.
        if (!line->empty() && line->front() == kEndOfText) break;
        const ListingParse parse = ParseListingLine(*line);
        if (!parse.wrong.empty()) {
          report.Add(AtLine(listing, number, std::string(parse.wrong), Shown(parse.why)));
        }
        if (!unlisted.empty()) unlisted.erase(WithoutTrailingBlanks(ColumnOf(*line, kNameColumn)));
      }
    }
    for (const Wanted& w : wanted[n]) {
      if (!unlisted.contains(w.name)) continue;
      report.Add(AtRecord(file, w.position, Shown(w.name), "listing",
                          "no line of " + Shown(listing) + " lists it"));
    }
  }
}
