// The built program killed with SIGKILL at random moments while callers
// register, write messages and delete them, one after another over telnet.
// After each kill every data file parses and every record is whole (what
// orbinex-check finds, a short record tail, a text line without CR LF), the
// stored caller and every registered one are still there, and the next start
// answers the next caller. The end-to-end test runs a few kills; the
// benchmark runs a few hundred.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// The calls in turn: a registration, the stored caller writing herself a
// message, and her deleting it from her mailbox at the next log-on.
inline bool PlayCall(TelnetClient& caller, int n) {
  switch (n % 3) {
    case 0:
      return Register(caller, NewCallerName(n / 3), "secret") && caller.WaitFor(kMainMenu) &&
             Goodbye(caller);
    case 1:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor(kMainMenu) &&
             AnswerKey(caller, 'm', kMessageMenu) && AnswerKey(caller, 'e', "A Message To: ") &&
             AnswerLine(caller, "ann lee", "Subject (14 Character Maximum): ") &&
             AnswerLine(caller, "note", "Which Section (List = ?): ") &&
             AnswerLine(caller, "1", "?): ") && AnswerKey(caller, 'p', "  Continue (Y/N)? ") &&
             AnswerKey(caller, 'y', " 1: ") && AnswerLine(caller, "A note to self.", " 2: ") &&
             AnswerKey(caller, '\r', "Select Option: ") && AnswerKey(caller, 's', kMessageMenu) &&
             AnswerKey(caller, '\r', kMainMenu) && Goodbye(caller);
    default:
      return LogOn(caller, "ann lee", "pass") && caller.WaitFor("(S)ee Replies -> ") &&
             AnswerKey(caller, 'd', kMainMenu) && Goodbye(caller);
  }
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
  StoreCaller(dir);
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
        TelnetClient caller(port);
        if (caller.printed().find("Escape character is") == std::string::npos) break;
        ++totals.calls_begun;
        if (!killed && kill_run::PlayCall(caller, next_call++)) ++totals.calls_whole;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    killed = true;
    kill(-board->pid(), SIGKILL);
    board->Wait();
    board.reset();
    callers.join();
    ++totals.kills;
    for (const std::string& fault : DataFileFaults(dir.path()))
      totals.faults.push_back(where + ": " + fault);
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

}  // namespace e2e
