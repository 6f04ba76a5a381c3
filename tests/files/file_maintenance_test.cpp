// The sysop's file maintenance played as calls: the entry editor's menu, a
// rename (with its refusals and a table of hostile names), a new
// description, a removal with the erase from disk, a move to another section
// (a listing created with its header line, one section, two sections in one
// directory, two file systems), the install of a file from the uploads
// directory, the FileList's 200 places, the sysop's exit key, and the order
// of the steps when a file operation fails between them.
#include "files/file_maintenance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/file_menu.h"
#include "files/listing.h"
#include "platform/dos/file_faults.h"
#include "platform/pc/keyboard.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/files/file_call_fixture.h"

namespace {

using namespace shown;
namespace fs = std::filesystem;

const std::string kSelect = " Select Option or Press (ENTER) To Exit: ";
const std::string kRuler = kBlank + kBlank +
                           Line("               1   5   10   15   20   25   30   35   40") +
                           Line("40 space limit |...|....|....|....|....|....|....|....|");
const std::string kSections = kClear + Line(" 1 : General Files") + Line(" 2 : Utilities") +
                              Line(" 3 : Uploads") + Line(" 4 : Private Files") + kBlank;
const std::string kOk = "New Description OK? (Y/N) ";
const std::string kEraseToo = "Delete the file from the disk (Y/N)? ";

const std::string kReadme1 = "README.TXT       2K Bytes   02-01-93  Read me first";
const std::string kOther = "OTHER.TXT        1K Bytes   02-01-93  Something else";
const std::string kReadme2 = "README.TXT       2K Bytes   02-01-93  Second line";
const std::string kTool = "TOOL.ZIP         1K Bytes   02-01-93  A tool";
const std::string kHeader2 =
    "DIR2.BBS         1K Bytes   03-05-93  LISTING OF FILES IN THIS FILES SECTION  ";

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += l + "\r\n";
  return text;
}

// The first file operation of the kind fails, as a failing disk makes it fail.
void FailFirst(platform::FileOperation operation) {
  platform::FileFault fault = platform::FileFault::Nth(1, EIO);
  fault.only = operation;
  platform::ArmFileFault(fault);
}

// The editor's menu for an entry, as a plain caller sees it.
std::string Menu(const std::string& name, int section, const std::string& accesses = "4") {
  return kClear + kBlank + Line("1 - Name    : " + name) +
         Line("2 - Section : " + std::to_string(section)) + Line("3 - Edit description") +
         Line("4 - Delete from FILES.BBS and/or disk") + kBlank + Line("Accesses = " + accesses) +
         kBlank;
}

struct Stored {
  std::string name;
  int section;
  int count;
  bool operator==(const Stored&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << s.name << "/" << s.section << "/" << s.count;
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every file below a directory, by its path relative to it.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).string());
  }
  return files;
}

// Every file below the directory with what it holds.
std::map<std::string, std::string> Contents(const TempDir& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : FilesBelow(dir.path()))
    contents[name] = dir.Read(name);
  return contents;
}

// README.TXT (4 accesses) in section 1, listed twice in DIR1.BBS between
// another file; TOOL.ZIP in section 2.
struct MaintenanceCall : FileCall {
  MaintenanceCall() {
    Entry("README.TXT", 1, 4);
    Entry("TOOL.ZIP", 2);
    File("GENERAL/README.TXT", std::string(1152, 'r'));
    File("UTILS/TOOL.ZIP", "tool");
    Listing("GENERAL/DIR1.BBS", {kReadme1, kOther, kReadme2});
    Listing("UTILS/DIR2.BBS", {kTool});
  }
  // The entry editor for the sysop, from the installs' protocol name on.
  void Edit() {
    RunWithList(9, [](Board& b) {
      b.files.CurrentProtocolName = "LOCAL";
      EditFileEntry(b);
    });
  }
  // The editor on README.TXT: the answers after its name, then Enter at the
  // menu.
  void EditReadme(const std::vector<std::pair<std::string, std::string>>& answers) {
    Edit();
    Play({{"File Name: ", "readme.txt\r"}});
    Play(answers);
    Play({{kSelect, "\r"}});
  }
  void MoveReadmeTo(const std::string& section) {
    EditReadme({{kSelect, "2\r"}, {"Which Section? ", section + "\r"}});
  }
  void Install() {
    RunWithList(9, [](Board& b) {
      b.files.CurrentProtocolName = "LOCAL";
      InstallUpload(b);
    });
  }
  std::vector<Stored> Index() {
    const std::string bytes = h.dir().Read("FILES.BBS");
    std::vector<Stored> entries;
    for (size_t at = 0; at + kFileEntrySize <= bytes.size(); at += kFileEntrySize) {
      const FileEntry e = DecodeFileEntry(std::span<const uint8_t, kFileEntrySize>(
          reinterpret_cast<const uint8_t*>(bytes.data() + at), kFileEntrySize));
      entries.push_back({e.Name, e.Section, e.AccessCount});
    }
    return entries;
  }
};

