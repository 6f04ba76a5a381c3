// The built program killed with SIGKILL at random moments while callers
// register, write messages and delete them, upload and download files, and
// the sysop uploads, renames and moves one, one after another over telnet;
// and killed at chosen moments of the sysop's file maintenance, a moment
// after the key that makes a change. After each kill every data file parses
// and every record is whole (what orbinex-check finds, a short record tail, a
// text line without CR LF), the stored caller and every registered one are
// still there, every file a whole call left is where it was left and in
// agreement with the index and its listing; where the index, a listing and
// the disk disagree, orbinex-check names the file the cut call was changing
// and no other. The next start answers the next caller. The end-to-end test
// runs a few kills; the benchmark runs a few hundred.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check/board_check.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/board_files.h"
#include "tests/harness/temp_dir.h"

namespace e2e {

struct KillRunTotals {
  int kills = 0;
  int calls_begun = 0;  // calls answered
  int calls_whole = 0;  // calls that ran to the goodbye
  int files_checked = 0;
  std::vector<std::string> faults;  // what was wrong, each with its kill
};

namespace kill_run {

const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";

inline bool Goodbye(TelnetClient& caller) {
  return AnswerKey(caller, 'g', "Disconnect, are you sure (Y/N)? ") &&
         AnswerKey(caller, 'y', "Leave any comments (Y/N)? ") && (caller.Type("n"), true);
}

// A new caller's name of letters only, one for each number.
inline std::string NewCallerName(int n) {
  std::string letters;
  do {
    letters += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return "caller " + letters;
}

// The call kinds in turn.
inline constexpr int kCallKinds = 6;

// The file a call uploads (ann's UP<n>.TXT, the sysop's SY<n>.TXT) and the
// name the sysop gives it (RN<n>.TXT).
inline std::string UploadName(int n) {
  return (n % kCallKinds == 5 ? "SY" : "UP") + std::to_string(n) + ".TXT";
}
inline std::string RenamedName(int n) {
  return "RN" + std::to_string(n) + ".TXT";
}

// The files the calls send and receive, off the board.
struct CallFiles {
  TempDir sent;
  TempDir received;
};

const std::string kFileMenu = "Select Option: ";

// The ZMODEM upload of the call's file from the file menu, described, back
// at the file menu.
inline bool Upload(TelnetClient& caller, int n, CallFiles& files) {
  const std::string name = UploadName(n);
  files.sent.Write(name, "Upload " + std::to_string(n) + " of the kill test.\r\n");
  return AnswerKey(caller, 'u', kMessageMenu) && AnswerKey(caller, 'z', "File Name: ") &&
         AnswerLine(caller, name, "File Name: ") && AnswerLine(caller, "", "(Y/N)? ") &&
         AnswerKey(caller, 'y', "to cancel the upload.") &&
         caller.RunOnLine({"/usr/bin/sz", "--quiet", name}, files.sent.path(), "/dev/null") == 0 &&
         caller.WaitFor("Description -> ") && AnswerLine(caller, "killed or not", kFileMenu);
}

// The calls in turn: a registration; the stored caller writing herself a
// message, and deleting it from her mailbox at the next log-on; her upload
// and a download of the starter board's README.TXT; the sysop's upload,
// which the sysop renames and moves to the General Files.
inline bool PlayCall(TelnetClient& caller, int n, CallFiles& files) {
  switch (n % kCallKinds) {
    case 0:
      return Register(caller, NewCallerName(n / kCallKinds), "secret") &&
             caller.WaitFor(kMainMenu) && Goodbye(caller);
    case 1:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor(kMainMenu) &&
             AnswerKey(caller, 'm', kMessageMenu) && AnswerKey(caller, 'e', "A Message To: ") &&
             AnswerLine(caller, "ann lee", "Subject (14 Character Maximum): ") &&
             AnswerLine(caller, "note", "Which Section (List = ?): ") &&
             AnswerLine(caller, "1", "?): ") && AnswerKey(caller, 'p', "  Continue (Y/N)? ") &&
             AnswerKey(caller, 'y', " 1: ") && AnswerLine(caller, "A note to self.", " 2: ") &&
             AnswerKey(caller, '\r', "Select Option: ") && AnswerKey(caller, 's', kMessageMenu) &&
             AnswerKey(caller, '\r', kMainMenu) && Goodbye(caller);
    case 2:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor("(S)ee Replies -> ") &&
             AnswerKey(caller, 'd', kMainMenu) && Goodbye(caller);
    case 3:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor(kMainMenu) &&
             AnswerKey(caller, 'f', kFileMenu) && Upload(caller, n, files) &&
             AnswerKey(caller, 'q', kMainMenu) && Goodbye(caller);
    case 4:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor(kMainMenu) &&
             AnswerKey(caller, 'f', kFileMenu) && AnswerKey(caller, 'd', kMessageMenu) &&
             AnswerKey(caller, 'z', "File Name: ") &&
             AnswerLine(caller, "readme.txt", "File Name: ") &&
             AnswerLine(caller, "", "Continue (Y/N)? ") &&
             AnswerKey(caller, 'y', "to cancel the download.") &&
             caller.RunOnLine({"/usr/bin/rz", "--quiet", "--overwrite"}, files.received.path(),
                              "/dev/null") == 0 &&
             caller.WaitFor(kFileMenu) && AnswerKey(caller, 'q', kMainMenu) && Goodbye(caller);
    default:
      return LogOn(caller, "sysop", "syspass") && caller.WaitFor(kMainMenu) &&
             AnswerKey(caller, 'f', kFileMenu) && Upload(caller, n, files) &&
             AnswerKey(caller, '#', kMessageMenu) && AnswerKey(caller, 'e', "File Name: ") &&
             AnswerLine(caller, UploadName(n), kMessageMenu) &&
             AnswerLine(caller, "1", "New File Name: ") &&
             AnswerLine(caller, RenamedName(n), kMessageMenu) &&
             AnswerLine(caller, "2", "Which Section? ") && AnswerLine(caller, "1", kMessageMenu) &&
             AnswerKey(caller, '\r', kMessageMenu) && AnswerKey(caller, '\r', kFileMenu) &&
             AnswerKey(caller, 'q', kMainMenu) && Goodbye(caller);
  }
}

// Where a whole call's file is: ann's upload in the uploads directory, the
// sysop's renamed one in General Files.
inline std::string SettledPath(int n) {
  return n % kCallKinds == 5 ? "FILES/GENERAL/" + RenamedName(n) : "FILES/UPLOADS/" + UploadName(n);
}

// ANN LEE (kill_run's stored caller) and the sysop, SYSOP with the password
// SYSPASS, level 9.
inline void StoreCallers(const TempDir& dir) {
  std::string records;
  for (const UserRecord& r : {StoredCaller(), [] {
                                UserRecord sysop = StoredCaller();
                                sysop.Name = "SYSOP";
                                sysop.Password = "SYSPASS";
                                sysop.AccessLevel = 9;
                                sysop.UserNumber = 2;
                                return sysop;
                              }()}) {
    std::array<uint8_t, kUserRecordSize> bytes{};
    EncodeUserRecord(r, bytes);
    records.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  dir.Write("USERS/USERIDS.BBS", records);
}

// What is wrong after a kill: every data file whole, and where the index,
// the listings and the disk disagree, a file of the calls' own (no starter
// file, none of the names whole calls left) is what orbinex-check names.
inline std::vector<std::string> FaultsAfterKill(const TempDir& dir,
                                                const std::set<std::string>& settled) {
  std::vector<std::string> faults = DataFileFaults(dir.path());
  static const std::regex kCallsFile("(UP|SY|RN)[0-9]+\\.TXT");
  for (const Finding& finding : CheckBoard(dir.path()).findings) {
    const std::string line = FindingLine(finding);
    std::smatch named;
    if (std::regex_search(line, named, kCallsFile) && !settled.contains(named.str())) continue;
    // Those DataFileFaults reports already.
    const bool file_base = finding.field == "entry" || finding.field == "listing" ||
                           (finding.field == "file" && finding.file.ends_with("FILES.BBS"));
    if (file_base) faults.push_back("orbinex-check names another file: " + line);
  }
  return faults;
}

// The user file's names, record by record.
inline std::vector<std::string> UserNames(const TempDir& dir) {
  std::vector<std::string> names;
  const std::string users = dir.Read("USERS/USERIDS.BBS");
  for (size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize) {
    names.push_back(
        DecodeUserRecord(ConstUserRecordBytes(reinterpret_cast<const uint8_t*>(users.data() + at),
                                              kUserRecordSize))
            .Name);
  }
  return names;
}

}  // namespace kill_run

// Runs `kills` kills on one copy of the starter board, each at a moment
// drawn between 0 and `window`; stops early once `budget` has passed.
inline KillRunTotals KillAtRandomMoments(int kills, std::chrono::milliseconds window,
                                         std::chrono::seconds budget, uint32_t seed) {
  KillRunTotals totals;
  // A caller's keys may go to a telnet client the kill has just hung up.
  signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const uint16_t port = FreePort();
  if (!LayOutBoard(dir, port)) {
    totals.faults.push_back("the starter board could not be laid out");
    return totals;
  }
  kill_run::StoreCallers(dir);
  kill_run::CallFiles files;
  // The files whole calls left, by their paths and their names.
  std::set<std::string> settled;
  std::set<std::string> settled_names;
  std::mutex settled_mutex;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, window.count());
  std::atomic<int> next_call{0};
  std::vector<std::string> known = kill_run::UserNames(dir);
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kills && std::chrono::steady_clock::now() - start < budget; ++k) {
    const std::string where = "kill " + std::to_string(k + 1);
    std::unique_ptr<Child> board = StartBoard(dir, port);
    if (!board) {
      totals.faults.push_back(where + ": the board did not start again\n" +
                              dir.Read("orbinex.out"));
      return totals;
    }
    std::atomic<bool> killed{false};
    std::thread callers([&] {
      while (!killed) {
        const int n = next_call;
        // A transfer's caller asks for the binary option, as a terminal
        // program does.
        TelnetClient caller(port, n % kill_run::kCallKinds >= 3 ? std::vector<std::string>{"-8"}
                                                                : std::vector<std::string>{});
        if (caller.printed().find("Escape character is") == std::string::npos) break;
        ++next_call;
        ++totals.calls_begun;
        if (killed || !kill_run::PlayCall(caller, n, files)) continue;
        ++totals.calls_whole;
        if (n % kill_run::kCallKinds >= 3 && n % kill_run::kCallKinds != 4) {
          std::lock_guard lock(settled_mutex);
          settled.insert(kill_run::SettledPath(n));
          const std::string path = kill_run::SettledPath(n);
          settled_names.insert(path.substr(path.find_last_of('/') + 1));
        }
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    killed = true;
    kill(-board->pid(), SIGKILL);
    board->Wait();
    board.reset();
    callers.join();
    ++totals.kills;
    for (const std::string& fault : kill_run::FaultsAfterKill(dir, settled_names))
      totals.faults.push_back(where + ": " + fault);
    for (const std::string& path : settled)
      if (!dir.Exists(path)) totals.faults.push_back(where + ": " + path + " is lost");
    totals.files_checked += static_cast<int>(ReadBoardFiles(dir.path()).size());
    // Every caller known before is still known, under the same number.
    const std::vector<std::string> names = kill_run::UserNames(dir);
    for (size_t i = 0; i < known.size(); ++i)
      if (i >= names.size() || names[i] != known[i])
        totals.faults.push_back(where + ": user " + std::to_string(i + 1) + " (" + known[i] +
                                ") is lost");
    if (names.size() > known.size()) known = names;
    if (!totals.faults.empty()) return totals;
  }
  // The next start and call after the last kill are normal.
  std::unique_ptr<Child> board = StartBoard(dir, port);
  TelnetClient caller(port);
  if (!board || !LogOn(caller, "ann lee", "pass") || !caller.WaitFor(kill_run::kMainMenu) ||
      !kill_run::Goodbye(caller))
    totals.faults.push_back("the call after the last kill went astray\n" + caller.printed());
  return totals;
}

namespace kill_run {

// One change of the sysop's file maintenance, the board killed a moment
// after the keys that make it: what leads there from the sysop's file menu,
// those keys, and the names of the files it changes.
struct FileChange {
  std::string what;
  // From the sysop's file menu to the change, with a directory holding
  // NEWS.TXT for an upload.
  std::function<bool(TelnetClient&, const std::string& sent)> lead;
  std::string keys;
  std::vector<std::string> names;
};

inline const std::vector<FileChange>& FileChanges() {
  static const std::vector<FileChange> changes = {
      {"an install",
       [](TelnetClient& c, const std::string&) {
         return AnswerKey(c, 'i', "File Name: ") &&
                AnswerLine(c, "waiting.txt", "Which Section? ") &&
                AnswerLine(c, "2", "Description -> ") && TypeShown(c, "killed");
       },
       "\r",
       {"WAITING.TXT"}},
      {"a rename",
       [](TelnetClient& c, const std::string&) {
         return AnswerKey(c, 'e', "File Name: ") && AnswerLine(c, "guide.tgz", kMessageMenu) &&
                AnswerLine(c, "1", "New File Name: ") && TypeShown(c, "guide2.tgz");
       },
       "\r",
       {"GUIDE.TGZ", "GUIDE2.TGZ"}},
      {"a section change",
       [](TelnetClient& c, const std::string&) {
         return AnswerKey(c, 'e', "File Name: ") && AnswerLine(c, "welcome.zip", kMessageMenu) &&
                AnswerLine(c, "2", "Which Section? ") && TypeShown(c, "2");
       },
       "\r",
       {"WELCOME.ZIP"}},
      {"a new description",
       [](TelnetClient& c, const std::string&) {
         return AnswerKey(c, 'e', "File Name: ") && AnswerLine(c, "readme.txt", kMessageMenu) &&
                AnswerLine(c, "3", "Description -> ") &&
                AnswerLine(c, "killed", "New Description OK? (Y/N) ");
       },
       "y",
       {"README.TXT"}},
      {"a removal",
       [](TelnetClient& c, const std::string&) {
         return AnswerKey(c, 'e', "File Name: ") && AnswerLine(c, "scripts.zip", kMessageMenu) &&
                TypeShown(c, "4");
       },
       "\r",
       {"SCRIPTS.ZIP"}},
      {"an upload's listing",
       [](TelnetClient& c, const std::string& sent) {
         return AnswerKey(c, '\r', kFileMenu) && AnswerKey(c, 'u', kMessageMenu) &&
                AnswerKey(c, 'z', "File Name: ") && AnswerLine(c, "news.txt", "File Name: ") &&
                AnswerLine(c, "", "(Y/N)? ") && AnswerKey(c, 'y', "to cancel the upload.") &&
                c.RunOnLine({"/usr/bin/sz", "--quiet", "NEWS.TXT"}, sent, "/dev/null") == 0 &&
                c.WaitFor("Description -> ") && TypeShown(c, "killed");
       },
       "\r",
       {"NEWS.TXT"}},
  };
  return changes;
}

}  // namespace kill_run

// Each change of the sysop's file maintenance once, one after another on one
// starter board (with WAITING.TXT in the uploads directory), the board
// killed a moment after the keys that make each (up to `delay` later, drawn
// anew each time) and started again for the next; a normal call at the end.
inline KillRunTotals KillDuringFileChanges(std::chrono::milliseconds delay, uint32_t seed) {
  KillRunTotals totals;
  signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, delay.count());
  TempDir sent;
  sent.Write("NEWS.TXT", "News of the kill test.\r\n");
  TempDir dir;
  const uint16_t port = FreePort();
  if (!LayOutBoard(dir, port)) {
    totals.faults.push_back("the starter board could not be laid out");
    return totals;
  }
  kill_run::StoreCallers(dir);
  dir.Write("FILES/UPLOADS/WAITING.TXT", "Waiting for the sysop.\r\n");
  // The files the changes so far were making: only they may be what the
  // index, the listings and the disk disagree about.
  std::vector<std::string> changed;
  for (const kill_run::FileChange& change : kill_run::FileChanges()) {
    const std::string where = "killed during " + change.what;
    std::unique_ptr<Child> board = StartBoard(dir, port);
    if (!board) {
      totals.faults.push_back(where + ": the board did not start\n" + dir.Read("orbinex.out"));
      return totals;
    }
    {
      TelnetClient sysop(port, {"-8"});
      ++totals.calls_begun;
      if (!(LogOn(sysop, "sysop", "syspass") && sysop.WaitFor(kill_run::kMainMenu) &&
            AnswerKey(sysop, 'f', kill_run::kFileMenu) &&
            AnswerKey(sysop, '#', kill_run::kMessageMenu) && change.lead(sysop, sent.path()))) {
        totals.faults.push_back(where + ": the change was never reached\n" + sysop.printed());
        return totals;
      }
      sysop.Type(change.keys);
      std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
      kill(-board->pid(), SIGKILL);
      board->Wait();
    }
    ++totals.kills;
    changed.insert(changed.end(), change.names.begin(), change.names.end());
    totals.files_checked += static_cast<int>(ReadBoardFiles(dir.path()).size());
    std::vector<std::string> faults = DataFileFaults(dir.path());
    for (const Finding& finding : CheckBoard(dir.path()).findings) {
      const std::string line = FindingLine(finding);
      bool named = false;
      for (const std::string& name : changed)
        named = named || line.find(name) != std::string::npos;
      if (!named) faults.push_back("orbinex-check names another file: " + line);
    }
    for (const std::string& fault : faults)
      totals.faults.push_back(where + ": " + fault);
  }
  std::unique_ptr<Child> board = StartBoard(dir, port);
  TelnetClient caller(port);
  if (!board || !LogOn(caller, "ann lee", "pass") || !caller.WaitFor(kill_run::kMainMenu) ||
      !kill_run::Goodbye(caller))
    totals.faults.push_back("the call after the last kill went astray\n" + caller.printed());
  return totals;
}

}  // namespace e2e
