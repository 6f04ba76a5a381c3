// Every file operation of every scripted whole call fails in turn: the call
// runs once for each N up to its last operation, in a child process of its
// own (the file-error stop ends the process), with the Nth operation failing.
// A full disk (ENOSPC at every operation a full disk can fail: a create, a
// write, a flush, a close, a rename) never stops the board: it refuses what
// it cannot store and goes on, leaves no temporary file, every data file
// whole and agreeing with the others (orbinex-check finds nothing), and the
// next call is normal. A failing disk (EIO, at every other write and at each
// read and open) ends the board through the file-error stop naming the file
// (or the board goes on, where the failed operation was a probe whose failure
// it answers: a file it may do without), and every data file parses and
// holds a state that some step of the whole call left: never a torn record,
// never a missing file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/file_faults.h"
#include "tests/harness/board_files.h"
#include "tests/harness/whole_calls.h"

namespace {

using platform::FileOperation;

// The clean run, in this process: the number of operations the call makes
// and every state of every data file before each of them and at the end.
struct CleanRun {
  uint64_t operations = 0;
  std::vector<FileOperation> kinds;  // of operation 1, 2, ...
  FileStates states;
  size_t steps = 0;
};

CleanRun RunClean(const WholeCall& call) {
  CleanRun clean;
  BoardHarness h(FixtureOptions());
  LayFixtureBoard(h.dir());
  const std::string dir = h.dir().path();
  clean.states.Add(ReadBoardFiles(dir));
  platform::FileFault count;
  count.observe = [&](uint64_t, FileOperation operation, const std::string&, bool) {
    clean.kinds.push_back(operation);
    clean.states.Add(ReadBoardFiles(dir));
  };
  platform::ArmFileFault(count);
  h.Start();
  const CallOutcome outcome = PlayCall(h, call);
  platform::DisarmFileFault();
  clean.operations = platform::CountedFileOperations();
  clean.steps = outcome.steps_done;
  clean.states.Add(ReadBoardFiles(dir));
  EXPECT_TRUE(outcome.whole) << call.name << ": the clean call went astray after step "
                             << outcome.steps_done;
  return clean;
}

struct FaultedRun {
  int status = -1;
  std::string dir;
  std::string report;  // the child's standard error, without the protocol lines
  FileOperation operation = FileOperation::kOpen;
  std::string path;  // of the failed operation
  bool fired = false;
  bool next_call_normal = false;  // looked at after a full disk only
};

// The operations a full disk can fail.
bool FullDiskFails(FileOperation operation) {
  return operation == FileOperation::kCreate || operation == FileOperation::kWrite ||
         operation == FileOperation::kFlush || operation == FileOperation::kClose ||
         operation == FileOperation::kRename;
}

// One run in a child process with the Nth operation failing. The child tells
// its board directory and the failed operation on its standard error, as
// lines "DIR ..." and "FAULT op path", among the board's own report; after
// a full disk it makes the next call and tells how it went ("NEXT CALL").
FaultedRun RunFaulted(const WholeCall& call, uint64_t nth, int error) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(pipe_fds[1], 2);
    {
      BoardHarness h(FixtureOptions());
      LayFixtureBoard(h.dir());
      dprintf(2, "DIR %s\n", h.dir().path().c_str());
      platform::FileFault fault = platform::FileFault::Nth(nth, error);
      fault.observe = [](uint64_t, FileOperation operation, const std::string& path, bool fails) {
        if (fails) dprintf(2, "FAULT %d %s\n", static_cast<int>(operation), path.c_str());
      };
      platform::ArmFileFault(fault);
      h.Start();
      PlayCall(h, call);
      platform::DisarmFileFault();
      if (error == ENOSPC && !h.Exited() && NextCallIsNormal(h)) dprintf(2, "NEXT CALL\n");
      _exit(0);
    }
  }
  close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  FaultedRun run;
  waitpid(pid, &run.status, 0);
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    if (line.rfind("DIR ", 0) == 0) {
      run.dir = line.substr(4);
    } else if (line == "NEXT CALL") {
      run.next_call_normal = true;
    } else if (line.rfind("FAULT ", 0) == 0) {
      const size_t space = line.find(' ', 6);
      run.operation = static_cast<FileOperation>(std::stoi(line.substr(6, space - 6)));
      run.path = line.substr(space + 1);
      run.fired = true;
    } else {
      run.report += line + "\n";
    }
  }
  return run;
}

// Operations whose failure the board may answer by going on: the probe of a
// file it can do without, and an erase or move it has its own answer to.
bool MayGoOn(FileOperation operation) {
  return operation == FileOperation::kOpen || operation == FileOperation::kErase ||
         operation == FileOperation::kRename;
}

struct SweepTotals {
  uint64_t runs = 0;
  uint64_t stops = 0;
  uint64_t full_disk = 0;
  uint64_t files_checked = 0;
};

