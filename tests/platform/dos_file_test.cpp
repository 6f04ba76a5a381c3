// DOS files on Linux: every file the board creates is its owner's alone,
// whichever way it comes into being; a file someone else made keeps its mode.
#include "platform/dos/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "tests/harness/temp_dir.h"

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(DosFileModes, EveryFileTheBoardCreatesIsReadableAndWritableByItsOwnerAlone) {
  using Mode = platform::DosFile::Mode;
  const struct {
    const char* name;
    Mode mode;
  } cases[] = {{"CREATED", Mode::kCreate}, {"APPENDED", Mode::kAppend}, {"UPDATED", Mode::kUpdate}};
  TempDir dir;
  for (const auto& c : cases) {
    platform::DosFile file;
    ASSERT_TRUE(file.Open(dir.File(c.name), c.mode)) << c.name;
    file.Write("x");
    file.Close();
    EXPECT_EQ(ModeOf(dir.File(c.name)), 0600u) << c.name;
  }
  platform::ReplaceFileAtomically(dir.File("REPLACED"), "new");
  EXPECT_EQ(ModeOf(dir.File("REPLACED")), 0600u);
}

TEST(DosFileModes, AReplacedFileIsTheOwnersAloneAndAnAppendedOneKeepsItsMode) {
  TempDir dir;
  dir.Write("INDEX", "old");
  dir.Write("LOG", "old\r\n");
  ASSERT_EQ(chmod(dir.File("INDEX").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.File("LOG").c_str(), 0644), 0);
  platform::ReplaceFileAtomically(dir.File("INDEX"), "new");
  EXPECT_EQ(dir.Read("INDEX"), "new");
  EXPECT_EQ(ModeOf(dir.File("INDEX")), 0600u);
  platform::DosFile log;
  ASSERT_TRUE(log.Open(dir.File("LOG"), platform::DosFile::Mode::kAppend));
  log.WriteLine("more");
  log.Close();
  EXPECT_EQ(ModeOf(dir.File("LOG")), 0644u);
}

// Free space is that of the file system a directory is on; a directory that
// is not there has none to tell.
TEST(FreeDiskBytes, OfTheFileSystemHoldingThePath) {
  TempDir dir;
  dir.Write("sub/FILE", "x");
  const std::optional<uint64_t> free = platform::FreeDiskBytes(dir.File("sub"));
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_TRUE(platform::FreeDiskBytes(dir.File("sub/FILE")).has_value());
  EXPECT_FALSE(platform::FreeDiskBytes(dir.File("missing")).has_value());
}

}  // namespace
