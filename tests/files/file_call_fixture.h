// Call scripts for the file base: the message base's call fixture (a caller
// on the simulated modem, user records, one operation run on the board's
// thread) over a board with four file sections, their directories, listings
// and FILES.BBS entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock_time.h"
#include "files/file_list.h"
#include "files/file_record.h"
#include "platform/dos/dos_file.h"
#include "tests/messages/message_call_fixture.h"

// Sections 1 GENERAL/ and 2 UTILS/ are open; 3 UPLOADS/ is the uploads
// section (level 3), 4 PRIVATE/ the private one (level 9). FILES.BBS is in
// the board directory.
struct FileCall : MessageCall {
  FileCall() {
    Users({{"ANN CALLER", 5}, {"THE SYSOP", 9}});
    Configure({});
  }

  // ORBI.CNF: the harness's defaults, the sections above, then these lines
  // (a key given here replaces the default line of that key).
  void Configure(const std::vector<std::string>& lines) {
    std::vector<std::string> config;
    const auto given = [&](const std::string& line) {
      for (const std::string& l : lines)
        if (l.compare(0, 7, line, 0, 7) == 0) return true;
      return false;
    };
    for (const std::string& line : HarnessOptions::DefaultConfig()) {
      const std::string key = line.substr(0, 7);
      if (key == "FLDESCR" || key == "SECDESC" || given(line)) continue;
      if (key == "TOTFILE" || key == "UPLOADS" || key == "PRIVATE") continue;
      config.push_back(line);
    }
    for (const char* l : {"TOTFILE 4", "UPLOADS 3", "PRIVATE 9"})
      if (!given(l)) config.push_back(l);
    if (!given("FLDESCR")) {
      for (const char* l : {"FLDESCR ", "FLDESCR General Files", "FLDESCR Utilities",
                            "FLDESCR Uploads", "FLDESCR Private Files"})
        config.push_back(l);
    }
    if (!given("SECDESC")) {
      for (const char* l : {"SECDESC ", "SECDESC GENERAL/", "SECDESC UTILS/", "SECDESC UPLOADS/",
                            "SECDESC PRIVATE/"})
        config.push_back(l);
    }
    for (const std::string& l : lines)
      config.push_back(l);
    std::string cnf;
    for (const std::string& l : config)
      cnf += l + "\r\n";
    h.dir().Write("ORBI.CNF", cnf);
  }

  // An entry of FILES.BBS.
  void Entry(const std::string& name, uint8_t section, int16_t count = 0) {
    FileEntry e;
    e.Name = name;
    e.Section = section;
    e.AccessCount = count;
    const FileEntryBytes bytes = EncodeFileEntry(e);
    index.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A file in a directory of the board, dated (by default) 1 February 1993.
  void File(const std::string& path, std::string_view content,
            platform::DosStamp stamp = platform::PackDosStamp(1993, 2, 1, 12, 0, 0)) {
    h.dir().Write(path, content);
    platform::SetFileStamp(h.dir().File(path), stamp);
  }
  // A listing: the lines, each ended by CR LF.
  void Listing(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
      text += l + "\r\n";
    h.dir().Write(path, text);
  }
  // FILES.BBS as the entries were given, then the operation with the list
  // loaded (and saved after it when it is still held).
  void RunWithList(uint8_t level, std::function<void(Board&)> operation) {
    RunAs(level, [operation](Board& b) {
      LoadFileList(b);
      operation(b);
      if (b.files.FileListHeld) SaveFileList(b);
    });
  }
  // The operation as it is, for the caller of that level (user 1, or the
  // sysop's user 2 for level 9).
  void RunAs(uint8_t level, std::function<void(Board&)> operation) {
    h.dir().Write("FILES.BBS", index);
    Caller(level == 9 ? 2 : 1, level);
    Run([this, operation](Board& b) {
      b.call.ScreenType = screen_type;
      UpdateCallClock(b, 1);
      operation(b);
    });
  }
  // The activity log's lines.
  std::string Log() { return h.dir().Read("BOARDREC.BBS"); }

  std::string index;
  uint8_t screen_type = 1;
};
