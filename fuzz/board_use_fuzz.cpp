// Damaged files read by the board itself, not the checker: whatever bytes
// ORBI.CNF, USERIDS.BBS, MESSAGES.BBS, FILES.BBS, a section listing or
// TEMP.FIL hold, the code that reads them (the configuration read, a user
// search and listing, a message scan, the file list's load and save, a
// listing shown, the retagging after a renumbering) never crashes, and a file
// the board writes back reads back the same. The first byte chooses the file;
// on a local call the keys are Enter and Q, so every page prompt is answered.
// The line editor's commands are the last choice: the bytes are its keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "core/user_records.h"
#include "files/file_browse.h"
#include "files/file_list.h"
#include "fuzz/fuzz_check.h"
#include "line/user_listing.h"
#include "messages/message_base.h"
#include "messages/message_entry.h"
#include "messages/message_maintenance.h"
#include "messages/message_reader.h"
#include "tests/core/bare_board.h"

namespace {

constexpr const char* kConfig[] = {
    "TOTFILE 3",       "TOTMESS 3",   "SECDESC FILES\\", "SECDESC ",     "SECDESC ",
    "MSDESCR General", "MSDESCR Two", "MSDESCR Three",   "FLDESCR Main", "FLDESCR Two",
    "FLDESCR Uploads", "MESS_OK 1",   "FILE_OK 1"};

void Configure(BareBoard& b) {
  for (const char* line : kConfig)
    ApplyConfigurationLine(b.board, line);
  b.board.call.AccessLevel = 9;
  b.board.call.UserNumber = 1;
  b.board.call.CallerName = "ANN LEE";
  b.board.call.HotKeys = true;
}

// Enough answers for every prompt a scan or a listing of the file can reach.
void AnswerEverything(BareBoard& b) {
  for (int i = 0; i < 400; ++i)
    b.keys.Type(i % 50 == 49 ? "q" : "\r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  BareBoard b;
  switch (data[0] % 7) {
    case 0: {
      b.dir.Write("ORBI.CNF", bytes);
      if (ReadConfiguration(b.board)) {
        const SystemConfig& c = b.board.config;
        FUZZ_CHECK(c.MsDescrCount <= kConfigListEntries && c.FlDescrCount <= kConfigListEntries &&
                   c.SecDescCount <= kConfigListEntries);
      }
      break;
    }
    case 1: {
      Configure(b);
      b.dir.Write("USERIDS.BBS", bytes);
      FindUser(b.board, "ANN LEE");
      FindFreeUserSlot(b.board);
      AnswerEverything(b);
      ListUsers(b.board);
      break;
    }
    case 2: {
      Configure(b);
      b.dir.Write("MESSAGES.BBS", bytes);
      LoadMessageIndex(b.board);
      const int count = b.board.messages.index.count;
      AnswerEverything(b);
      ScanMessages(b.board, 1, 0, 0, 0);
      if (!b.board.messages.index.OverfullFile) {
        SaveMessageIndex(b.board);
        LoadMessageIndex(b.board);
        FUZZ_CHECK(b.board.messages.index.count == count);
      }
      break;
    }
    case 3: {
      Configure(b);
      b.dir.Write("FILES.BBS", bytes);
      LoadFileList(b.board);
      const int count = FileCount(b.board);
      ReleaseFileList(b.board);
      LoadFileList(b.board);
      FUZZ_CHECK(FileCount(b.board) == count);
      break;
    }
    case 4: {
      Configure(b);
      b.dir.Write("FILES/DIR1.BBS", bytes);
      AnswerEverything(b);
      ListSection(b.board, 1);
      break;
    }
    case 5: {
      Configure(b);
      b.dir.Write("MESSAGES.BBS", std::string(27 * 3, '\0'));
      LoadMessageIndex(b.board);
      b.dir.Write("TEMP.FIL", bytes);
      RetagFromList(b.board);
      break;
    }
    case 6: {
      // The editor's commands: the bytes are the caller's keys, then an
      // abort that ends whatever they left open.
      Configure(b);
      b.keys.Type(bytes);
      b.keys.Type("\r\r\r\r\rA\r\r\r");
      EnterMessage(b.board, false);
      break;
    }
  }
  return 0;
}
