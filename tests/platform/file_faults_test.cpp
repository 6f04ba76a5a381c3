// The test hook that fails one file operation: the operation fails as the
// system call would have, so a probe reports the file missing and every other
// failure is the file-error stop, naming the file and the disk's error.
#include "platform/dos/file_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_file.h"
#include "tests/harness/temp_dir.h"

namespace {

using platform::FileOperation;
using Mode = platform::DosFile::Mode;

// One operation as the hook reported it; the path is a copy, since the observer is lent only a
// reference.
struct Seen {
  uint64_t n;
  FileOperation operation;
  std::string path;
  // True for the operation the fault strikes, false for those it lets through.
  bool fails;
};

// Arms a fault that records every counted operation.
std::vector<Seen>* Record(platform::FileFault fault) {
  // Static, because the observer goes on writing here after Record has returned. There is one list
  // for all tests, so each call empties it and a pointer from an earlier call shows the new
  // recording.
  static std::vector<Seen> seen;
  seen.clear();
  // Only the observer is set; the count, the error and the filters of the caller's fault stay as
  // they are.
  fault.observe = [](uint64_t n, FileOperation operation, const std::string& path, bool fails) {
    seen.push_back({n, operation, path, fails});
  };
  platform::ArmFileFault(std::move(fault));
  return &seen;
}

// An empty fault fails nothing and only counts. Sync accounts for both flushes in the list,
// ReadWholeFile for an open and a read but no close, and a rename is listed under the old name.
TEST(FileFaults, EveryKindOfOperationIsCountedInOrder) {
  TempDir dir;
  const std::string data = dir.File("DATA.BBS");
  std::vector<Seen>* seen = Record({});
  {
    platform::DosFile file;
    ASSERT_TRUE(file.Open(data, Mode::kCreate));
    file.WriteLine("one");
    file.Sync();
    file.Close();
  }
  ASSERT_TRUE(platform::ReadWholeFile(data).has_value());
  platform::RenameFile(data, dir.File("MOVED.BBS"));
  platform::EraseFile(dir.File("MOVED.BBS"));
  platform::DisarmFileFault();

  const std::vector<std::pair<FileOperation, std::string>> expected = {
      {FileOperation::kOpen, data},
      {FileOperation::kWrite, data},
      {FileOperation::kFlush, data},
      {FileOperation::kFlush, data},
      {FileOperation::kClose, data},
      {FileOperation::kOpen, data},
      {FileOperation::kRead, data},
      {FileOperation::kRename, data},
      {FileOperation::kErase, dir.File("MOVED.BBS")}};
  // The loop indexes both lists, so a difference in length has to stop the test here.
  ASSERT_EQ(seen->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Operations are numbered from 1, the index from 0.
    EXPECT_EQ((*seen)[i].n, i + 1);
    EXPECT_EQ((*seen)[i].operation, expected[i].first) << i;
    EXPECT_EQ((*seen)[i].path, expected[i].second) << i;
    EXPECT_FALSE((*seen)[i].fails);
  }
}

// The fault strikes once: the first open fails with the given error in errno, and the second, of
// the same file, works while the hook is still armed.
TEST(FileFaults, AFailedOpenIsAProbeThatFindsNothingAndTheNextOneWorks) {
  TempDir dir;
  dir.Write("SCREEN.ASC", "hello\r\n");
  platform::ArmFileFault(platform::FileFault::Nth(1, EIO));
  platform::DosFile file;
  EXPECT_FALSE(file.Open(dir.File("SCREEN.ASC"), Mode::kRead));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(file.Open(dir.File("SCREEN.ASC"), Mode::kRead));
  // A failed operation counts like any other, so two opens make 2.
  EXPECT_EQ(platform::CountedFileOperations(), 2u);
  platform::DisarmFileFault();
  EXPECT_EQ(file.ReadLine(), "hello");
  // Once disarmed the hook no longer counts, though the total can still be read: the line just
  // read leaves it at 2.
  EXPECT_EQ(platform::CountedFileOperations(), 2u);
}

// Operations outside the filters do not move the count. ELSEWHERE is in another directory and the
// write is no open, so FIRST is number 1 and SECOND number 2, the one that fails.
TEST(FileFaults, OnlyTheNamedKindAndTheNamedDirectoryCount) {
  TempDir dir;
  TempDir other;
  platform::FileFault fault = platform::FileFault::Nth(2, ENOSPC);
  fault.only = FileOperation::kOpen;
  fault.under = dir.path();
  std::vector<Seen>* seen = Record(fault);
  platform::DosFile file;
  EXPECT_TRUE(file.Open(other.File("ELSEWHERE"), Mode::kCreate));
  EXPECT_TRUE(file.Open(dir.File("FIRST"), Mode::kCreate));
  file.Write("not counted");
  EXPECT_FALSE(file.Open(dir.File("SECOND"), Mode::kCreate));
  // Checked before the hook is disarmed, as a later call could change errno.
  EXPECT_EQ(errno, ENOSPC);
  platform::DisarmFileFault();
  ASSERT_EQ(seen->size(), 2u);
  EXPECT_EQ((*seen)[1].path, dir.File("SECOND"));
  EXPECT_TRUE((*seen)[1].fails);
  // The open fails before it creates anything, so no empty file is left behind.
  EXPECT_FALSE(platform::FileExists(dir.File("SECOND")));
}

// These two report failure to the caller instead of stopping the program.
TEST(FileFaults, ATryEraseAndAMoveThatFailChangeNothing) {
  TempDir dir;
  dir.Write("KEEP", "k");
  platform::ArmFileFault(platform::FileFault::Nth(1));
  EXPECT_FALSE(platform::TryEraseFile(dir.File("KEEP")));
  // Arming again starts the count anew; otherwise the move's first operation would be number 2 and
  // go through.
  platform::ArmFileFault(platform::FileFault::Nth(1));
  EXPECT_EQ(platform::MoveFile(dir.File("KEEP"), dir.File("THERE")),
            platform::MoveOutcome::kFailed);
  platform::DisarmFileFault();
  EXPECT_EQ(dir.Read("KEEP"), "k");
  EXPECT_FALSE(dir.Exists("THERE"));
}

// Each failure that is not a probe ends the program through the file-error
// stop, with the operation, the file and the disk's own error in the report.
TEST(FileFaultsDeathTest, EveryOtherFailedOperationIsTheFileErrorStopNamingTheFile) {
  // In this style the child starts the test program afresh and runs this test again up to its own
  // EXPECT_EXIT, instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  // Exactly one record of 152 bytes, so record 0 is there in full and only the fault can make
  // reading it fail.
  dir.Write("USERIDS.BBS", std::string(152, 'u'));
  const std::string users = dir.File("USERIDS.BBS");
  const struct {
    const char* what;
    // Counted from the open, which is number 1 in the cases that use a DosFile. A write is then 2
    // and a close after it 3; Sync flushes twice, as 3 and 4, and the flush case strikes the
    // second.
    uint64_t nth;
    int error;
    void (*run)(const std::string& path);
    // A regular expression searched for in what the child writes to standard error; the ".*"
    // stands for the directory.
    const char* report;
  } cases[] = {
      {"a record write", 2, ENOSPC,
       [](const std::string& path) {
         platform::DosFile f;
         // Returning here lets the child leave with 0, so an open that fails by mistake shows up
         // as a failed case.
         if (!f.Open(path, Mode::kReadWrite)) return;
         uint8_t record[152] = {};
         f.WriteRecord(0, record);
       },
       "could not write .*USERIDS.BBS: No space left on device"},
      {"a record read", 2, EIO,
       [](const std::string& path) {
         platform::DosFile f;
         if (!f.Open(path, Mode::kRead)) return;
         uint8_t record[152] = {};
         f.ReadRecord(0, record);
       },
       "could not read .*USERIDS.BBS: Input/output error"},
      {"a line read", 2, EIO,
       [](const std::string& path) {
         platform::DosFile f;
         if (!f.Open(path, Mode::kRead)) return;
         f.ReadLine();
       },
       "could not read .*USERIDS.BBS: Input/output error"},
      {"a flush to disk", 4, EIO,
       [](const std::string& path) {
         platform::DosFile f;
         if (!f.Open(path, Mode::kAppend)) return;
         f.Write("x");
         f.Sync();
       },
       "could not flush .*USERIDS.BBS: Input/output error"},
      {"a close", 3, ENOSPC,
       [](const std::string& path) {
         platform::DosFile f;
         if (!f.Open(path, Mode::kAppend)) return;
         f.Write("x");
         f.Close();
       },
       "could not close .*USERIDS.BBS: No space left on device"},
      {"the temporary file of a replacement", 1, ENOSPC,
       [](const std::string& path) { platform::ReplaceFileAtomically(path, "new"); },
       "could not create .*USERIDS.BBS.NEW: No space left on device"},
      {"the rename of a replacement", 5, EIO,
       [](const std::string& path) { platform::ReplaceFileAtomically(path, "new"); },
       "could not rename .*USERIDS.BBS.NEW: Input/output error"},
      {"an erase", 1, EIO, [](const std::string& path) { platform::EraseFile(path); },
       "could not erase .*USERIDS.BBS: Input/output error"},
  };
  for (const auto& c : cases) {
    // The fault is armed inside the statement, so it exists only in the child. Code 2 is the
    // file-error stop; if the operation returns instead, _Exit(0) ends the child with the wrong
    // code, without running destructors.
    EXPECT_EXIT(
        {
          platform::ArmFileFault(platform::FileFault::Nth(c.nth, c.error));
          c.run(users);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), c.report)
        << c.what;
  }
  EXPECT_EQ(dir.Read("USERIDS.BBS"), std::string(152, 'u'));
}

}  // namespace
