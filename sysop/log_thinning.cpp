// BOARDREC.BBS is thinned through TEMP.BBS beside it: every line not of the
// chosen kind is copied whole, the copy is flushed to disk and then renamed
// over the log in one step. A crash or a full disk at any moment so leaves the
// old log or the thinned one, never neither; the log is not erased first.
// Lines longer than the log's usual 80 characters are kept whole rather than
// cut, since the thinning is there to drop lines, not to change the others.
// The copy is made a line at a time, so a log of any size costs no more
// memory than its longest line.
#include "sysop/log_thinning.h"

#include <optional>
#include <string>

#include "core/board.h"
#include "platform/dos/dos_file.h"

void TrimActivityLog(Board& board, char kind) {
  const std::string log_path = board.Path(board.config.USERDRV + "BOARDREC.BBS");
  const std::string temp_path = board.Path(board.config.USERDRV + "TEMP.BBS");
  platform::DosFile log;
  if (!log.Open(log_path, platform::DosFile::Mode::kRead)) return;
  // The copy becomes the log, which holds callers' names and comments: it is
  // made owner-only, never over a copy an interrupted thinning left behind.
  platform::TryEraseFile(temp_path);
  platform::DosFile temp;
  if (!temp.Open(temp_path, platform::DosFile::Mode::kCreate)) {
    platform::FileErrorStop(temp_path, "create");
  }
  while (const std::optional<std::string> line = log.ReadLine()) {
    if (!line->empty() && line->front() == kind) continue;
    temp.WriteLine(*line);
  }
  log.Close();
  temp.Sync();
  temp.Close();
  platform::ReplaceFileWith(temp_path, log_path);
}
