// File transfers over telnet against the built program on a copy of the
// starter board, with the real lrzsz at the caller's end and the starter
// DSZ.COM at the board's: a ZMODEM, a YMODEM and an XMODEM-1K download and
// upload of a file holding every byte value with runs of 0xFF, CR NUL and
// CR LF, each compared byte for byte; ZMODEM again with a caller who refuses
// binary; and a caller who hangs up in the middle of a transfer, which ends
// the transfer program and counts nothing. The listing line, the FILES.BBS
// entries, the caller's counts and the activity lines are looked at after
// each call. A caller cannot plant the file base's own files, typed or named
// by its ZMODEM sender, nor learn from the receiver which paths the host has.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/user_records.h"
#include "files/file_record.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using e2e::TelnetCaller;

const std::string kMainMenu = " Select Option: ";
const std::string kFileMenu = "Select Option: ";
const std::string kProtocolPrompt = " Select Option or Press (ENTER) To Exit: ";

using e2e::EveryByte;

struct Entry {
  std::string name;
  int section;
  int count;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.name << " in " << e.section << " x" << e.count;
}

// The processes, other than the board, working in the board's directory or
// naming it on their command line: the transfer programs.
std::vector<pid_t> ProgramsIn(const std::string& dir, pid_t board) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || pid == board) continue;
    const std::string base = "/proc/" + std::string(entry->d_name);
    std::error_code error;
    const std::string cwd = fs::read_symlink(base + "/cwd", error).string();
    const std::string command = e2e::ReadProcFile(base + "/cmdline");
    if ((!error && cwd.rfind(dir, 0) == 0) || command.find(dir) != std::string::npos)
      pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