// A full disk at one operation: the board went on, as if it had refused
// whatever needed the room, and left everything whole and in agreement.
void ExpectWentOn(const FaultedRun& run, const CleanRun& clean, const std::string& where) {
  ASSERT_TRUE(WIFEXITED(run.status)) << where << ": the board crashed\n" << run.report;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << where << ": a full disk stopped the board\n"
                                        << run.report;
  EXPECT_TRUE(run.next_call_normal) << where << ": the next call went astray";
  for (const std::string& temporary : TemporaryFiles(run.dir))
    ADD_FAILURE() << where << ": " << temporary << " is left behind";
  for (const std::string& fault : DataFileFaults(run.dir, false))
    ADD_FAILURE() << where << ": " << fault;
  for (const std::string& lost : clean.states.Losses(ReadBoardFiles(run.dir)))
    ADD_FAILURE() << where << ": " << lost;
}

// A failing disk at one operation: the file-error stop naming the file, or
// the board's own answer to a failed probe; every file as a step left it.
void ExpectStoppedOrAnswered(const FaultedRun& run, const CleanRun& clean, int error,
                             const std::string& where, SweepTotals& totals) {
  ASSERT_TRUE(WIFEXITED(run.status)) << where << ": the board crashed\n" << run.report;
  const int code = WEXITSTATUS(run.status);
  if (code == 2) {
    ++totals.stops;
    const std::string name = run.path.substr(run.path.find_last_of('/') + 1);
    EXPECT_NE(run.report.find("orbinex: file error: could not "), std::string::npos)
        << where << "\n"
        << run.report;
    EXPECT_NE(run.report.find(name + ": " + std::strerror(error)), std::string::npos)
        << where << ": the report does not name the file\n"
        << run.report;
  } else {
    EXPECT_EQ(code, 0) << where << "\n" << run.report;
    EXPECT_TRUE(MayGoOn(run.operation))
        << where << ": the board went on as if the operation had worked\n"
        << run.report;
  }
  for (const std::string& fault : DataFileFaults(run.dir))
    ADD_FAILURE() << where << ": " << fault;
  const BoardFiles files = ReadBoardFiles(run.dir);
  // The whole call's states hold where the run went the call's way up to
  // the stop; where the board went on, its own way, nothing may be lost.
  for (const std::string& wrong :
       code == 2 ? clean.states.Strangers(files) : clean.states.Losses(files))
    ADD_FAILURE() << where << ": " << wrong;
}

void Sweep(const WholeCall& call, SweepTotals& totals) {
  const CleanRun clean = RunClean(call);
  ASSERT_GT(clean.operations, 0u) << call.name;
  ASSERT_EQ(clean.kinds.size(), clean.operations) << call.name;
  for (uint64_t nth = 1; nth <= clean.operations; ++nth) {
    // Every operation a full disk can fail is failed so; half of them, and
    // every other operation, as a failing disk fails them.
    std::vector<int> errors;
    const bool full_disk = FullDiskFails(clean.kinds[nth - 1]);
    if (full_disk) errors.push_back(ENOSPC);
    if (!full_disk || nth % 2 == 1) errors.push_back(EIO);
    for (const int error : errors) {
      const FaultedRun run = RunFaulted(call, nth, error);
      const std::string where = call.name + ", operation " + std::to_string(nth) + " (" +
                                std::string(platform::FileOperationName(run.operation)) + " " +
                                run.path + ", " + (error == ENOSPC ? "disk full" : "EIO") + ")";
      ASSERT_FALSE(run.dir.empty()) << where << ": the child did not start";
      ++totals.runs;
      EXPECT_TRUE(run.fired) << where << ": the operation was never made";
      if (error == ENOSPC) {
        ++totals.full_disk;
        ExpectWentOn(run, clean, where);
      } else {
        ExpectStoppedOrAnswered(run, clean, error, where, totals);
      }
      totals.files_checked += ReadBoardFiles(run.dir).size();
      std::error_code ignored;
      std::filesystem::remove_all(run.dir, ignored);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

class FaultSweep : public ::testing::TestWithParam<WholeCall> {};

TEST_P(FaultSweep, EveryFileOperationFailsInTurnAndNothingIsLost) {
  const auto start = std::chrono::steady_clock::now();
  SweepTotals totals;
  Sweep(GetParam(), totals);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "fault sweep, %s: %lu operations failed (%lu on a full disk, %lu through the file-error "
      "stop), %lu data files checked, %.1f s\n",
      GetParam().name.c_str(), static_cast<unsigned long>(totals.runs),
      static_cast<unsigned long>(totals.full_disk), static_cast<unsigned long>(totals.stops),
      static_cast<unsigned long>(totals.files_checked), seconds);
}

INSTANTIATE_TEST_SUITE_P(WholeCalls, FaultSweep, ::testing::ValuesIn(WholeCalls()),
                         [](const ::testing::TestParamInfo<WholeCall>& info) {
                           return TestName(info.param);
                         });

}  // namespace
