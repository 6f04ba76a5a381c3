// Injected file faults: the nth operation of the armed kinds fails once,
// with the fault's errno, as the disk would make it fail: a probe says no, a
// move or an erase that has its own answer gives it, anything else ends the
// program through the file-error stop.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using platform::FileOp;

struct Disarmed {
  ~Disarmed() { platform::InjectFileFault({}); }
};

TEST(FileFaults, TheNthOperationOfTheArmedKindsFailsOnce) {
  Disarmed disarm;
  TempDir dir;
  dir.Write("A", "a");
  platform::InjectFileFault({platform::OpBit(FileOp::kOpen), 2, ENOSPC});
  platform::DosFile file;
  EXPECT_TRUE(file.Open(dir.File("A"), platform::DosFile::Mode::kRead));
  file.Close();  // a close is not counted
  EXPECT_FALSE(platform::FileFaultFired());
  errno = 0;
  EXPECT_FALSE(file.Open(dir.File("A"), platform::DosFile::Mode::kRead));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(platform::FileFaultFired());
  EXPECT_TRUE(file.Open(dir.File("A"), platform::DosFile::Mode::kRead));
  file.Close();
  EXPECT_EQ(platform::CountedFileOps(), 3u);

  platform::InjectFileFault({});
  EXPECT_TRUE(file.Open(dir.File("A"), platform::DosFile::Mode::kRead));
  EXPECT_EQ(platform::CountedFileOps(), 0u);
}

// Operations with an answer of their own give it and change nothing.
TEST(FileFaults, AMoveOrAnEraseThatFailsChangesNothing) {
  Disarmed disarm;
  TempDir dir;
  dir.Write("A", "a");
  platform::InjectFileFault({platform::OpBit(FileOp::kRename), 1, EIO});
  EXPECT_EQ(platform::MoveFile(dir.File("A"), dir.File("B")), platform::MoveOutcome::kFailed);
  platform::InjectFileFault({platform::OpBit(FileOp::kErase), 1, EIO});
  EXPECT_FALSE(platform::TryEraseFile(dir.File("A")));
  EXPECT_EQ(dir.Read("A"), "a");
  EXPECT_FALSE(dir.Exists("B"));
}

// Anything else is the general file-error stop, naming the file.
TEST(FileFaults, AFailedWriteOrRenameIsTheFileErrorStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_EXIT(
      {
        platform::InjectFileFault({platform::OpBit(FileOp::kWrite), 1, ENOSPC});
        platform::ReplaceFileAtomically(dir.File("INDEX"), "new");
      },
      ::testing::ExitedWithCode(2), "could not write .*INDEX.NEW: No space left on device");
  EXPECT_EXIT(
      {
        platform::InjectFileFault({platform::OpBit(FileOp::kRename), 1, EIO});
        platform::ReplaceFileAtomically(dir.File("INDEX"), "new");
      },
      ::testing::ExitedWithCode(2), "could not rename .*INDEX.NEW: Input/output error");
}

}  // namespace