TEST(EditFileEntry, AnUnlistedNameIsNotAvailable) {
  MaintenanceCall c;
  c.Edit();
  c.Play({{"File Name: ", "none.zip\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), Answered("File Name: ", "none.zip") + Line("NONE.ZIP Not Available"));
  EXPECT_GE(c.h.clock().MonotonicMs(), 2000u);
}

// The menu shows the entry; "?" and an answer out of range show it again,
// Enter leaves. The access count shows at most four digits.
TEST(EditFileEntry, TheMenuAndLeavingIt) {
  MaintenanceCall c;
  c.index.clear();
  c.Entry("README.TXT", 1, 12345);
  c.Edit();
  c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "?\r"}, {kSelect, "5\r"}, {kSelect, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  const std::string menu = Menu("README.TXT", 1, "1234");
  EXPECT_EQ(c.h.AllOutput(), Answered("File Name: ", "readme.txt") + menu + Answered(kSelect, "?") +
                                 menu + Answered(kSelect, "5") +
                                 Line(" Number Too Large:    4 Maximum.") + Answered(kSelect, ""));
}

// The disk file, the FileList entry and every line of the listing take the
// new name; the access count stays.
TEST(RenameFile, TheFileItsEntryAndEveryListingLineTakeTheName) {
  MaintenanceCall c;
  c.EditReadme({{kSelect, "1\r"}, {"New File Name: ", "notes.txt\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Answered(kSelect, "1") + Answered("New File Name: ", "notes.txt") +
                                 Menu("NOTES.TXT", 1)),
            std::string::npos)
      << Visible(c.h.AllOutput());
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/README.TXT"));
  EXPECT_EQ(c.h.dir().Read("GENERAL/NOTES.TXT"), std::string(1152, 'r'));
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"),
            Text({"NOTES.TXT        2K Bytes   02-01-93  Read me first", kOther,
                  "NOTES.TXT        2K Bytes   02-01-93  Second line"}));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/TEMP.BBS"));
  EXPECT_EQ(ModeOf(c.h.dir().File("GENERAL/DIR1.BBS")), 0600u);
  EXPECT_EQ(c.Index(), (std::vector<Stored>{{"NOTES.TXT", 1, 4}, {"TOOL.ZIP", 2, 0}}));
}

// An empty answer or a name already taken keeps the old name and rewrites
// the listing with it; a disk rename that fails is reported and leaves the
// listing untouched.
TEST(RenameFile, TheOldNameStaysWhenTheNewOneCannotBeHad) {
  struct Case {
    const char* what;
    std::string typed;
    std::string shown;
    bool listing_rewritten;
    bool fault = false;
    bool file_missing = false;
  };
  const std::vector<Case> cases = {
      {"empty", "\r", "", true},
      {"on disk", "taken.txt\r", Line("TAKEN.TXT Already Exists"), true},
      {"listed elsewhere", "tool.zip\r", Line("TOOL.ZIP Already Exists"), true},
      {"same name", "readme.txt\r", Line("README.TXT Already Exists"), true},
      {"the rewrite's name", "temp.bbs\r", Line("TEMP.BBS Already Exists"), true},
      {"a listing's name", "dir3.bbs\r", Line("DIR3.BBS Already Exists"), true},
      {"the index's name", "files.bbs\r", Line("FILES.BBS Already Exists"), true},
      {"file missing", "notes.txt\r", Line("README.TXT Could Not Be Renamed"), false, false, true},
      {"rename fails", "notes.txt\r", Line("README.TXT Could Not Be Renamed"), false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MaintenanceCall c;
    c.File("GENERAL/TAKEN.TXT", "taken");
    if (k.file_missing) fs::remove(c.h.dir().File("GENERAL/README.TXT"));
    const ino_t before = Inode(c.h.dir().File("GENERAL/DIR1.BBS"));
    const bool fault = k.fault;
    c.RunWithList(9, [fault](Board& b) {
      if (fault) FailFirst(platform::FileOperation::kRename);
      EditFileEntry(b);
      platform::DisarmFileFault();
    });
    c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "1\r"}, {"New File Name: ", k.typed}});
    ASSERT_TRUE(c.h.Expect(kSelect));
    c.Type("\r");
    ASSERT_EQ(c.h.WaitForExit(), 0);
    const std::string answer = k.typed.substr(0, k.typed.size() - 1);
    EXPECT_NE(
        c.h.AllOutput().find(Answered("New File Name: ", answer) + k.shown + Menu("README.TXT", 1)),
        std::string::npos)
        << Visible(c.h.AllOutput());
    EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
    EXPECT_EQ(Inode(c.h.dir().File("GENERAL/DIR1.BBS")) != before, k.listing_rewritten);
    EXPECT_EQ(c.h.dir().Exists("GENERAL/README.TXT"), !k.file_missing);
    EXPECT_FALSE(c.h.dir().Exists("GENERAL/NOTES.TXT"));
    EXPECT_EQ(c.h.dir().Read("GENERAL/TAKEN.TXT"), "taken");
    EXPECT_EQ(c.Index(), (std::vector<Stored>{{"README.TXT", 1, 4}, {"TOOL.ZIP", 2, 0}}));
  }
}

// The refusal of a name already taken stays to be read before the edit menu
// clears the screen.
TEST(RenameFile, ANameAlreadyTakenIsRefusedWithAPause) {
  for (const char* typed : {"taken.txt\r", "tool.zip\r"}) {
    SCOPED_TRACE(typed);
    MaintenanceCall c;
    c.File("GENERAL/TAKEN.TXT", "taken");
    c.RunWithList(9, [](Board& b) { EditFileEntry(b); });
    c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "1\r"}, {"New File Name: ", typed}});
    ASSERT_TRUE(c.h.Expect(" Already Exists\r\n"));
    const uint64_t refused = c.h.clock().MonotonicMs();
    ASSERT_TRUE(c.h.Expect(kSelect));
    EXPECT_GE(c.h.clock().MonotonicMs() - refused, 1000u);
    c.Type("\r");
    ASSERT_EQ(c.h.WaitForExit(), 0);
  }
}

