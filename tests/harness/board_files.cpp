/*
 * Reads a board directory into a map from relative path to raw bytes and judges what is on disk
 * there. One check needs only the directory: it runs the board checker, then looks at record sizes
 * and line ends. The others need a history: Add takes snapshots in the order the steps happened,
 * and Losses and Strangers then hold a later snapshot against them. Temporary files are left out
 * of the size, line-end and history checks.
 */
#include "tests/harness/board_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "check/board_check.h"
#include "check/findings.h"
#include "core/file_state.h"
#include "core/message_state.h"
#include "core/user_state.h"

namespace {

// Stands in a set of seen contents for "the file did not exist", so absence is compared like any
// other content.
constexpr const char* kAbsent = "<absent>";

// Binary mode keeps CR LF as it is on disk, which the line-end check relies on. A file that cannot
// be opened reads as empty.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string UpperName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the tail.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

BoardFiles ReadBoardFiles(const std::string& dir) {
  BoardFiles files;
  std::error_code error;
  // The error_code forms do not throw: a directory that cannot be opened gives an empty map, and a
  // failed step ends the walk with what was read so far.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    files[std::filesystem::relative(it->path(), dir).string()] = Slurp(it->path());
  }
  return files;
}

bool IsTemporaryFile(const std::string& name) {
  const std::string upper = UpperName(name);
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is the
  // base.
  const std::string base = upper.substr(upper.find_last_of('/') + 1);
  return EndsWith(upper, ".NEW") || base == "TEMP.BBS";
}

std::vector<std::string> DataFileFaults(const std::string& dir) {
  std::vector<std::string> faults;
  const CheckReport report = CheckBoard(dir);
  for (const Finding& finding : report.findings) {
    // Whether each text file is whole is checked file by file. Between two
    // files a stop may leave a text no record names (a text goes to disk
    // before its record; the next message overwrites it) and, between the
    // renames of a renumbering, texts still under their old numbers: nothing
    // lost, and orbinex-check tells the sysop.
    if (finding.text.ends_with("the text is left over") ||
        (finding.field == "text" && finding.text.ends_with(" is missing")))
      continue;
    faults.push_back("orbinex-check: " + FindingLine(finding));
  }
  const struct {
    const char* name;
    size_t record;
  } records[] = {{"USERIDS.BBS", kUserRecordSize},
                 {"MESSAGES.BBS", kMessageRecordSize},
                 {"FILES.BBS", kFileEntrySize}};
  for (const auto& [name, content] : ReadBoardFiles(dir)) {
    if (IsTemporaryFile(name)) continue;
    const std::string upper = UpperName(name);
    for (const auto& r : records) {
      if (upper == r.name && content.size() % r.record != 0)
        faults.push_back(name + ": " + std::to_string(content.size() % r.record) +
                         " bytes past the last whole record");
    }
    const bool text = upper == "BOARDREC.BBS" || upper == "TEMP.FIL" || EndsWith(upper, ".MSG") ||
                      (upper.find("DIR") != std::string::npos && EndsWith(upper, ".BBS"));
    // An empty text file passes, as it has no last line to be cut short.
    if (text && !content.empty() && !EndsWith(content, "\r\n"))
      faults.push_back(name + ": the last line has no CR LF");
  }
  return faults;
}

std::vector<std::string> FileStates::Losses(const BoardFiles& files) const {
  std::vector<std::string> losses;
  for (const auto& [name, before] : first) {
    const auto after = last.find(name);
    if (IsTemporaryFile(name) || after == last.end()) continue;
    const auto now = files.find(name);
    // The floor is the smaller of the first and last sizes: with 100 bytes before and 80 after, 80
    // on disk passes and 79 is a loss. A file gone from the last snapshot was skipped above.
    if (now == files.end()) {
      losses.push_back(name + ": missing");
    } else if (now->second.size() < std::min(before.size(), after->second.size())) {
      losses.push_back(name + ": " + std::to_string(now->second.size()) + " bytes, " +
                       std::to_string(before.size()) + " before the call");
    }
  }
  return losses;
}

void FileStates::Add(const BoardFiles& files) {
  if (states.empty()) first = files;
  last = files;
  // Read before the loop below fills states, or files of the opening snapshot would be marked as
  // once absent.
  const bool opening = states.empty();
  for (auto& [name, seen] : states)
    if (!files.count(name)) seen.insert(kAbsent);
  for (const auto& [name, content] : files) {
    if (IsTemporaryFile(name)) continue;
    auto [it, added] = states.try_emplace(name);
    // A file first seen now was absent in every earlier state.
    if (added && !opening) it->second.insert(kAbsent);
    it->second.insert(content);
  }
}

std::vector<std::string> FileStates::Strangers(const BoardFiles& files) const {
  std::vector<std::string> strangers;
  for (const auto& [name, seen] : states) {
    const auto found = files.find(name);
    const std::string content = found == files.end() ? kAbsent : found->second;
    // Any one recorded state will do, not just the latest: after "A" and then "AB", either passes
    // and "ABC" is reported. A missing file passes if some snapshot lacked it.
    if (!seen.count(content))
      strangers.push_back(
          name + (found == files.end() ? ": missing" : ": holds what no step of the call left"));
  }
  for (const auto& [name, content] : files) {
    if (!IsTemporaryFile(name) && !states.count(name))
      strangers.push_back(name + ": a file no step of the call made");
  }
  return strangers;
}
