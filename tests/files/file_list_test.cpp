// The file index: the 18-byte FILES.BBS record, the FileList's load and
// save (through a flushed temporary file, with XON/XOFF switched off while
// the list is held), the lookups and the access count.
#include "files/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/file_record.h"
#include "tests/core/bare_board.h"

namespace {

const std::string kImage = std::string(
    "\x0A"                // name length
    "README.TXT\0\0\0\0"  // name, 14
    "\x03"                // section
    "\x2C\x01",           // access count 300
    18);

FileEntry Sample() {
  FileEntry e;
  e.Name = "README.TXT";
  e.Section = 3;
  e.AccessCount = 300;
  return e;
}

std::string Bytes(const FileEntryBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::span<const uint8_t, 18> Span(const std::string& image) {
  return std::span<const uint8_t, 18>(reinterpret_cast<const uint8_t*>(image.data()), 18);
}

TEST(FileEntryCodec, EncodesEveryFieldAtItsOffset) {
  static_assert(sizeof(FileEntryBytes) == 18);
  EXPECT_EQ(Bytes(EncodeFileEntry(Sample())), kImage);
}

TEST(FileEntryCodec, DecodesTheImageBetweenCanaries) {
  std::vector<uint8_t> buffer(18 + 8, 0xA5);
  for (size_t i = 0; i < 18; ++i)
    buffer[4 + i] = static_cast<uint8_t>(kImage[i]);
  const FileEntry e = DecodeFileEntry(std::span<const uint8_t, 18>(buffer.data() + 4, 18));
  EXPECT_EQ(e.Name, "README.TXT");
  EXPECT_EQ(e.Section, 3);
  EXPECT_EQ(e.AccessCount, 300);
  EXPECT_EQ(buffer[3], 0xA5);
  EXPECT_EQ(buffer[22], 0xA5);
}

TEST(FileEntryCodec, ANegativeCountAndAFullNameUseEveryByte) {
  FileEntry e;
  e.Name = "ABCDEFGH.ZIPXYZ";  // cut to the 14 the field holds
  e.Section = 255;
  e.AccessCount = -2;
  EXPECT_EQ(Bytes(EncodeFileEntry(e)), std::string("\x0E"
                                                   "ABCDEFGH.ZIPXY"
                                                   "\xFF\xFE\xFF",
                                                   18));
}

// A record read and written again is the same bytes, even where they carry no
// meaning or are damaged: older name bytes past the length, a length above 14.
TEST(FileEntryCodec, AnEntryWrittenBackKeepsItsStoredBytes) {
  const std::string old_text = std::string(
      "\x03"
      "ABCDEFGH.ZIP\xEE\xEE"
      "\x01\x05\x00",
      18);
  EXPECT_EQ(Bytes(EncodeFileEntry(DecodeFileEntry(Span(old_text)))), old_text);
  const std::string damaged = std::string(
      "\x2A"
      "LONGNAME.TXT\x01\x02"
      "\x01\x00\x00",
      18);
  const FileEntry read = DecodeFileEntry(Span(damaged));
  EXPECT_EQ(read.Name, "LONGNAME.TXT\x01\x02");
  EXPECT_EQ(Bytes(EncodeFileEntry(read)), damaged);
  // A renamed entry gets its new length; the bytes after it stay.
  FileEntry renamed = DecodeFileEntry(Span(old_text));
  renamed.Name = "AB.C";
  EXPECT_EQ(Bytes(EncodeFileEntry(renamed)), std::string("\x04"
                                                         "AB.CEFGH.ZIP\xEE\xEE"
                                                         "\x01\x05\x00",
                                                         18));
}

struct ListBoard : BareBoard {
  ListBoard() { board.config.MAINDRV = ""; }
  std::string Index() const { return dir.Read("FILES.BBS"); }
};

std::string Record(const std::string& name, uint8_t section, int16_t count) {
  FileEntry e;
  e.Name = name;
  e.Section = section;
  e.AccessCount = count;
  return Bytes(EncodeFileEntry(e));
}

TEST(FileList, AMissingIndexIsAnEmptyListAndSavesAsAnEmptyFile) {
  ListBoard b;
  LoadFileList(b.board);
  EXPECT_EQ(FileCount(b.board), 0);
  EXPECT_EQ(FindFileEntry(b.board, "README.TXT"), 0);
  EXPECT_EQ(FindFileEntry(b.board, ""), 0);
  ReleaseFileList(b.board);
  EXPECT_TRUE(b.dir.Exists("FILES.BBS"));
  EXPECT_EQ(b.Index(), "");
}

TEST(FileList, LoadFindAndSaveKeepTheOrderAndTheCounts) {
  ListBoard b;
  b.dir.Write("FILES.BBS", Record("A.ZIP", 1, 0) + Record("B.TXT", 2, 7) + Record("A.ZIP", 3, 1));
  LoadFileList(b.board);
  ASSERT_EQ(FileCount(b.board), 3);
  EXPECT_EQ(FindFileEntry(b.board, "A.ZIP"), 1);  // the first of two
  EXPECT_EQ(FindFileEntry(b.board, "B.TXT"), 2);
  EXPECT_EQ(FindFileEntry(b.board, "b.txt"), 0);  // case counts
  EXPECT_EQ(FindFileEntry(b.board, "B.TX"), 0);   // the whole name
  EXPECT_EQ(FindFileEntry(b.board, "B.TXT "), 0);
  CountAccess(FileAt(b.board, 2));
  ASSERT_TRUE(AppendFileEntry(b.board, "NEW.ARC", 4));
  ReleaseFileList(b.board);
  EXPECT_EQ(b.Index(), Record("A.ZIP", 1, 0) + Record("B.TXT", 2, 8) + Record("A.ZIP", 3, 1) +
                           Record("NEW.ARC", 4, 0));
  EXPECT_FALSE(b.board.files.FileListHeld);
}

TEST(FileList, XonXoffIsOffWhileTheListIsHeld) {
  ListBoard b;
  ASSERT_EQ(b.board.serial.XonXoffSwitch, 1);
  LoadFileList(b.board);
  EXPECT_EQ(b.board.serial.XonXoffSwitch, 0);
  EXPECT_TRUE(b.board.files.FileListHeld);
  ReleaseFileList(b.board);
  EXPECT_EQ(b.board.serial.XonXoffSwitch, 1);
  EXPECT_FALSE(b.board.files.FileListHeld);
}

// The list holds 200 entries. Records past the 200th, and a broken tail, are
// written back as they were: saving never loses what the file held.
TEST(FileList, RecordsBeyondTheListAndABrokenTailAreKept) {
  ListBoard b;
  std::string index;
  for (int i = 1; i <= 203; ++i)
    index += Record("F" + std::to_string(i) + ".ZIP", 1, static_cast<int16_t>(i));
  index += "\x05PART";
  b.dir.Write("FILES.BBS", index);
  LoadFileList(b.board);
  EXPECT_EQ(FileCount(b.board), 200);
  EXPECT_EQ(FindFileEntry(b.board, "F201.ZIP"), 0);
  EXPECT_FALSE(AppendFileEntry(b.board, "MORE.ZIP", 1));
  EXPECT_EQ(FileCount(b.board), 200);
  ReleaseFileList(b.board);
  EXPECT_EQ(b.Index(), index);

  ListBoard broken;
  broken.dir.Write("FILES.BBS", Record("A.ZIP", 1, 0) + "\x03XY");
  LoadFileList(broken.board);
  EXPECT_EQ(FileCount(broken.board), 1);
  ASSERT_TRUE(AppendFileEntry(broken.board, "B.ZIP", 2));
  ReleaseFileList(broken.board);
  EXPECT_EQ(broken.Index(), Record("A.ZIP", 1, 0) + Record("B.ZIP", 2, 0) + "\x03XY");
}

// FILES.BBS is written whole to FILES.BBS.NEW, flushed and renamed over the
// old file: no temporary file is left, and the new file is the owner's alone.
TEST(FileList, SavingReplacesTheIndexInOneStepAndOwnerOnly) {
  ListBoard b;
  b.dir.Write("FILES.BBS", Record("OLD.ZIP", 1, 0));
  LoadFileList(b.board);
  FileAt(b.board, 1).Name = "NEW.ZIP";
  ReleaseFileList(b.board);
  EXPECT_EQ(b.Index(), Record("NEW.ZIP", 1, 0));
  EXPECT_FALSE(b.dir.Exists("FILES.BBS.NEW"));
  struct stat st {};
  ASSERT_EQ(stat(b.dir.File("FILES.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(FileList, TheAccessCountStopsAtItsLargestValue) {
  FileEntry e;
  e.AccessCount = 32766;
  CountAccess(e);
  EXPECT_EQ(e.AccessCount, 32767);
  CountAccess(e);
  EXPECT_EQ(e.AccessCount, 32767);
}

}  // namespace
