// The starter board's file base, where it is kept: every FILES.BBS entry is
// a file in its section's directory with its line in the listing, every
// listing line is the 78-column line of its file, the listings carry their
// own header lines, and VIEWARC.BAT lists each archive's contents (through
// bsdtar and arc), taking its path only ever as a path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "files/file_list.h"
#include "files/file_sections.h"
#include "files/listing.h"
#include "tests/core/bare_board.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kBoard = ORBINEX_BOARD_DIR;

struct StarterBoard : BareBoard {
  StarterBoard() {
    board.directory = kBoard;
    EXPECT_TRUE(ReadConfiguration(board));
    // Read-only: the list is looked at, never saved here.
    LoadFileList(board);
  }
};

std::vector<std::string> ListingLines(StarterBoard& b, int section) {
  std::vector<std::string> lines;
  ListingReader reader;
  if (!reader.Open(b.board, section)) return lines;
  while (const std::optional<std::string> line = reader.Next())
    lines.push_back(*line);
  return lines;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

TEST(StarterFiles, EveryOpenSectionHasATextAZipAndATarGz) {
  StarterBoard b;
  const int open_sections = b.board.config.TOTFILE - 2;
  ASSERT_GE(open_sections, 1);
  for (int section = 1; section <= open_sections; ++section) {
    SCOPED_TRACE("section " + std::to_string(section));
    std::set<std::string> kinds;
    for (const FileEntry& e : b.board.files.list.entries) {
      if (e.Section != section) continue;
      kinds.insert(e.Name.substr(e.Name.find('.') + 1));
    }
    EXPECT_TRUE(kinds.count("TXT"));
    EXPECT_TRUE(kinds.count("ZIP"));
    EXPECT_TRUE(kinds.count("TGZ"));
  }
}

// Entries, disk files and listing lines agree, each line as the board
// itself would write it for the file.
TEST(StarterFiles, EntriesFilesAndListingLinesAgree) {
  StarterBoard b;
  std::set<std::pair<std::string, int>> listed;
  for (int section = 1; section <= FileSectionCount(b.board); ++section) {
    const std::vector<std::string> lines = ListingLines(b, section);
    if (lines.empty()) continue;
    EXPECT_EQ(Trimmed(ColumnOf(lines[0], kNameColumn)), ListingName(section));
    EXPECT_EQ(Trimmed(ColumnOf(lines[0], kDescriptionColumn)), kListingDescription);
    for (const std::string& line : lines) {
      const std::string name = Trimmed(ColumnOf(line, kNameColumn));
      SCOPED_TRACE(name);
      listed.insert({name, section});
      EXPECT_EQ(line.size(), 78u);
      const std::string path = b.board.Path(SectionFilePath(b.board, section, name));
      ASSERT_TRUE(FileInSection(b.board, name, section));
      const uint64_t size = name == ListingName(section) ? 0 : fs::file_size(path);
      EXPECT_EQ(line, ListingLine(name, size, platform::PackDosStamp(2026, 12, 1, 12, 0, 0),
                                  ColumnOf(line, kDescriptionColumn)));
    }
  }
  std::set<std::pair<std::string, int>> entries;
  for (const FileEntry& e : b.board.files.list.entries) {
    EXPECT_EQ(e.AccessCount, 0) << e.Name;
    entries.insert({e.Name, e.Section});
  }
  EXPECT_EQ(entries, listed);
  EXPECT_EQ(b.board.files.list.Beyond, "");
}

struct ProgramRun {
  int status;
  std::string output;
};

// The program with these arguments, its standard input empty, its output
// (both streams) read back.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& directory) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ProgramRun run{-1, ""};
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ViewArcBat, HasTheRunBit) {
  struct stat st {};
  ASSERT_EQ(stat((kBoard + "/VIEWARC.BAT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

// Each starter archive's names, through bsdtar (zip, tar.gz) and arc (.ARC).
TEST(ViewArcBat, ListsEachStarterArchive) {
  struct Case {
    const char* path;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"FILES/GENERAL/WELCOME.ZIP", {"WELCOME.TXT", "RULES.TXT"}},
      {"FILES/GENERAL/GUIDE.TGZ", {"guide/TELNET.TXT", "guide/ZMODEM.TXT"}},
      {"FILES/UTILS/SCRIPTS.ZIP", {"CALL.SH", "BACKUP.SH"}},
      {"FILES/UTILS/TOOLS.TGZ", {"tools/LISTCHK.SH"}},
      {"FILES/UTILS/SAMPLE.ARC", {"HELLO.TXT", "ABOUT.TXT"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    const ProgramRun run = RunProgram({kBoard + "/VIEWARC.BAT", "REMOTE", k.path}, kBoard);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string name = fs::path(k.path).filename().string();
    EXPECT_EQ(run.output.rfind("Contents of " + name + ":\n", 0), 0u) << run.output;
    for (const std::string& inside : k.names)
      EXPECT_NE(run.output.find(inside), std::string::npos) << inside << " in\n" << run.output;
  }
}

// A path that starts with "-" is still a path, shell syntax in one is only
// characters of a name, and a missing archive is said to be missing.
TEST(ViewArcBat, APathIsNeverAnOptionNorShellSyntax) {
  TempDir dir;
  fs::copy_file(kBoard + "/FILES/GENERAL/WELCOME.ZIP", dir.File("-TVF.ZIP"));
  fs::copy_file(kBoard + "/FILES/UTILS/SAMPLE.ARC", dir.File("-X.ARC"));
  fs::copy_file(kBoard + "/FILES/GENERAL/WELCOME.ZIP", dir.File("$(touch OWNED);.ZIP"));
  const std::string viewer = kBoard + "/VIEWARC.BAT";
  ProgramRun run = RunProgram({viewer, "LOCAL", "-TVF.ZIP"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("RULES.TXT"), std::string::npos) << run.output;
  run = RunProgram({viewer, "LOCAL", "-X.ARC"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("HELLO.TXT"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(dir.File("-X.ARC")));  // listed, not extracted or changed
  run = RunProgram({viewer, "LOCAL", "$(touch OWNED);.ZIP"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("WELCOME.TXT"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(dir.File("OWNED")));
  run = RunProgram({viewer, "LOCAL", "NONE.ZIP"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "No such archive.\n");
  run = RunProgram({viewer, "LOCAL"}, dir.path());
  EXPECT_EQ(run.status, 1);
}

}  // namespace