// A new name is a name, never a path: what the name prompt refuses is asked
// again (given up here with Enter); what it takes stays in the section's
// directory. Control characters never reach the name; a longer answer is cut
// to 12 characters before the rules look at it.
TEST(RenameFile, HostileNamesNeverLeaveTheSectionsDirectory) {
  struct Case {
    std::string typed;
    std::string renamed;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"../evil.txt", ""},
      {"..", ""},
      {".", ""},
      {".profile", ""},
      {"a/b.txt", ""},
      {"/etc/passwd", ""},
      {"a\\b.txt", ""},
      {"c:evil.txt", ""},
      {"a b.txt", ""},
      {"a*.txt", ""},
      {"\x1b[2J.txt", ""},
      {"abcdefghijklmnop", ""},
      {"evil\x01\x02.txt", "EVIL.TXT"},
      {"abcdefgh.zip/../../x", "ABCDEFGH.ZIP"},
      {"-rf.txt", "-RF.TXT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(Visible(k.typed));
    MaintenanceCall c;
    const std::set<std::string> before = FilesBelow(c.h.dir().path());
    c.Edit();
    c.Play(
        {{"File Name: ", "readme.txt\r"}, {kSelect, "1\r"}, {"New File Name: ", k.typed + "\r"}});
    if (k.renamed.empty()) {
      ASSERT_TRUE(c.h.Expect("\r\nFile Name: "));
      c.Type("\r");
    }
    ASSERT_TRUE(c.h.Expect(kSelect));
    c.Type("\r");
    ASSERT_EQ(c.h.WaitForExit(), 0);
    std::set<std::string> expected = before;
    expected.insert({"FILES.BBS"});
    const std::string name = k.renamed.empty() ? "README.TXT" : k.renamed;
    if (!k.renamed.empty()) {
      expected.erase("GENERAL/README.TXT");
      expected.insert("GENERAL/" + k.renamed);
    }
    EXPECT_EQ(FilesBelow(c.h.dir().path()), expected);
    EXPECT_EQ(c.h.dir().Read("GENERAL/" + name), std::string(1152, 'r'));
    EXPECT_EQ(c.Index()[0], (Stored{name, 1, 4}));
  }
}

// Every line of the name is asked for in turn: Y (or any key but N) takes
// the new description, N keeps the old one.
TEST(RewriteListing, DescribeAsksForEveryLineOfTheName) {
  MaintenanceCall c;
  c.EditReadme({{kSelect, "3\r"},
                {"Description -> ", "Better words\r"},
                {kOk, "y"},
                {"Description -> ", "Not these\r"},
                {kOk, "n"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Answered(kSelect, "3") + kBlank + Line("Current: Read me first") +
                                 kRuler + Answered("Description -> ", "Better words") + Asked(kOk) +
                                 kBlank + Line("Current: Second line") + kRuler +
                                 Answered("Description -> ", "Not these") + Asked(kOk) +
                                 Menu("README.TXT", 1)),
            std::string::npos)
      << Visible(c.h.AllOutput());
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"),
            Text({"README.TXT       2K Bytes   02-01-93  Better words                            ",
                  kOther, kReadme2}));
}

// A caller who hangs up during the description leaves it as it was.
TEST(RewriteListing, ALostCarrierKeepsTheOldDescription) {
  MaintenanceCall c;
  c.Edit();
  c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "3\r"}, {"Description -> ", "Half"}});
  c.h.DropCarrier();
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/TEMP.BBS"));
}

// A listing without the name: "File Not Found" on the local console alone;
// a missing listing changes nothing and is not created.
TEST(RewriteListing, NoMatchingLineAndNoListing) {
  MaintenanceCall c;
  c.RunWithList(9, [](Board& b) {
    EXPECT_EQ(RewriteListing(b, "TOOL.ZIP", "T.ZIP", 1, RewriteMode::kRename), kListingDone);
    EXPECT_EQ(RewriteListing(b, "TOOL.ZIP", "", 3, RewriteMode::kDescribe), kListingNotFound);
    EXPECT_EQ(RewriteListing(b, "TOOL.ZIP", "", 4, RewriteMode::kRemove), kListingNotFound);
  });
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(), "");
  bool shown = false;
  for (int row = 0; row < 25; ++row)
    shown = shown || c.h.ScreenRow(row).find("File Not Found") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
  EXPECT_FALSE(c.h.dir().Exists("UPLOADS/DIR3.BBS"));
  EXPECT_FALSE(c.h.dir().Exists("UPLOADS/TEMP.BBS"));
  EXPECT_FALSE(c.h.dir().Exists("PRIVATE/TEMP.BBS"));
}

// The entry's rename needs no listing: without one, the disk file and the
// entry are renamed and no listing appears.
TEST(RenameFile, WithoutAListingTheFileAndEntryAreStillRenamed) {
  MaintenanceCall c;
  fs::remove(c.h.dir().File("GENERAL/DIR1.BBS"));
  c.EditReadme({{kSelect, "1\r"}, {"New File Name: ", "notes.txt\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_TRUE(c.h.dir().Exists("GENERAL/NOTES.TXT"));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/DIR1.BBS"));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/TEMP.BBS"));
  EXPECT_EQ(c.Index()[0], (Stored{"NOTES.TXT", 1, 4}));
}

// Removal: every line of the name leaves the listing, the entry leaves the
// FileList, and the file leaves the disk when the sysop says Y.
TEST(DeleteFileEntry, TheLinesTheEntryAndOnYTheFile) {
  struct Case {
    const char* what;
    char answer;
    bool file_there;
    std::string shown;
    uint64_t pause_ms;
    bool erase_fails = false;
  };
  const std::vector<Case> cases = {
      {"erased", 'y', true, Line("File deleted from the disk."), 1500},
      {"kept", 'n', true, "", 0},
      {"missing", 'y', false, Line("README.TXT Not Available"), 1000},
      {"erase fails", 'y', true, Line("README.TXT Could Not Be Erased"), 1000, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MaintenanceCall c;
    if (!k.file_there) fs::remove(c.h.dir().File("GENERAL/README.TXT"));
    const bool erase_fails = k.erase_fails;
    c.RunWithList(9, [erase_fails](Board& b) {
      if (erase_fails) FailFirst(platform::FileOperation::kErase);
      EditFileEntry(b);
      platform::DisarmFileFault();
    });
    c.Play(
        {{"File Name: ", "readme.txt\r"}, {kSelect, "4\r"}, {kEraseToo, std::string(1, k.answer)}});
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_NE(c.h.AllOutput().find(
                  Answered(kSelect, "4") + Line("README.TXT   Removed From GENERAL/DIR1.BBS") +
                  Line("File deleted from the directory)") + kBlank + Asked(kEraseToo) + k.shown),
              std::string::npos)
        << Visible(c.h.AllOutput());
    EXPECT_TRUE(c.h.AllOutput().ends_with(Asked(kEraseToo) + k.shown)) << Visible(c.h.AllOutput());
    // The call's own waits come to well under 800 ms.
    EXPECT_GE(c.h.clock().MonotonicMs(), k.pause_ms);
    EXPECT_LT(c.h.clock().MonotonicMs(), k.pause_ms + 800);
    EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kOther}));
    EXPECT_EQ(c.h.dir().Exists("GENERAL/README.TXT"),
              k.file_there && (k.answer == 'n' || k.erase_fails));
    EXPECT_EQ(c.Index(), (std::vector<Stored>{{"TOOL.ZIP", 2, 0}}));
  }
}

