// The section listings: the kilobyte figure and the 78-column line, the
// description editor, adding a file (its entry, its line, the header line of
// a new DIR<n>.BBS, the move out of the uploads directory), moving a file
// between directories on one file system and across two, and the rewrite of
// a listing through TEMP.BBS.
#include "files/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_sections.h"
#include "tests/core/bare_board.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;
namespace fs = std::filesystem;

const platform::DosStamp kFeb1 = platform::PackDosStamp(1993, 2, 1, 12, 0, 0);

TEST(KilobyteFigure, RecordsOf128BytesRoundedUpToKilobytes) {
  struct Case {
    uint64_t bytes;
    const char* figure;
  };
  const std::vector<Case> cases = {
      {0, "1"},
      {100, "1"},
      {1024, "1"},  // 8 records
      {1151, "1"},
      {1152, "2"},
      {8192, "8"},  // 9 records, 64
      {8193, "8"},
      {1'048'576, "1024"},
      {10'239'103, "9999"},       // 79992 records
      {10'239'104, "1000"},       // 10000 cut to four
      {123'456'789'012, "1205"},  // 120563270
  };
  for (const Case& k : cases)
    EXPECT_EQ(KilobyteFigure(k.bytes), k.figure) << k.bytes << " bytes";
}

TEST(ListingLine, SeventyEightColumnsByTheirFields) {
  const std::string line =
      ListingLine("README.TXT", 1152, platform::PackDosStamp(1993, 3, 5, 9, 7, 0), "First file");
  EXPECT_EQ(line, "README.TXT       2K Bytes   03-05-93  First file                              ");
  EXPECT_EQ(line.size(), 78u);
  EXPECT_EQ(ColumnOf(line, kNameColumn), "README.TXT  ");
  EXPECT_EQ(ColumnOf(line, kSizeColumn), "   2K Bytes");
  EXPECT_EQ(ColumnOf(line, kDateColumn), "03-05-93");
  EXPECT_EQ(ColumnOf(line, kDescriptionColumn), "First file" + std::string(30, ' '));
  // Long fields are cut to their columns; a big figure fills its four.
  const std::string full = ListingLine("ABCDEFGH.ZIP", 99'999'999, kFeb1, std::string(45, 'D'));
  EXPECT_EQ(full, "ABCDEFGH.ZIP  9765K Bytes   02-01-93  " + std::string(40, 'D'));
  EXPECT_EQ(ColumnOf("SHORT", kSizeColumn), "");
}

struct AddCall : FileCall {
  AddCall() {
    File("UPLOADS/NEW.ZIP", std::string(1152, 'z'), kFeb1);
    Listing("UTILS/DIR2.BBS", {"OLD.ZIP          1K Bytes   01-01-93  Older file"});
  }
};

const std::string kRuler = kBlank + kBlank +
                           Line("               1   5   10   15   20   25   30   35   40") +
                           Line("40 space limit |...|....|....|....|....|....|....|....|");

// A file the sysop installs in section 2: it moves out of the uploads
// directory, the upload is logged, the description asked (again while empty)
// and the line appended to DIR2.BBS.
TEST(AddFileEntry, MovesTheUploadListsItAndLogsIt) {
  AddCall c;
  c.RunWithList(9, [](Board& b) {
    b.files.CurrentProtocolName = "LOCAL";
    AddFileEntry(b, "NEW.ZIP", 2);
  });
  c.Play({{"Description -> ", "\r"}, {"Description -> ", "A new tool\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Line("From: UPLOADS/NEW.ZIP To: UTILS/NEW.ZIP") + kRuler +
                                 Answered("Description -> ", "") + kRuler +
                                 Answered("Description -> ", "A new tool"));
  EXPECT_FALSE(c.h.dir().Exists("UPLOADS/NEW.ZIP"));
  EXPECT_EQ(c.h.dir().Read("UTILS/NEW.ZIP"), std::string(1152, 'z'));
  EXPECT_EQ(c.h.dir().Read("UTILS/DIR2.BBS"),
            "OLD.ZIP          1K Bytes   01-01-93  Older file\r\n"
            "NEW.ZIP          2K Bytes   02-01-93  A new tool                              \r\n");
  EXPECT_EQ(c.Log(), "_3-5-93  :  THE SYSOP UPLOADED NEW.ZIP - LOCAL\r\n");
  FileEntry e;
  e.Name = "NEW.ZIP";
  e.Section = 2;
  const FileEntryBytes bytes = EncodeFileEntry(e);
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"),
            std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// DIR3.BBS added to section 3 is the listing's own header line, written
// without asking, never moved; DIRECT.ZIP is not moved either (the test is on
// the first three letters). A new listing is the owner's alone.
TEST(AddFileEntry, TheListingsOwnEntryIsItsHeaderLine) {
  FileCall c;
  c.File("UPLOADS/DIRECT.ZIP", "dz");
  fs::create_directories(c.h.dir().File("GENERAL"));
  c.RunWithList(9, [](Board& b) {
    AddFileEntry(b, "DIR1.BBS", 1);
    AddFileEntry(b, "DIRECT.ZIP", 1);
  });
  c.Play({{"Description -> ", "Stays put\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string listing = c.h.dir().Read("GENERAL/DIR1.BBS");
  const std::string header = "DIR1.BBS         1K Bytes   03-05-93  " +
                             std::string("LISTING OF FILES IN THIS FILES SECTION  ");
  ASSERT_GE(listing.size(), header.size() + 2);
  EXPECT_EQ(listing.substr(0, header.size() + 2), header + "\r\n");
  // DIRECT.ZIP stayed in the uploads directory, so section 1 cannot find it.
  EXPECT_EQ(listing.substr(header.size() + 2),
            "DIRECT.ZIP       1K Bytes   03-05-93  Stays put                               \r\n");
  EXPECT_TRUE(c.h.dir().Exists("UPLOADS/DIRECT.ZIP"));
  EXPECT_EQ(c.h.AllOutput().find("From: "), std::string::npos);
  EXPECT_NE(c.h.AllOutput().find(Line("CAN'T FIND DIRECT.ZIP  ")), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(c.h.dir().File("GENERAL/DIR1.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(c.Log(),
            "_3-5-93  :  THE SYSOP UPLOADED DIR1.BBS - \r\n"
            "_3-5-93  :  THE SYSOP UPLOADED DIRECT.ZIP - \r\n");
}

// A file missing from its directory: "CAN'T FIND " and the name padded to 12,
// five seconds, then the line with the least figure and today's date.
TEST(AddFileEntry, AFileThatCannotBeFoundIsListedWithTodaysDate) {
  FileCall c;
  fs::create_directories(c.h.dir().File("UPLOADS"));
  c.RunWithList(9, [](Board& b) { AddFileEntry(b, "LOST.TXT", 3); });
  c.Play({{"Description -> ", "Gone\r"}});
  ASSERT_TRUE(c.h.Expect(Line("CAN'T FIND LOST.TXT    ")));
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_GE(c.h.clock().MonotonicMs(), 5000u);
  EXPECT_EQ(c.h.dir().Read("UPLOADS/DIR3.BBS"),
            "LOST.TXT         1K Bytes   03-05-93  Gone                                    \r\n");
}

TEST(AddFileEntry, AFullListTakesNoMoreEntries) {
  FileCall c;
  for (int i = 1; i <= 200; ++i)
    c.Entry("F" + std::to_string(i), 1);
  c.File("UPLOADS/MORE.ZIP", "m");
  c.RunWithList(9, [](Board& b) { AddFileEntry(b, "MORE.ZIP", 1); });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), "");
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
  EXPECT_TRUE(c.h.dir().Exists("UPLOADS/MORE.ZIP"));
}

struct MoveBoard : BareBoard {
  MoveBoard() {
    board.config.SECDESC[1] = "A/";
    board.config.SECDESC[2] = "B/";
    dir.Write("A/F.ZIP", "first");
    fs::create_directories(dir.File("B"));
  }
};

TEST(MoveSectionFile, RenamesWithinOneFileSystem) {
  MoveBoard b;
  struct stat before {};
  ASSERT_EQ(stat(b.dir.File("A/F.ZIP").c_str(), &before), 0);
  MoveSectionFile(b.board, "F.ZIP", 1, 2);
  EXPECT_FALSE(b.dir.Exists("A/F.ZIP"));
  struct stat after {};
  ASSERT_EQ(stat(b.dir.File("B/F.ZIP").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, renamed
  EXPECT_EQ(b.Row(1), "From: A/F.ZIP To: B/F.ZIP");
}

// A file already in the target directory is never replaced.
TEST(MoveSectionFile, NeverReplacesAFileAtTheTarget) {
  MoveBoard b;
  b.dir.Write("B/F.ZIP", "second");
  MoveSectionFile(b.board, "F.ZIP", 1, 2);
  EXPECT_EQ(b.dir.Read("A/F.ZIP"), "first");
  EXPECT_EQ(b.dir.Read("B/F.ZIP"), "second");
  EXPECT_EQ(b.Row(2), "F.ZIP Already Exists In B/ - Not Moved");
  MoveSectionFile(b.board, "NONE.ZIP", 1, 2);
  EXPECT_EQ(b.Row(4), "NONE.ZIP Could Not Be Moved");
}

// Across file systems (the rename says EXDEV) the file is copied, flushed,
// and only then erased. Needs a second file system: /dev/shm.
TEST(MoveSectionFile, CopiesAndErasesAcrossFileSystems) {
  MoveBoard b;
  const std::string other = "/dev/shm/orbinex-move-" + std::to_string(getpid()) + "/";
  fs::create_directories(other);
  struct stat here {
  }, there{};
  stat(b.dir.path().c_str(), &here);
  stat(other.c_str(), &there);
  if (here.st_dev == there.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the test directory's file system";
  }
  std::string big(100'000, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  b.dir.Write("A/BIG.ZIP", big);
  b.board.config.SECDESC[2] = other;
  MoveSectionFile(b.board, "BIG.ZIP", 1, 2);
  EXPECT_FALSE(b.dir.Exists("A/BIG.ZIP"));
  std::ifstream in(other + "BIG.ZIP", std::ios::binary);
  const std::string moved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(moved, big);
  EXPECT_EQ(platform::MoveFile(other + "BIG.ZIP", b.dir.File("A/BIG.ZIP")),
            platform::MoveOutcome::kCopied);
  EXPECT_EQ(b.dir.Read("A/BIG.ZIP"), big);
  // A target already there is kept, and so is the source.
  b.dir.Write("A/F.ZIP", "first");
  std::ofstream(other + "F.ZIP") << "second";
  EXPECT_EQ(platform::MoveFile(b.dir.File("A/F.ZIP"), other + "F.ZIP"),
            platform::MoveOutcome::kTargetExists);
  EXPECT_EQ(b.dir.Read("A/F.ZIP"), "first");
  fs::remove_all(other);
}

struct RewriteBoard : BareBoard {
  RewriteBoard() {
    board.config.SECDESC[3] = "S3/";
    dir.Write("S3/DIR3.BBS", "ONE\r\nTWO\r\nTHREE\r\n");
  }
};

// Lines copied through TEMP.BBS replace the listing at the commit, in one
// rename: no TEMP.BBS is left, and until then the old listing stands whole.
TEST(ListingRewrite, ReplacesTheListingInOneStepAtTheCommit) {
  RewriteBoard b;
  ListingRewrite rewrite;
  ASSERT_EQ(rewrite.Begin(b.board, 3), ListingRewrite::Start::kBegun);
  while (const std::optional<std::string> line = rewrite.Next()) {
    if (*line != "TWO") rewrite.Write(*line);
  }
  EXPECT_EQ(b.dir.Read("S3/DIR3.BBS"), "ONE\r\nTWO\r\nTHREE\r\n");
  EXPECT_TRUE(rewrite.Commit());
  EXPECT_EQ(b.dir.Read("S3/DIR3.BBS"), "ONE\r\nTHREE\r\n");
  EXPECT_FALSE(b.dir.Exists("S3/TEMP.BBS"));
}

TEST(ListingRewrite, AMissingListingChangesNothing) {
  RewriteBoard b;
  ListingRewrite rewrite;
  EXPECT_EQ(rewrite.Begin(b.board, 2), ListingRewrite::Start::kNoListing);
  EXPECT_FALSE(b.dir.Exists("TEMP.BBS"));
}

// Readers take at most 79 characters of a line, and bare LF line ends too.
TEST(ListingReader, TakesSeventyNineCharactersOfALine) {
  RewriteBoard b;
  b.dir.Write("S3/DIR3.BBS", std::string(100, 'x') + "\r\nshort\nlast");
  ListingReader reader;
  ASSERT_TRUE(reader.Open(b.board, 3));
  EXPECT_EQ(reader.Next(), std::string(79, 'x'));
  EXPECT_EQ(reader.Next(), "short");
  EXPECT_EQ(reader.Next(), "last");
  EXPECT_EQ(reader.Next(), std::nullopt);
}

}  // namespace