bool NoProgramsIn(const std::string& dir, pid_t board) {
  for (int i = 0; i < 250; ++i) {
    if (ProgramsIn(dir, board).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The starter board with one more file to download in section 1, started,
// and a caller registered as ANN SENDER who has reached the file menu.
struct TransferCall {
  explicit TransferCall(bool binary, const std::string& name = "EVERY.BIN",
                        const std::string& content = EveryByte()) {
    EXPECT_TRUE(e2e::LayOutBoard(dir, port));
    e2e::AddDownload(dir, name, content);
    board = e2e::StartBoard(dir, port);
    if (!board) return;
    ann = std::make_unique<TelnetCaller>(port, binary);
    ready = ann->connected() && e2e::Register(*ann, "ann sender", "Xfer42") &&
            ann->WaitFor(kMainMenu) && AnswerKey(*ann, 'f', kFileMenu);
  }

  // D or U, the protocol key and the names, up to the ready line.
  bool Start(char command, char protocol, const std::vector<std::string>& names) {
    if (!AnswerKey(*ann, command, kProtocolPrompt) || !AnswerKey(*ann, protocol, "File Name: "))
      return false;
    for (size_t i = 0; i < names.size(); ++i)
      if (!AnswerLine(*ann, names[i], i + 1 < names.size() ? "File Name: " : "(Y/N)? "))
        return false;
    return AnswerKey(*ann, 'y',
                     command == 'd' ? "to cancel the download.\r\n" : "to cancel the upload.\r\n");
  }

  // Leaves by goodbye and waits until the call's end is written.
  void Leave() {
    ASSERT_TRUE(AnswerKey(*ann, 'q', kMainMenu)) << ann->printed();
    ASSERT_TRUE(AnswerKey(*ann, 'g', "Disconnect, are you sure (Y/N)? ")) << ann->printed();
    ASSERT_TRUE(AnswerKey(*ann, 'y', "Leave any comments (Y/N)? ")) << ann->printed();
    ann->Type("n");
    EndOfCall();
  }
  void EndOfCall() {
    ASSERT_TRUE(WaitForFileText(dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  ANN SENDER")) << Log();
  }

  std::vector<Entry> Index() {
    const std::string bytes = dir.Read("FILES.BBS");
    std::vector<Entry> out;
    for (size_t at = 0; at + kFileEntrySize <= bytes.size(); at += kFileEntrySize) {
      FileEntryBytes record{};
      std::copy_n(bytes.begin() + static_cast<long>(at), kFileEntrySize, record.begin());
      const FileEntry e = DecodeFileEntry(record);
      out.push_back({e.Name, e.Section, e.AccessCount});
    }
    return out;
  }
  // The entry of a name in FILES.BBS; section 0 when there is none.
  Entry IndexEntry(const std::string& name) {
    for (const Entry& e : Index())
      if (e.name == name) return e;
    return {name, 0, 0};
  }
  // ANN SENDER's uploads and downloads in USERIDS.BBS.
  std::pair<int, int> Counts() {
    const std::string users = dir.Read("USERS/USERIDS.BBS");
    for (size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize) {
      std::array<uint8_t, kUserRecordSize> record{};
      std::copy_n(users.begin() + static_cast<long>(at), kUserRecordSize, record.begin());
      const UserRecord user = DecodeUserRecord(record);
      if (user.Name == "ANN SENDER") return {user.Uploads, user.Downloads};
    }
    return {-1, -1};
  }
  std::string Log() { return dir.Read("USERS/BOARDREC.BBS"); }
  bool Logged(const std::string& line) {
    return Log().find(":  ANN SENDER " + line + "\r\n") != std::string::npos;
  }

  TempDir dir;
  const uint16_t port = e2e::FreePort();
  std::unique_ptr<e2e::Child> board;
  std::unique_ptr<TelnetCaller> ann;
  bool ready = false;
};

// The file the caller's receiver wrote (whatever case it chose for the name).
std::string Received(const TempDir& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    return dir.Read(e.path().filename().string());
  return "";
}

struct Protocol {
  const char* name;
  char key;
  std::vector<std::string> receive;       // the caller's receiver
  std::vector<std::string> send;          // the caller's sender, the file's name appended
  std::vector<std::string> upload_names;  // typed at the board
};

// A download of EVERY.BIN and an upload of UPLOAD.BIN, both with the same
// bytes, in one call; then what the board counted, listed and logged.
void DownloadAndUpload(const Protocol& p, bool binary) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DSZ.COM")) GTEST_SKIP() << "no DSZ.COM";
  TransferCall c(binary);
  ASSERT_TRUE(c.board) << c.dir.Read("orbinex.out");
  ASSERT_TRUE(c.ready) << c.ann->printed();
  const std::string every = EveryByte();

  ASSERT_TRUE(c.Start('d', p.key,
                      p.key == 'k' ? std::vector<std::string>{"every.bin"}
                                   : std::vector<std::string>{"every.bin", ""}))
      << c.ann->printed();
  TempDir got;
  EXPECT_EQ(c.ann->Transfer(p.receive, got.path()), 0) << c.dir.Read("orbinex.out");
  EXPECT_EQ(Received(got), every);
  ASSERT_TRUE(c.ann->WaitFor(kFileMenu)) << c.ann->printed();

  TempDir sent;
  sent.Write("UPLOAD.BIN", every);
  ASSERT_TRUE(c.Start('u', p.key, p.upload_names)) << c.ann->printed();
  std::vector<std::string> send = p.send;
  send.push_back("UPLOAD.BIN");
  EXPECT_EQ(c.ann->Transfer(send, sent.path()), 0);
  ASSERT_TRUE(c.ann->WaitFor("Filename = UPLOAD.BIN")) << c.ann->printed();
  ASSERT_TRUE(c.ann->WaitFor("Description -> ")) << c.ann->printed();
  ASSERT_TRUE(AnswerLine(*c.ann, "every byte value", kFileMenu)) << c.ann->printed();
  c.Leave();

  EXPECT_EQ(c.dir.Read("FILES/UPLOADS/UPLOAD.BIN"), every);
  const std::string listing = c.dir.Read("FILES/UPLOADS/DIR3.BBS");
  EXPECT_EQ(listing.substr(0, 28), "UPLOAD.BIN       8K Bytes   ") << listing;
  EXPECT_EQ(listing.substr(38), "every byte value                        \r\n") << listing;
  EXPECT_EQ(c.IndexEntry("EVERY.BIN"), (Entry{"EVERY.BIN", 1, 1}));
  EXPECT_EQ(c.IndexEntry("UPLOAD.BIN"), (Entry{"UPLOAD.BIN", 3, 0}));
  EXPECT_EQ(c.Counts(), std::make_pair(1, 1));
  EXPECT_TRUE(c.Logged("DOWNLOADED EVERY.BIN   - " + std::string(p.name))) << c.Log();
  EXPECT_TRUE(c.Logged("UPLOADED UPLOAD.BIN - " + std::string(p.name))) << c.Log();
  EXPECT_TRUE(NoProgramsIn(c.dir.path(), c.board->pid()));
}

const Protocol kZmodem{"ZMODEM", 'z', {"/usr/bin/rz"}, {"/usr/bin/sz"}, {"upload.bin", ""}};

TEST(Transfers, ZmodemDownloadAndUpload) {
  DownloadAndUpload(kZmodem, true);
}

TEST(Transfers, YmodemDownloadAndUpload) {
  DownloadAndUpload({"YMODEM", 'y', {"/usr/bin/rb"}, {"/usr/bin/sb", "-k"}, {"upload.bin", ""}},
                    true);
}

TEST(Transfers, Xmodem1KDownloadAndUpload) {
  DownloadAndUpload(
      {"XMODEM 1K", 'k', {"/usr/bin/rx", "-c", "every.bin"}, {"/usr/bin/sx", "-k"}, {"upload.bin"}},
      true);
}

// A caller who refuses binary: the board's telnet layer turns CR into CR NUL
// and back, and ZMODEM escapes every control character, so the bytes still
// arrive whole.
TEST(Transfers, ZmodemForACallerWithoutBinary) {
  DownloadAndUpload(kZmodem, false);
}

// What a caller tries to plant: the file base's own names typed at the
// board, sent by the ZMODEM sender under the names it chooses (the uploads
// listing the board would then append to, the rewrite's TEMP.BBS), and a
// name with a path that would tell the caller which files the board's host
// has. One board serves them all, in one call.
TEST(Transfers, NamesAndPathsACallerCannotPlant) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DSZ.COM")) GTEST_SKIP() << "no DSZ.COM";
  TransferCall c(true);
  ASSERT_TRUE(c.board) << c.dir.Read("orbinex.out");
  ASSERT_TRUE(c.ready) << c.ann->printed();
  TelnetCaller& ann = *c.ann;
  // U, ZMODEM, the names typed, up to what the board says after the last.
  auto upload = [&](const std::vector<std::string>& typed, const std::string& after) {
    if (!AnswerKey(ann, 'u', kProtocolPrompt) || !AnswerKey(ann, 'z', "File Name: ")) return false;
    for (size_t i = 0; i < typed.size(); ++i)
      if (!AnswerLine(ann, typed[i], i + 1 < typed.size() ? "File Name: " : after)) return false;
    return true;
  };

  ASSERT_TRUE(upload({"temp.bbs", "dir3.bbs", "files.bbs"},
                     "TEMP.BBS Already Exists\r\nDIR3.BBS Already Exists\r\n"
                     "FILES.BBS Already Exists\r\n"))
      << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Press Enter To Continue ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, '\r', kFileMenu)) << ann.printed();

  TempDir sent;
  sent.Write("DIR3.BBS", "PLANTED.ZIP   \x1b]0;owned\x07\r\n");
  sent.Write("TEMP.BBS", "planted\r\n");
  sent.Write("REAL.TXT", "real\r\n");
  ASSERT_TRUE(upload({"real.txt", ""}, "(Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "to cancel the upload.\r\n")) << ann.printed();
  EXPECT_EQ(ann.Transfer({"/usr/bin/sz", "DIR3.BBS", "TEMP.BBS", "REAL.TXT"}, sent.path()), 0);
  ASSERT_TRUE(ann.WaitFor("DIR3.BBS Already Exists\r\nTEMP.BBS Already Exists\r\n"))
      << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Filename = REAL.TXT")) << ann.printed();
  ASSERT_TRUE(ann.WaitFor("Description -> ")) << ann.printed();
  ASSERT_TRUE(AnswerLine(ann, "a real upload", kFileMenu)) << ann.printed();
  const std::string listing = c.dir.Read("FILES/UPLOADS/DIR3.BBS");
  EXPECT_EQ(listing.substr(0, 14), "REAL.TXT      ") << listing;
  EXPECT_EQ(listing.find("PLANTED"), std::string::npos) << listing;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;
  EXPECT_FALSE(c.dir.Exists("FILES/UPLOADS/TEMP.BBS"));

  // A full path to a file the board's host has (the board's own ORBI.CNF):
  // the receiver never looks it up, so the sender is not told "file exists,
  // skipped" but is cancelled, as for any name with a path (that it answers
  // a path to a missing file the same way is DSZ.COM's own test). lrzsz's sz
  // may miss the cancel and go on; it is given a few seconds, and the caller
  // then hangs up.
  const std::string config = c.dir.Read("ORBI.CNF");
  ASSERT_TRUE(upload({"probe.txt", ""}, "(Y/N)? ")) << ann.printed();
  ASSERT_TRUE(AnswerKey(ann, 'y', "to cancel the upload.\r\n")) << ann.printed();
  const std::string errors = sent.File("errors.txt");
  setenv("CALLER_ERR", errors.c_str(), 1);
  const int status = ann.Transfer(
      {"/usr/bin/timeout", "-s", "KILL", "5", "/usr/bin/sz", "-f", c.dir.File("ORBI.CNF")},
      sent.path());
  unsetenv("CALLER_ERR");
  const std::string said = sent.Read("errors.txt");
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("Sending: " + c.dir.File("ORBI.CNF")), std::string::npos) << said;
  EXPECT_EQ(said.find("skipped"), std::string::npos) << said;
  EXPECT_EQ(c.dir.Read("ORBI.CNF"), config);
  ann.HangUp();
  c.EndOfCall();
  std::vector<std::string> uploads;
  for (const fs::directory_entry& e : fs::directory_iterator(c.dir.File("FILES/UPLOADS")))
    uploads.push_back(e.path().filename().string());
  std::sort(uploads.begin(), uploads.end());
  EXPECT_EQ(uploads, (std::vector<std::string>{".keep", "DIR3.BBS", "REAL.TXT"}));
  EXPECT_EQ(c.IndexEntry("REAL.TXT"), (Entry{"REAL.TXT", 3, 0}));
  EXPECT_EQ(c.Counts(), std::make_pair(1, 0));
}

// A caller who hangs up in the middle of a download or an upload: the
// transfer program is ended, and nothing is counted, listed or logged.
TEST(Transfers, AHangUpMidTransferEndsItAndCountsNothing) {
  if (!fs::exists(fs::path(ORBINEX_BOARD_DIR) / "DSZ.COM")) GTEST_SKIP() << "no DSZ.COM";
  // Big enough that the hang-up comes well before the end, small enough
  // for the caller's hour (53 minutes at 2400 bit/s).
  std::string big(700'000, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 2654435761u) >> 13);
  {
    TransferCall c(true, "BIG.BIN", big);
    ASSERT_TRUE(c.board) << c.dir.Read("orbinex.out");
    ASSERT_TRUE(c.ready) << c.ann->printed();
    ASSERT_TRUE(c.Start('d', 'z', {"big.bin", ""})) << c.ann->printed();
    TempDir got;
    EXPECT_EQ(c.ann->Transfer({"/usr/bin/rz"}, got.path(), 128 * 1024), -2);
    EXPECT_TRUE(NoProgramsIn(c.dir.path(), c.board->pid()));
    c.EndOfCall();
    EXPECT_EQ(c.IndexEntry("BIG.BIN"), (Entry{"BIG.BIN", 1, 0}));
    EXPECT_EQ(c.Counts(), std::make_pair(0, 0));
    EXPECT_EQ(c.Log().find("DOWNLOADED"), std::string::npos) << c.Log();
    EXPECT_TRUE(c.board->running());
  }
  {
    TransferCall c(true);
    ASSERT_TRUE(c.board) << c.dir.Read("orbinex.out");
    ASSERT_TRUE(c.ready) << c.ann->printed();
    ASSERT_TRUE(c.Start('u', 'z', {"big.bin", ""})) << c.ann->printed();
    TempDir sent;
    sent.Write("BIG.BIN", big);
    EXPECT_EQ(c.ann->Transfer({"/usr/bin/sz", "BIG.BIN"}, sent.path(), 128 * 1024), -2);
    EXPECT_TRUE(NoProgramsIn(c.dir.path(), c.board->pid()));
    c.EndOfCall();
    EXPECT_EQ(c.IndexEntry("BIG.BIN").section, 0);
    EXPECT_FALSE(c.dir.Exists("FILES/UPLOADS/DIR3.BBS"));
    EXPECT_EQ(c.Counts(), std::make_pair(0, 0));
    EXPECT_EQ(c.Log().find("UPLOADED"), std::string::npos) << c.Log();
    EXPECT_TRUE(c.board->running());
  }
}

}  // namespace