// The only entry deleted: FILES.BBS is written empty.
TEST(DeleteFileEntry, TheOnlyEntryLeavesAnEmptyFilesBbs) {
  MaintenanceCall c;
  c.index.clear();
  c.Entry("README.TXT", 1);
  c.Edit();
  c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "4\r"}, {kEraseToo, "n"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_TRUE(c.h.dir().Exists("FILES.BBS"));
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), "");
}

// A move to another section: the last line of the name goes to the end of
// the target listing, no line of it stays in the source, and the file moves
// into the target's directory.
TEST(MoveListingLine, TheLastLineAndTheFileGoToTheOtherSection) {
  MaintenanceCall c;
  c.MoveReadmeTo("2");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(
                Answered(kSelect, "2") + kSections + Answered("Which Section? ", "2") +
                Line("From: GENERAL/README.TXT To: UTILS/README.TXT") + Menu("README.TXT", 2)),
            std::string::npos)
      << Visible(c.h.AllOutput());
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kOther}));
  EXPECT_EQ(c.h.dir().Read("UTILS/DIR2.BBS"), Text({kTool, kReadme2}));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/README.TXT"));
  EXPECT_EQ(c.h.dir().Read("UTILS/README.TXT"), std::string(1152, 'r'));
  EXPECT_EQ(c.Index(), (std::vector<Stored>{{"README.TXT", 2, 4}, {"TOOL.ZIP", 2, 0}}));
}

// A target section without a listing gets one, with its header line and its
// own FileList entry, before the line arrives.
TEST(MoveListingLine, AMissingTargetListingIsCreatedWithItsHeader) {
  MaintenanceCall c;
  fs::remove(c.h.dir().File("UTILS/DIR2.BBS"));
  c.MoveReadmeTo("2");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("UTILS/DIR2.BBS"), Text({kHeader2, kReadme2}));
  EXPECT_EQ(ModeOf(c.h.dir().File("UTILS/DIR2.BBS")), 0600u);
  EXPECT_EQ(c.Index(),
            (std::vector<Stored>{{"README.TXT", 2, 4}, {"TOOL.ZIP", 2, 0}, {"DIR2.BBS", 2, 0}}));
  EXPECT_EQ(c.Log(), "_3-5-93  :  THE SYSOP UPLOADED DIR2.BBS - LOCAL\r\n");
}

// The section the file is in already: its line goes to the end of the
// listing and the file stays where it is.
TEST(MoveListingLine, TheSameSectionMovesTheLineToTheEnd) {
  MaintenanceCall c;
  c.MoveReadmeTo("1");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput().find("From: "), std::string::npos);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kOther, kReadme2}));
  EXPECT_TRUE(c.h.dir().Exists("GENERAL/README.TXT"));
  EXPECT_EQ(c.Index()[0], (Stored{"README.TXT", 1, 4}));
}

// Two sections with one directory: the line goes from DIR1.BBS to DIR2.BBS
// beside it, and the file is not moved.
TEST(MoveListingLine, TwoSectionsInOneDirectoryMoveOnlyTheLine) {
  MaintenanceCall c;
  c.Configure(
      {"SECDESC ", "SECDESC GENERAL/", "SECDESC GENERAL/", "SECDESC UPLOADS/", "SECDESC PRIVATE/"});
  c.Listing("GENERAL/DIR2.BBS", {kTool});
  c.MoveReadmeTo("2");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput().find("From: "), std::string::npos);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kOther}));
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR2.BBS"), Text({kTool, kReadme2}));
  EXPECT_TRUE(c.h.dir().Exists("GENERAL/README.TXT"));
  EXPECT_EQ(c.Index()[0], (Stored{"README.TXT", 2, 4}));
}

// A target directory on another file system: the file is copied whole, then
// erased from the source. Needs a second file system: /dev/shm.
TEST(MoveListingLine, AcrossFileSystemsTheFileIsCopiedThenErased) {
  // Short enough for the 25 characters of a section's directory.
  const std::string other = "/dev/shm/orbi-" + std::to_string(getpid()) + "/";
  MaintenanceCall c;
  fs::create_directories(other);
  struct stat here {
  }, there{};
  stat(c.h.dir().path().c_str(), &here);
  stat(other.c_str(), &there);
  if (here.st_dev == there.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the test directory's file system";
  }
  c.Configure(
      {"SECDESC ", "SECDESC GENERAL/", "SECDESC " + other, "SECDESC UPLOADS/", "SECDESC PRIVATE/"});
  std::ofstream(other + "DIR2.BBS", std::ios::binary) << Text({kTool});
  c.MoveReadmeTo("2");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_NE(c.h.AllOutput().find(Line("From: GENERAL/README.TXT To: " + other + "README.TXT") +
                                 Menu("README.TXT", 2)),
            std::string::npos)
      << Visible(c.h.AllOutput());
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/README.TXT"));
  std::ifstream moved(other + "README.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), std::string(1152, 'r'));
  std::ifstream listing(other + "DIR2.BBS", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listing), {}), Text({kTool, kReadme2}));
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kOther}));
  fs::remove_all(other);
}

