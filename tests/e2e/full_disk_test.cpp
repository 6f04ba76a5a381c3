// The built program on a disk of its own that fills up: a small tmpfs the
// test mounts (tests/harness/small_disk.h), the starter board on it, the real
// lrzsz at both ends. A ZMODEM upload larger than the room above RESERVE is
// cut off and removed while it arrives, and the caller told; then, with the
// disk full to the last block, a new caller registers and writes a message:
// neither can be stored, both are told so, the call goes on, and once there
// is room again the message is stored at the next try and the registration
// as the caller logs off. The board never stops, leaves no temporary file,
// and orbinex-check finds every file in agreement after each call.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/user_records.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/board_files.h"
#include "tests/harness/small_disk.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;

const std::string kMainMenu = " Select Option: ";
const std::string kFileMenu = "Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

constexpr uint64_t kDisk = 4 * 1024 * 1024;
constexpr uint64_t kReserve = 1024 * 1024;

// The names in USERIDS.BBS, record by record.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  const std::string users = dir.Read("USERS/USERIDS.BBS");
  for (size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize)
    names.push_back(
        DecodeUserRecord(ConstUserRecordBytes(reinterpret_cast<const uint8_t*>(users.data() + at),
                                              kUserRecordSize))
            .Name);
  return names;
}

// A key at the main menu, typed again when the menu is shown once more
// before it was taken (a key typed while the board still writes is dropped,
// and a log-on's last Enter may reach the menu late and show it again).
bool MainMenuKey(e2e::TelnetCaller& caller, char key, const std::string& next) {
  for (int tries = 0; tries < 3; ++tries) {
    caller.Type(std::string(1, key));
    const int seen = caller.WaitForAny({next, kMainMenu});
    if (seen != 1) return seen == 0;
  }
  return false;
}

// After each call: the board runs, and its files are whole, in agreement and
// without a temporary file.
void ExpectWholeBoard(const TempDir& dir, e2e::BoardProcess& board, const std::string& when) {
  EXPECT_TRUE(board.running()) << when << "\n" << board.output();
  for (const std::string& temporary : TemporaryFiles(dir.path()))
    ADD_FAILURE() << when << ": " << temporary << " is left behind";
  for (const std::string& fault : DataFileFaults(dir.path(), false))
    ADD_FAILURE() << when << ": " << fault;
}

