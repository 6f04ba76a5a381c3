// The sysop releases a caller's upload: the built orbinex runs on a copy of
// the starter board in a tmux pane; the sysop logs on with F6, gives the
// file waiting in the uploads section the General Files section through the
// entry editor of the sysop's file menu, and leaves; a caller over telnet
// then finds it listed in that section and downloads it with ZMODEM (the
// starter board's DSZ.COM and the caller's rz, both lrzsz).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/user_records.h"
#include "files/file_record.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kSelect = " Select Option or Press (ENTER) To Exit: ";
const std::string kUploadLine = "NEWGAME.ZIP      1K Bytes   03-04-93  A new game from a caller";
const std::string kGame = "PK\x03\x04 a caller's new game";

// The sysop, password PASS, level 9.
void StoreSysop(const TempDir& dir) {
  UserRecord r = e2e::StoredCaller();
  r.Name = "SYSOP";
  r.AccessLevel = 9;
  r.LastCallText.clear();
  r.Telephone.clear();
  e2e::StoreCaller(dir, r);
}

// What a caller's upload leaves: the file in the uploads directory, its line
// in the uploads section's listing and its entry (section 3) in FILES.BBS.
void StoreUpload(const TempDir& dir) {
  std::ofstream(dir.File("FILES/UPLOADS/NEWGAME.ZIP"), std::ios::binary) << kGame;
  std::ofstream(dir.File("FILES/UPLOADS/DIR3.BBS"), std::ios::binary) << kUploadLine << "\r\n";
  FileEntry e;
  e.Name = "NEWGAME.ZIP";
  e.Section = 3;
  const FileEntryBytes bytes = EncodeFileEntry(e);
  std::ofstream(dir.File("FILES.BBS"), std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(FileRelease, TheSysopReleasesAnUploadAndACallerFindsItAndDownloadsIt) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  if (!fs::exists("/usr/bin/rz")) GTEST_SKIP() << "lrzsz is not installed";
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  StoreSysop(dir);
  StoreUpload(dir);
  const std::string general = dir.Read("FILES/GENERAL/DIR1.BBS");

  TmuxPane pane("cd " + TmuxPane::Quote(dir.path()) + " && " + ORBINEX_PROGRAM +
                " 2> orbinex.err; echo $? > rc; exec sleep 600");
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(PaneShows(pane, "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE"))
      << dir.Read("orbinex.err");

  // F6, the password, the sysop menu's F, the file menu's E.
  pane.SendKeys("F6");
  ASSERT_TRUE(PaneShows(pane, "ENTERING LOCAL ->"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "Password    ? "));
  ASSERT_TRUE(PaneTypeShown(pane, "Password    ? ", "pass", '*'));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "S Y S O P   M E N U"));
  pane.SendKeys("-l f");
  ASSERT_TRUE(PaneShows(pane, "S Y S O P   F I L E S"));
  ASSERT_TRUE(PaneShows(pane, kSelect));
  pane.SendKeys("-l e");
  ASSERT_TRUE(PaneShows(pane, "File Name: "));
  ASSERT_TRUE(PaneTypeShown(pane, "File Name: ", "newgame.zip"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "1 - Name    : NEWGAME.ZIP"));
  ASSERT_TRUE(PaneShows(pane, "2 - Section : 3"));

  // 2 and section 1: the line and the file go to General Files.
  ASSERT_TRUE(PaneTypeShown(pane, kSelect, "2"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "Which Section? "));
  ASSERT_TRUE(PaneTypeShown(pane, "Which Section? ", "1"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "2 - Section : 1"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "S Y S O P   F I L E S"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(PaneShows(pane, "S Y S O P   M E N U"));
  pane.SendKeys("Enter");
  ASSERT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  SYSOP"));
  ASSERT_TRUE(PaneShows(pane, "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE"));

  EXPECT_FALSE(dir.Exists("FILES/UPLOADS/NEWGAME.ZIP"));
  EXPECT_EQ(dir.Read("FILES/GENERAL/NEWGAME.ZIP"), kGame);
  EXPECT_EQ(dir.Read("FILES/UPLOADS/DIR3.BBS"), "");
  EXPECT_EQ(dir.Read("FILES/GENERAL/DIR1.BBS"), general + kUploadLine + "\r\n");
  const std::string index = dir.Read("FILES.BBS");
  ASSERT_GE(index.size(), kFileEntrySize);
  EXPECT_EQ(index.substr(index.size() - kFileEntrySize, 12), "\x0BNEWGAME.ZIP");
  EXPECT_EQ(index[index.size() - kFileEntrySize + 15], 1);

  // A caller lists General Files and finds it there. The caller's telnet
  // asks for the binary option, as a terminal program does for transfers.
  TelnetClient ann(port, {"-8"});
  ASSERT_TRUE(e2e::Register(ann, "ann finder", "Files42")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(" Select Option: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'f', "Select Option: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'f', kSelect)) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "1", "General Files FILES SECTION")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kUploadLine)) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("to exit -> ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kSelect)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', "Select Option: ")) << ann.printed();

  // D, ZMODEM, the name: the board's sz sends it to the caller's rz.
  ASSERT_TRUE(AnswerKey(ann, 'd', kSelect)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'z', "File Name: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "newgame.zip", "File Name: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', "Continue (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "to cancel the download.")) << ann.printed();
  TempDir received;
  EXPECT_EQ(ann.RunOnLine({"/usr/bin/rz", "--quiet"}, received.path(), dir.File("rz.err")), 0)
      << dir.Read("rz.err");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(received.path()))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(received.Read(names[0]), kGame);
  ASSERT_TRUE(ann.WaitFor("Select Option: ")) << ann.printed();

  ASSERT_TRUE(AnswerKey(ann, 'q', " Select Option: ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'g', "Disconnect, are you sure (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "Leave any comments (Y/N)? ")) << ann.printed();
  ann.Type("n");
  EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();

  pane.SendKeys("F10");
  ASSERT_TRUE(WaitForFileText(dir.File("rc"), "\n")) << dir.Read("orbinex.err");
  EXPECT_EQ(dir.Read("rc"), "0\n");
  // The download counts as an access and is logged.
  const std::string counted = dir.Read("FILES.BBS");
  ASSERT_GE(counted.size(), kFileEntrySize);
  EXPECT_EQ(counted.substr(counted.size() - kFileEntrySize, 12), "\x0BNEWGAME.ZIP");
  EXPECT_EQ(counted[counted.size() - kFileEntrySize + 16], 1);
  EXPECT_NE(dir.Read("USERS/BOARDREC.BBS").find("ANN FINDER DOWNLOADED NEWGAME.ZIP"),
            std::string::npos)
      << dir.Read("USERS/BOARDREC.BBS");
}

}  // namespace