// What the section change refuses changes nothing: a full FileList when the
// target needs its listing's entry, another file of the name in the target
// directory, a disk file that cannot be moved (with or without a target
// listing), a carrier lost at the question.
TEST(MoveListingLine, RefusedMovesChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(MaintenanceCall&)> setup;
    std::string shown;
    bool move_fails = false;
  };
  const std::string not_moved = Line("From: GENERAL/README.TXT To: UTILS/README.TXT") +
                                Line("README.TXT Could Not Be Moved") + Line("Section Not Changed");
  const std::vector<Case> cases = {
      {"list full",
       [](MaintenanceCall& c) {
         fs::remove(c.h.dir().File("UTILS/DIR2.BBS"));
         for (int i = 3; i <= 200; ++i)
           c.Entry("F" + std::to_string(i), 1);
       },
       Line("FILES.BBS Is Full (200 Files) - Section Not Changed")},
      {"target taken", [](MaintenanceCall& c) { c.File("UTILS/README.TXT", "another"); },
       Line("README.TXT Already Exists In UTILS/ - Not Moved")},
      {"move fails", [](MaintenanceCall&) {}, not_moved, true},
      {"move fails, no target listing",
       [](MaintenanceCall& c) { fs::remove(c.h.dir().File("UTILS/DIR2.BBS")); }, not_moved, true},
      {"move fails, no source listing",
       [](MaintenanceCall& c) { fs::remove(c.h.dir().File("GENERAL/DIR1.BBS")); }, not_moved, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MaintenanceCall c;
    k.setup(c);
    const std::map<std::string, std::string> files = Contents(c.h.dir());
    const bool move_fails = k.move_fails;
    c.RunWithList(9, [move_fails](Board& b) {
      if (move_fails) FailFirst(platform::FileOperation::kRename);
      EditFileEntry(b);
      platform::DisarmFileFault();
    });
    c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "2\r"}, {"Which Section? ", "2\r"}});
    ASSERT_TRUE(c.h.Expect(kSelect));
    c.Type("\r");
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_NE(
        c.h.AllOutput().find(Answered("Which Section? ", "2") + k.shown + Menu("README.TXT", 1)),
        std::string::npos)
        << Visible(c.h.AllOutput());
    std::map<std::string, std::string> expected = files;
    expected["FILES.BBS"] = c.index;
    EXPECT_EQ(Contents(c.h.dir()), expected);
  }

  MaintenanceCall c;
  c.Edit();
  c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "2\r"}});
  ASSERT_TRUE(c.h.Expect("Which Section? "));
  c.h.DropCarrier();
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
  EXPECT_TRUE(c.h.dir().Exists("GENERAL/README.TXT"));
}

// A section without its listing: the entry takes the new section and its
// file goes with it, so the two stay together; no listing appears.
TEST(MoveListingLine, WithoutASourceListingTheFileStillGoesWithItsEntry) {
  MaintenanceCall c;
  fs::remove(c.h.dir().File("GENERAL/DIR1.BBS"));
  c.MoveReadmeTo("2");
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Index()[0], (Stored{"README.TXT", 2, 4}));
  EXPECT_TRUE(c.h.dir().Exists("UTILS/README.TXT"));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/DIR1.BBS"));
  EXPECT_EQ(c.h.dir().Read("UTILS/DIR2.BBS"), Text({kTool}));
}