TEST(FullDiskBoard, AnUploadIsCutAtTheReserveAndAFullDiskRefusesWhatItCannotStore) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DSZ.COM")) GTEST_SKIP() << "no DSZ.COM";
  // The sender's file is off the small disk, in the machine's own /tmp.
  const std::string sent = "/tmp/orbinex-sent-" + std::to_string(getpid());
  fs::create_directories(sent);
  std::string big(kDisk / 4, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(sent + "/BIG.BIN", std::ios::binary) << big;
  ORBINEX_ON_SMALL_DISK(kDisk, [&](const std::string& disk) {
    TempDir dir;
    ASSERT_TRUE(e2e::LayOutBoard(dir));
    e2e::SetConfigLine(dir, "RESERVE", std::to_string(kReserve / 1024));
    // ANN LEE and 511 more callers: 512 records of 152 bytes fill 19 blocks of
    // 4 KiB to the last byte, so a new user needs a block of its own.
    std::string records;
    for (int n = 0; n < 512; ++n) {
      UserRecord r = e2e::StoredCaller();
      if (n > 0) r.Name = "CALLER " + std::to_string(n);
      r.UserNumber = static_cast<uint16_t>(n + 1);
      std::array<uint8_t, kUserRecordSize> bytes{};
      EncodeUserRecord(r, bytes);
      records.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    dir.Write("USERS/USERIDS.BBS", records);
    // Uploads may take half of BIG.BIN.
    FillDisk(disk, kReserve + big.size() / 2);
    const std::unique_ptr<e2e::BoardProcess> board = e2e::StartBoard(dir);
    ASSERT_TRUE(board);
    {
      e2e::TelnetCaller ann(board->port(), true);
      ASSERT_TRUE(e2e::LogOn(ann, "ann lee", "pass") && ann.WaitFor(kMainMenu) &&
                  MainMenuKey(ann, 'f', "F I L E S") && ann.WaitFor(kFileMenu) &&
                  AnswerKey(ann, 'u', "K-Bytes of space") && AnswerKey(ann, 'z', "File Name: ") &&
                  AnswerLine(ann, "big.bin", "File Name: ") && AnswerLine(ann, "", "(Y/N)? ") &&
                  AnswerKey(ann, 'y', "to cancel the upload.\r\n"))
          << ann.printed();
      // Cut off while it arrives, or found past the reserve as it ends.
      const int sent_status = ann.Transfer({"/usr/bin/sz", "BIG.BIN"}, sent);
      ASSERT_TRUE(
          ann.WaitFor("Sorry, the board's disk is too full: the upload is stopped and removed."))
          << "sz: " << sent_status << "\n" << ann.printed() << "\n" << board->output();
      ASSERT_TRUE(ann.WaitFor(kFileMenu) && AnswerKey(ann, 'q', kMainMenu) &&
                  AnswerKey(ann, 'g', "Disconnect, are you sure (Y/N)? ") &&
                  AnswerKey(ann, 'y', "Leave any comments (Y/N)? "))
          << ann.printed();
      ann.Type("n");
      ASSERT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  ANN LEE"));
    }
    EXPECT_FALSE(dir.Exists("FILES/UPLOADS/BIG.BIN"));
    EXPECT_NE(
        board->output().find("orbinex: DISK SPACE: UPLOAD CUT OFF AND REMOVED (RESERVE 1024K)\n"),
        std::string::npos)
        << board->output();
    ExpectWholeBoard(dir, *board, "after the upload");

    // Something else takes the rest of the disk.
    FillDisk(disk, 0);
    const std::string users = dir.Read("USERS/USERIDS.BBS");
    {
      e2e::TelnetCaller newcomer(board->port(), true);
      // The registration's questions; the settings' list that ends it edits
      // the stored record, so there is none.
      ASSERT_TRUE(
          newcomer.WaitFor("What Is Your First & Last Name? ") &&
          AnswerLine(newcomer, "new comer", "Your Name Is NEW COMER (Y/N)? ") &&
          AnswerKey(newcomer, 'y', "Select Password : ") &&
          AnswerLine(newcomer, "secret", "Once more please: ", '*') &&
          AnswerLine(newcomer, "secret", "Do you want hotkeys (Y/N)? ", '*') &&
          AnswerLine(newcomer, "y", "IBM Compatible Computer (Y/N)? ") &&
          AnswerKey(newcomer, 'n', "Prompt bell (Y/N)? ") &&
          AnswerKey(newcomer, 'n', "Phone Number (XXX-XXX-XXXX): ") &&
          e2e::TypeShown(newcomer, "5550100199") && newcomer.WaitFor(" Correct (Y/N)? ") &&
          AnswerKey(newcomer, 'y', "Street Address? ") &&
          AnswerLine(newcomer, "1 orbit street", " Correct (Y/N)? ") &&
          AnswerKey(newcomer, 'y', "City, State (XX), Zip? ") &&
          AnswerLine(newcomer, "testville, tx 75001", " Correct (Y/N)? ") &&
          AnswerKey(newcomer, 'y',
                    "Sorry, the board's disk is full: your registration is not stored yet.") &&
          newcomer.WaitFor("It is stored as you log off if there is room by then.") &&
          newcomer.WaitFor("Press Enter To Continue ") &&
          AnswerKey(newcomer, '\r', "Press Enter To Continue ") &&
          AnswerKey(newcomer, '\r', "Press Enter To Continue ") &&
          AnswerKey(newcomer, '\r', "Checking Your Mailbox - ") && newcomer.WaitFor(kMainMenu))
          << newcomer.printed();
      ASSERT_TRUE(
          AnswerKey(newcomer, 'm', kMessageMenu) && AnswerKey(newcomer, 'e', "A Message To: ") &&
          AnswerLine(newcomer, "", "Subject (14 Character Maximum): ") &&
          AnswerLine(newcomer, "full disk", "Which Section (List = ?): ") &&
          AnswerLine(newcomer, "1", "  Continue (Y/N)? ") && AnswerKey(newcomer, 'y', " 1: ") &&
          AnswerLine(newcomer, "Kept through a full disk.", " 2: ") &&
          AnswerKey(newcomer, '\r', "Select Option: ") &&
          AnswerKey(newcomer, 's', "your message is not stored.") &&
          newcomer.WaitFor("Select Option: "))
          << newcomer.printed();
      EXPECT_EQ(dir.Read("USERS/USERIDS.BBS"), users);
      // The sysop makes room; the message is still there to be stored.
      FreeDisk(disk);
      ASSERT_TRUE(AnswerKey(newcomer, 's', kMessageMenu) && AnswerKey(newcomer, '\r', kMainMenu) &&
                  AnswerKey(newcomer, 'g', "Disconnect, are you sure (Y/N)? ") &&
                  AnswerKey(newcomer, 'y', "Leave any comments (Y/N)? "))
          << newcomer.printed();
      newcomer.Type("n");
      ASSERT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  NEW COMER"));
    }
    const std::vector<std::string> names = Names(dir);
    ASSERT_EQ(names.size(), 513u);
    EXPECT_EQ(names.front(), "ANN LEE");
    EXPECT_EQ(names.back(), "NEW COMER");
    EXPECT_EQ(dir.Read("MSGS/O1.MSG"), "Kept through a full disk.\r\n");
    EXPECT_NE(board->output().find(
                  "orbinex: DISK FULL: USERS/USERIDS.BBS NOT WRITTEN - NEW COMER NOT SAVED\n"),
              std::string::npos)
        << board->output();
    ExpectWholeBoard(dir, *board, "after the registration");
  });
  fs::remove_all(sent);
}

}  // namespace
