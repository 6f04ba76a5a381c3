// A full disk, as the fault hook makes it (ENOSPC at each operation of a
// writer in turn) and as a small file system of the test's own makes it (the
// kernel's short writes): each writer leaves the file whole, as it was or as
// it is meant to be, leaves no temporary file, says which, and the program
// goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/file_faults.h"
#include "tests/harness/small_disk.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

std::optional<std::string> Content(const TempDir& dir, const std::string& name) {
  if (!dir.Exists(name)) return std::nullopt;
  return dir.Read(name);
}

TEST(DiskFull, EachStepOfAWriterThatFindsTheDiskFullLeavesTheFileAsItWas) {
  const std::vector<std::string> lines{"one", "two"};
  const struct {
    const char* what;
    std::optional<std::string> before;
    std::function<bool(const std::string& path)> write;
    std::optional<std::string> after;
    std::string other_name = "";  // a second name the writer gives the file
  } cases[] = {
      {"a replacement", "old",
       [](const std::string& path) { return platform::ReplaceFileAtomically(path, "new"); }, "new"},
      {"a replacement of a missing file", std::nullopt,
       [](const std::string& path) { return platform::ReplaceFileAtomically(path, "new"); }, "new"},
      {"an append", "old\r\n",
       [&](const std::string& path) { return platform::AppendLines(path, lines).written; },
       "old\r\none\r\ntwo\r\n"},
      {"an append that creates the file", std::nullopt,
       [&](const std::string& path) { return platform::AppendLines(path, lines).written; },
       "one\r\ntwo\r\n"},
      {"a rename", "old",
       [](const std::string& path) { return platform::RenameFile(path, path + "2"); }, std::nullopt,
       "DATA.BBS2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("ENOSPC at operation " + std::to_string(n));
      TempDir dir;
      if (c.before) dir.Write("DATA.BBS", *c.before);
      const std::set<std::string> names = Names(dir.path());
      platform::ArmFileFault(platform::FileFault::Nth(n, ENOSPC));
      const bool written = c.write(dir.File("DATA.BBS"));
      platform::DisarmFileFault();
      if (platform::CountedFileOperations() < n) {
        EXPECT_TRUE(written);
        EXPECT_EQ(Content(dir, "DATA.BBS"), c.after);
        if (!c.other_name.empty()) {
          EXPECT_EQ(Content(dir, c.other_name), c.before);
        }
        EXPECT_GT(n, 1u);
        break;
      }
      EXPECT_FALSE(written);
      EXPECT_EQ(Content(dir, "DATA.BBS"), c.before);
      EXPECT_EQ(Names(dir.path()), names);
      ASSERT_LT(n, 20u);
    }
  }
}

// The same over a real file system that has 4 KiB left: the writes are cut
// short by the kernel, part of them on the disk already, and still nothing
// of them stays. Once there is room again, the same writes go through.
TEST(DiskFull, ARealDiskCutsTheWritesShortAndNoPartOfThemStays) {
  ORBINEX_ON_SMALL_DISK(256 * 1024, [](const std::string& disk) {
    const std::string index = disk + "/INDEX.BBS";
    const std::string log = disk + "/LOG.BBS";
    ASSERT_TRUE(platform::ReplaceFileAtomically(index, "old"));
    ASSERT_TRUE(platform::AppendLines(log, std::vector<std::string>{"first"}).written);
    const std::string big(20000, 'n');
    const std::vector<std::string> long_line{std::string(20000, 'l')};
    FillDisk(disk, 4096);
    const std::set<std::string> names = Names(disk);
    EXPECT_FALSE(platform::ReplaceFileAtomically(index, big));
    EXPECT_FALSE(platform::AppendLines(log, long_line).written);
    EXPECT_FALSE(platform::AppendLines(disk + "/NEW.BBS", long_line).written);
    EXPECT_EQ(platform::ReadWholeFile(index), "old");
    EXPECT_EQ(platform::ReadWholeFile(log), "first\r\n");
    EXPECT_EQ(Names(disk), names);
    FreeDisk(disk);
    EXPECT_TRUE(platform::ReplaceFileAtomically(index, big));
    EXPECT_TRUE(platform::AppendLines(log, long_line).written);
    EXPECT_EQ(platform::ReadWholeFile(index), big);
    EXPECT_EQ(platform::ReadWholeFile(log), "first\r\n" + long_line[0] + "\r\n");
  });
}

}  // namespace