// A file the sysop put into the uploads directory: it moves into the chosen
// section's directory, is described, listed, logged with LOCAL.
TEST(InstallUpload, AFileNotYetListedIsMovedDescribedAndListed) {
  MaintenanceCall c;
  c.File("UPLOADS/NEW.ZIP", std::string(100, 'n'));
  c.Install();
  c.Play({{"File Name: ", "new.zip\r"},
          {"Which Section? ", "1\r"},
          {"Description -> ", "A new tool\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.AllOutput(),
            Answered("File Name: ", "new.zip") + kSections + Answered("Which Section? ", "1") +
                kClear + Line("From: UPLOADS/NEW.ZIP To: GENERAL/NEW.ZIP") + kRuler +
                Answered("Description -> ", "A new tool") + Line("File installed in section #1"));
  EXPECT_GE(c.h.clock().MonotonicMs(), 1500u);
  EXPECT_FALSE(c.h.dir().Exists("UPLOADS/NEW.ZIP"));
  EXPECT_EQ(c.h.dir().Read("GENERAL/NEW.ZIP"), std::string(100, 'n'));
  EXPECT_EQ(
      c.h.dir().Read("GENERAL/DIR1.BBS"),
      Text({kReadme1, kOther, kReadme2,
            "NEW.ZIP          1K Bytes   02-01-93  A new tool                              "}));
  EXPECT_EQ(c.Index(),
            (std::vector<Stored>{{"README.TXT", 1, 4}, {"TOOL.ZIP", 2, 0}, {"NEW.ZIP", 1, 0}}));
  EXPECT_EQ(c.Log(), "_3-5-93  :  THE SYSOP UPLOADED NEW.ZIP - LOCAL\r\n");
}

TEST(InstallUpload, ASectionWithoutAListingGetsOneWithItsHeader) {
  MaintenanceCall c;
  c.File("UPLOADS/NEW.ZIP", "n");
  fs::remove(c.h.dir().File("UTILS/DIR2.BBS"));
  c.Install();
  c.Play({{"File Name: ", "new.zip\r"},
          {"Which Section? ", "\r"},
          {"Which Section? ", "2\r"},
          {"Description -> ", "A new tool\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(
      c.h.dir().Read("UTILS/DIR2.BBS"),
      Text({kHeader2,
            "NEW.ZIP          1K Bytes   02-01-93  A new tool                              "}));
  EXPECT_EQ(c.Index(),
            (std::vector<Stored>{
                {"README.TXT", 1, 4}, {"TOOL.ZIP", 2, 0}, {"DIR2.BBS", 2, 0}, {"NEW.ZIP", 2, 0}}));
  EXPECT_TRUE(c.h.dir().Exists("UTILS/NEW.ZIP"));
}

// What an install refuses changes nothing: a file that is not in the uploads
// directory, one listed already (a caller's upload: the editor's section
// change releases it), a FileList without the places the install needs,
// another file of the name in the target directory.
TEST(InstallUpload, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(MaintenanceCall&)> setup;
    std::vector<std::pair<std::string, std::string>> steps;
    std::string shown;
    bool move_fails = false;
  };
  const auto fill = [](MaintenanceCall& c, int count) {
    for (int i = 3; i <= count; ++i)
      c.Entry("F" + std::to_string(i), 1);
  };
  const std::vector<Case> cases = {
      {"not in uploads",
       [](MaintenanceCall& c) { fs::remove(c.h.dir().File("UPLOADS/NEW.ZIP")); },
       {{"File Name: ", "new.zip\r"}},
       Answered("File Name: ", "new.zip") + Line("File Not In The Uploads Section")},
      {"listed already",
       [](MaintenanceCall& c) { c.Entry("NEW.ZIP", 3); },
       {{"File Name: ", "new.zip\r"}},
       Answered("File Name: ", "new.zip")},
      {"the uploads listing",
       [](MaintenanceCall& c) { c.File("UPLOADS/DIR3.BBS", "NEW.ZIP\r\n"); },
       {{"File Name: ", "dir3.bbs\r"}},
       Answered("File Name: ", "dir3.bbs") + Line("DIR3.BBS Already Exists")},
      {"the rewrite's name",
       [](MaintenanceCall& c) { c.File("UPLOADS/TEMP.BBS", "t"); },
       {{"File Name: ", "temp.bbs\r"}},
       Answered("File Name: ", "temp.bbs") + Line("TEMP.BBS Already Exists")},
      {"list full",
       [fill](MaintenanceCall& c) { fill(c, 200); },
       {{"File Name: ", "new.zip\r"}},
       Answered("File Name: ", "new.zip") +
           Line("FILES.BBS Is Full (200 Files) - Nothing Installed")},
      {"one place, no listing",
       [fill](MaintenanceCall& c) {
         fill(c, 199);
         fs::remove(c.h.dir().File("UTILS/DIR2.BBS"));
       },
       {{"File Name: ", "new.zip\r"}, {"Which Section? ", "2\r"}},
       Answered("Which Section? ", "2") + kClear +
           Line("FILES.BBS Is Full (200 Files) - Nothing Installed")},
      {"target taken",
       [](MaintenanceCall& c) { c.File("GENERAL/NEW.ZIP", "another"); },
       {{"File Name: ", "new.zip\r"}, {"Which Section? ", "1\r"}},
       Answered("Which Section? ", "1") + kClear +
           Line("NEW.ZIP Already Exists In GENERAL/ - Not Installed")},
      {"move fails, no listing",
       [](MaintenanceCall& c) { fs::remove(c.h.dir().File("UTILS/DIR2.BBS")); },
       {{"File Name: ", "new.zip\r"}, {"Which Section? ", "2\r"}},
       Answered("Which Section? ", "2") + kClear + Line("From: UPLOADS/NEW.ZIP To: UTILS/NEW.ZIP") +
           Line("NEW.ZIP Could Not Be Moved") + Line("NEW.ZIP Not Installed"),
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MaintenanceCall c;
    c.File("UPLOADS/NEW.ZIP", "n");
    k.setup(c);
    const std::set<std::string> files = FilesBelow(c.h.dir().path());
    const bool move_fails = k.move_fails;
    c.RunWithList(9, [move_fails](Board& b) {
      b.files.CurrentProtocolName = "LOCAL";
      if (move_fails) FailFirst(platform::FileOperation::kRename);
      InstallUpload(b);
      platform::DisarmFileFault();
    });
    c.Play(k.steps);
    ASSERT_EQ(c.h.WaitForExit(), 0);
    EXPECT_TRUE(c.h.AllOutput().ends_with(k.shown)) << Visible(c.h.AllOutput());
    EXPECT_EQ(c.h.dir().Read("FILES.BBS"), c.index);
    EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
    std::set<std::string> expected = files;
    expected.insert("FILES.BBS");
    EXPECT_EQ(FilesBelow(c.h.dir().path()), expected);
    EXPECT_EQ(c.Log(), "");
  }
}

// The sysop's file menu reaches both: E edits an entry, I installs.
TEST(SysopFileMenu, EEditsAndIInstalls) {
  MaintenanceCall c;
  c.h.dir().Write("SYSOP2.ASC", "SYSOP FILES\r\n");
  c.File("UPLOADS/NEW.ZIP", "n");
  c.RunAs(9, [](Board& b) {
    b.files.SysopFileMenuFlag = true;
    FileMenu(b);
  });
  c.Play({{kSelect, "e"},
          {"File Name: ", "readme.txt\r"},
          {kSelect, "1\r"},
          {"New File Name: ", "notes.txt\r"},
          {kSelect, "\r"},
          {kSelect, "i"},
          {"File Name: ", "new.zip\r"},
          {"Which Section? ", "2\r"},
          {"Description -> ", "Installed\r"},
          {kSelect, "\r"}});
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.Index(),
            (std::vector<Stored>{{"NOTES.TXT", 1, 4}, {"TOOL.ZIP", 2, 0}, {"NEW.ZIP", 2, 0}}));
  EXPECT_EQ(c.Log(), "_3-5-93  :  THE SYSOP UPLOADED NEW.ZIP - LOCAL\r\n");
}

// The sysop's exit key while a description is asked: nothing more is
// written, neither the listing's rewrite nor an install's line.
TEST(FileMaintenance, NothingIsWrittenAfterTheExitKey) {
  MaintenanceCall c;
  c.Edit();
  c.Play({{"File Name: ", "readme.txt\r"}, {kSelect, "3\r"}, {"Description -> ", "New"}});
  c.h.Settle();
  c.h.PressFunctionKey(platform::scan::kF10);
  ASSERT_EQ(c.h.WaitForExit(), 0);
  EXPECT_EQ(c.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
  EXPECT_FALSE(c.h.dir().Exists("GENERAL/TEMP.BBS"));

  MaintenanceCall i;
  i.File("UPLOADS/NEW.ZIP", "n");
  i.Install();
  i.Play({{"File Name: ", "new.zip\r"}, {"Which Section? ", "1\r"}, {"Description -> ", "New"}});
  i.h.Settle();
  i.h.PressFunctionKey(platform::scan::kF10);
  ASSERT_EQ(i.h.WaitForExit(), 0);
  EXPECT_EQ(i.h.dir().Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
}

// A board over a directory that the test made, for a process of its own.
struct DirBoard {
  explicit DirBoard(const std::string& dir)
      : clock({1993, 3, 5, 5, 9, 7, 0, 0}),
        board({clock, screen, keyboard, machine, printer}, dir) {
    clock.SetRunning(true);
    board.call.LocalCall = true;
    board.call.CallerName = "THE SYSOP";
    board.config.TOTFILE = 4;
    board.config.UploadsSection = 3;
    board.config.PrivateSection = 4;
    board.config.SECDESC[1] = "GENERAL/";
    board.config.SECDESC[2] = "UTILS/";
    board.config.SECDESC[3] = "UPLOADS/";
    board.config.SECDESC[4] = "PRIVATE/";
  }
  platform::VirtualClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board;
};

// Runs the operation over the directory in a child process whose file
// operations fail from the nth on, one at a time, for n = 1, 2, ... until
// the operation runs through without reaching the fault; after each run the
// check looks at what the run left. The child's board is built after the
// fork, so it owns every thread it has.
void EveryFault(const std::function<void(TempDir&)>& setup,
                const std::function<void(Board&)>& operation,
                const std::function<void(TempDir&, uint32_t n)>& check) {
  for (uint32_t n = 1;; ++n) {
    TempDir dir;
    setup(dir);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      // A run that waits for a key it never gets ends by the alarm.
      alarm(20);
      DirBoard b(dir.path());
      platform::ArmFileFault(platform::FileFault::Nth(n, EIO));
      operation(b.board);
      _exit(platform::CountedFileOperations() >= n ? 0 : 10);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "n = " << n;
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == 2 || code == 10) << "n = " << n << ", exit " << code;
    check(dir, n);
    ASSERT_LT(n, 500u) << "the operation never runs through";
    if (code == 10) {
      EXPECT_GT(n, 5u);  // the operation's steps were each reached
      return;
    }
  }
}

// The sysop's answers at the local keyboard, each typed once its prompt
// stands at the cursor, as a sysop types after reading the screen: a key
// typed earlier would be taken as a key that cuts the output short.
class PromptedKeys final : public platform::KeySource {
 public:
  PromptedKeys(Board& board, std::vector<std::pair<std::string, std::string>> steps)
      : board_(board), steps_(std::move(steps)) {
    board_.platform.keyboard.SetSource(this);
  }
  ~PromptedKeys() override { board_.platform.keyboard.SetSource(nullptr); }
  PromptedKeys(const PromptedKeys&) = delete;
  PromptedKeys& operator=(const PromptedKeys&) = delete;

  void PollKeys() override {
    platform::Keyboard& keyboard = board_.platform.keyboard;
    if (next_ == steps_.size() || keyboard.Waiting() != 0) return;
    const platform::TextScreen& screen = board_.platform.screen;
    const std::string row = screen.RowText(screen.CursorRow());
    std::string prompt = steps_[next_].first;
    prompt.erase(prompt.find_last_not_of(' ') + 1);
    if (!row.ends_with(prompt) || screen.CursorColumn() <= static_cast<int>(row.size())) return;
    for (const char c : steps_[next_].second)
      keyboard.Push(static_cast<uint8_t>(c), 0);
    ++next_;
  }

 private:
  Board& board_;
  std::vector<std::pair<std::string, std::string>> steps_;
  size_t next_ = 0;
};

// The maintenance on README.TXT of the fixture below, listed in section 1.
void EditReadmeWith(Board& b, std::vector<std::pair<std::string, std::string>> steps) {
  b.call.HotKeys = 1;
  AppendFileEntry(b, "README.TXT", 1);
  PromptedKeys keys(b, std::move(steps));
  EditFileEntry(b);
}

void MoveFixture(TempDir& dir) {
  dir.Write("GENERAL/DIR1.BBS", Text({kReadme1, kOther, kReadme2}));
  dir.Write("GENERAL/README.TXT", std::string(1152, 'r'));
  dir.Write("UTILS/DIR2.BBS", Text({kTool}));
}

// Wherever a move stops, the line is listed in one section at least, each
// listing is as it was or as it will be, and the file is whole in one place;
// a target listing that was missing is missing, or has its header line.
TEST(MoveListingLine, AFaultAtAnyStepNeverLosesTheFile) {
  for (const bool target_listed : {true, false}) {
    SCOPED_TRACE(target_listed ? "target listed" : "no target listing");
    const std::string before = target_listed ? Text({kTool}) : "";
    const std::string after = target_listed ? Text({kTool, kReadme2}) : Text({kHeader2, kReadme2});
    EveryFault(
        [target_listed](TempDir& dir) {
          MoveFixture(dir);
          if (!target_listed) fs::remove(dir.File("UTILS/DIR2.BBS"));
        },
        [](Board& b) { MoveListingLine(b, "README.TXT", 1, 2); },
        [&](TempDir& dir, uint32_t n) {
          SCOPED_TRACE("n = " + std::to_string(n));
          const std::string source = dir.Read("GENERAL/DIR1.BBS");
          const std::string target = dir.Read("UTILS/DIR2.BBS");
          const bool source_before = source == Text({kReadme1, kOther, kReadme2});
          const bool target_after = target == after;
          EXPECT_TRUE(source_before || source == Text({kOther})) << Visible(source);
          EXPECT_TRUE(target == before || target == Text({kHeader2}) || target_after)
              << Visible(target);
          EXPECT_TRUE(source_before || target_after);
          const bool here = dir.Exists("GENERAL/README.TXT");
          const bool there = dir.Exists("UTILS/README.TXT");
          EXPECT_NE(here, there);
          EXPECT_EQ(dir.Read(here ? "GENERAL/README.TXT" : "UTILS/README.TXT"),
                    std::string(1152, 'r'));
        });
  }
}

// A listing rewrite that stops anywhere leaves the old listing or the new.
TEST(RewriteListing, AFaultAtAnyStepLeavesTheOldListingOrTheNew) {
  EveryFault(
      MoveFixture,
      [](Board& b) { RewriteListing(b, "README.TXT", "NOTES.TXT", 1, RewriteMode::kRename); },
      [](TempDir& dir, uint32_t n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = dir.Read("GENERAL/DIR1.BBS");
        EXPECT_TRUE(listing == Text({kReadme1, kOther, kReadme2}) ||
                    listing == Text({"NOTES.TXT        2K Bytes   02-01-93  Read me first", kOther,
                                     "NOTES.TXT        2K Bytes   02-01-93  Second line"}))
            << Visible(listing);
      });
}

// A rename that stops anywhere: the file has one name on disk, whole; the
// listing names it by the old name or by the new one, and by the new one
// only once the disk file has it.
TEST(RenameFile, AFaultAtAnyStepKeepsTheFileWhole) {
  const std::string renamed = Text({"NOTES.TXT        2K Bytes   02-01-93  Read me first", kOther,
                                    "NOTES.TXT        2K Bytes   02-01-93  Second line"});
  EveryFault(
      MoveFixture,
      [](Board& b) {
        EditReadmeWith(b, {{"File Name: ", "readme.txt\r"},
                           {kSelect, "1\r"},
                           {"New File Name: ", "notes.txt\r"},
                           {kSelect, "\r"}});
      },
      [&](TempDir& dir, uint32_t n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const bool old_name = dir.Exists("GENERAL/README.TXT");
        EXPECT_NE(old_name, dir.Exists("GENERAL/NOTES.TXT"));
        EXPECT_EQ(dir.Read(old_name ? "GENERAL/README.TXT" : "GENERAL/NOTES.TXT"),
                  std::string(1152, 'r'));
        const std::string listing = dir.Read("GENERAL/DIR1.BBS");
        EXPECT_TRUE(listing == Text({kReadme1, kOther, kReadme2}) || listing == renamed)
            << Visible(listing);
        EXPECT_TRUE(listing != renamed || !old_name);
      });
}

// A removal that stops anywhere: the listing is as it was or without the
// name's lines, and the file is whole on disk until the lines are gone.
TEST(DeleteFileEntry, AFaultAtAnyStepLeavesTheFileListedOrTheLinesGone) {
  EveryFault(
      MoveFixture,
      [](Board& b) {
        EditReadmeWith(b, {{"File Name: ", "readme.txt\r"}, {kSelect, "4\r"}, {kEraseToo, "y"}});
      },
      [](TempDir& dir, uint32_t n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = dir.Read("GENERAL/DIR1.BBS");
        const bool removed = listing == Text({kOther});
        EXPECT_TRUE(listing == Text({kReadme1, kOther, kReadme2}) || removed) << Visible(listing);
        if (dir.Exists("GENERAL/README.TXT")) {
          EXPECT_EQ(dir.Read("GENERAL/README.TXT"), std::string(1152, 'r'));
        } else {
          EXPECT_TRUE(removed);
        }
      });
}

// An install that stops anywhere: the file is whole in the uploads
// directory or in the section's, and listed there only once it is there; a
// listing that was missing is missing, or begins with its header line.
TEST(InstallUpload, AFaultAtAnyStepNeverLosesTheFile) {
  for (const bool target_listed : {true, false}) {
    SCOPED_TRACE(target_listed ? "target listed" : "no target listing");
    EveryFault(
        [target_listed](TempDir& dir) {
          MoveFixture(dir);
          dir.Write("UPLOADS/NEW.ZIP", std::string(100, 'n'));
          platform::SetFileStamp(dir.File("UPLOADS/NEW.ZIP"),
                                 platform::PackDosStamp(1993, 2, 1, 12, 0, 0));
          if (!target_listed) fs::remove(dir.File("UTILS/DIR2.BBS"));
        },
        [](Board& b) {
          b.call.HotKeys = 1;
          b.files.CurrentProtocolName = "LOCAL";
          PromptedKeys keys(b, {{"File Name: ", "new.zip\r"},
                                {"Which Section? ", "2\r"},
                                {"Description -> ", "A new tool\r"}});
          InstallUpload(b);
        },
        [&](TempDir& dir, uint32_t n) {
          SCOPED_TRACE("n = " + std::to_string(n));
          const bool uploaded = dir.Exists("UPLOADS/NEW.ZIP");
          const bool installed = dir.Exists("UTILS/NEW.ZIP");
          EXPECT_NE(uploaded, installed);
          EXPECT_EQ(dir.Read(uploaded ? "UPLOADS/NEW.ZIP" : "UTILS/NEW.ZIP"),
                    std::string(100, 'n'));
          const std::string before = target_listed ? Text({kTool}) : "";
          std::string target = dir.Exists("UTILS/DIR2.BBS") ? dir.Read("UTILS/DIR2.BBS") : "";
          if (!target_listed && !target.empty()) {
            ASSERT_TRUE(target.starts_with(Text({kHeader2}))) << Visible(target);
            target.erase(0, Text({kHeader2}).size());
          }
          ASSERT_TRUE(target.starts_with(before)) << Visible(target);
          const std::string added = target.substr(before.size());
          if (!added.empty()) {
            // A file that could not be opened after its move is listed as
            // "CAN'T FIND" lists it: with today's date and the least size.
            EXPECT_TRUE(added == Text({"NEW.ZIP          1K Bytes   02-01-93  A new tool      "
                                       "                        "}) ||
                        added == Text({"NEW.ZIP          1K Bytes   03-05-93  A new tool      "
                                       "                        "}))
                << Visible(added);
            EXPECT_TRUE(installed);
          }
          EXPECT_EQ(dir.Read("GENERAL/DIR1.BBS"), Text({kReadme1, kOther, kReadme2}));
        });
  }
}

}  // namespace
