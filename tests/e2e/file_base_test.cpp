// A caller over telnet on a copy of the starter board uses the file base:
// lists a section, searches by keyword and by date, types a text file, views
// a zip's contents through the starter VIEWARC.BAT, and leaves the file menu; the access count and
// the activity lines are looked at afterwards. A listing line and an .ARC's member names that
// hold a window title, a clipboard write and a cursor position query reach the caller's
// telnet without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/file_record.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetClient;

const std::string kMainMenu = " Select Option: ";
const std::string kFileMenu = "Select Option: ";
const std::string kBrowse = " Select Option or Press (ENTER) To Exit: ";
const std::string kEndPrompt = "to exit -> ";
const std::string kSectionPrompt = "(D)ownload File (Q)uit -or - Press Enter To Continue  -> ";
const std::string kPause = "\nPress Enter To Continue ";

TEST(FileBase, ACallerListsSearchesTypesAndViews) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF")) {
    GTEST_SKIP() << "the starter board has no ORBI.CNF";
  }
  TempDir dir;
  const uint16_t port = e2e::FreePort();
  ASSERT_TRUE(e2e::LayOutBoard(dir, port));
  // Planted: a listing line and an archive whose names would act on the
  // reader's terminal.
  dir.Write("FILES/GENERAL/EVIL.ARC", e2e::ArcOf({{"\x1b]0;OWNED\x07", "hi\r\n"},
                                                  {"\x1b]52;c;QQ==\x07", "yo\r\n"},
                                                  {"PLAIN.TXT", "ok\r\n"}}));
  dir.Write("FILES/GENERAL/DIR1.BBS",
            dir.Read("FILES/GENERAL/DIR1.BBS") +
                "EVIL.ARC\x1b[6n     1K Bytes   01-04-27  \x1b]0;OWNED\x07ZIP OF \x1b[6nTRICKS"
                "\x1b]52;c;QQ==\x07\r\n");
  FileEntry evil;
  evil.Name = "EVIL.ARC";
  evil.Section = 1;
  const FileEntryBytes evil_bytes = EncodeFileEntry(evil);
  dir.Write("FILES.BBS", dir.Read("FILES.BBS") + std::string(evil_bytes.begin(), evil_bytes.end()));
  const std::unique_ptr<e2e::Child> board = e2e::StartBoard(dir, port);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");

  TelnetClient ann(port);
  ASSERT_TRUE(e2e::Register(ann, "ann filer", "Files42")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kMainMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'f', kFileMenu)) << ann.printed();

  // The general section's listing, from its own header line on.
  ASSERT_TRUE(AnswerKey(ann, 'f', kBrowse)) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "1", "General Files FILES SECTION")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("DIR1.BBS")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("LISTING OF FILES IN THIS FILES SECTION")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("README.TXT")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("GUIDE.TGZ")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("TRICKS")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kEndPrompt)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kBrowse)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  // ZIP in capitals, as the keyword is upper-cased: a line in each open
  // section; the uploads section has no listing yet.
  ASSERT_TRUE(AnswerKey(ann, 'k', "Keyword or String: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "zip", "Searching File Section #1")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("WELCOME.ZIP")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kSectionPrompt)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', "Searching File Section #2")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("SCRIPTS.ZIP")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kSectionPrompt)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', "Searching File Section #3")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kPause)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  // Files newer than 1990: the starter files, each on its disk date.
  ASSERT_TRUE(AnswerKey(ann, 'n', "(N)ew since last on - or search by (D)ate? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'd', "Date: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "01-01-90", "Searching File Section #1")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("README.TXT")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kSectionPrompt)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'q', kPause)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  // The text file, continuous.
  ASSERT_TRUE(AnswerKey(ann, 't', "File Name: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "readme.txt", "With (P)aging or (C)ontinuous? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'c', "THE GENERAL FILES SECTION")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Uploads wait in the uploads section")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor(kPause)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  // The zip's contents, through VIEWARC.BAT on the caller's line.
  ASSERT_TRUE(AnswerKey(ann, 'v', "File Name: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "welcome.zip", "Contents of WELCOME.ZIP:\r\n")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("WELCOME.TXT\r\n")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("RULES.TXT\r\n")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Press Enter To Continue ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  // The planted archive through arc, which prints its names as they are.
  ASSERT_TRUE(AnswerKey(ann, 'v', "File Name: ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "evil.arc", "Contents of EVIL.ARC:\r\n")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("PLAIN.TXT")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Press Enter To Continue ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();
  // Listed, searched and viewed: the caller's terminal got none of it.
  for (const char* planted : {"\x1b]", "\x1b[6n", "OWNED", "QQ=="})
    EXPECT_EQ(ann.printed().find(planted), std::string::npos) << planted;

  ASSERT_TRUE(AnswerKey(ann, 'q', kMainMenu)) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'g', "Disconnect, are you sure (Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "Leave any comments (Y/N)? ")) << ann.printed();
  ann.Type("n");
  EXPECT_TRUE(ann.WaitFor("Connection closed by foreign host.")) << ann.printed();

  // README.TXT was typed once: its record is the second of FILES.BBS.
  const std::string index = dir.Read("FILES.BBS");
  ASSERT_EQ(index.size(), 10u * 18u);
  EXPECT_EQ(index.substr(18, 11),
            "\x0A"
            "README.TXT");
  EXPECT_EQ(index[18 + 16], 1);
  EXPECT_EQ(index[18 + 17], 0);
  const std::string activity = dir.Read("USERS/BOARDREC.BBS");
  EXPECT_NE(activity.find("ANN FILER VIEWED FILE SECT 1\r\n"), std::string::npos) << activity;
  EXPECT_NE(activity.find("ANN FILER VIEWED FILES/GENERAL/README.TXT\r\n"), std::string::npos)
      << activity;
  EXPECT_TRUE(board->running());
}

}  // namespace
