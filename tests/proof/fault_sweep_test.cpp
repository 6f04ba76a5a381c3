// Every file operation of every scripted whole call fails in turn: the call
// runs once for each N up to its last operation, in a child process of its
// own (the file-error stop ends the process), with the Nth operation failing
// by EIO or ENOSPC. After each run the board has ended through the file-error
// stop naming the file (or gone on, where the failed operation was a probe
// whose failure the board answers: a file it may do without), and every data
// file parses and holds a state that some step of the whole call left:
// never a torn record, never a missing file.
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
  count.observe = [&](uint64_t, FileOperation, const std::string&, bool) {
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
};

// One run in a child process with the Nth operation failing. The child tells
// its board directory and the failed operation on its standard error, as
// lines "DIR ..." and "FAULT op path", among the board's own report.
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
  uint64_t files_checked = 0;
};

void Sweep(const WholeCall& call, SweepTotals& totals) {
  const CleanRun clean = RunClean(call);
  ASSERT_GT(clean.operations, 0u) << call.name;
  for (uint64_t nth = 1; nth <= clean.operations; ++nth) {
    const int error = nth % 2 ? EIO : ENOSPC;
    const FaultedRun run = RunFaulted(call, nth, error);
    const std::string where = call.name + ", operation " + std::to_string(nth) + " (" +
                              std::string(platform::FileOperationName(run.operation)) + " " +
                              run.path + ")";
    ASSERT_FALSE(run.dir.empty()) << where << ": the child did not start";
    ++totals.runs;
    EXPECT_TRUE(run.fired) << where << ": the operation was never made";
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
    totals.files_checked += files.size();
    // The whole call's states hold where the run went the call's way up to
    // the stop; where the board went on, its own way, nothing may be lost.
    for (const std::string& wrong :
         code == 2 ? clean.states.Strangers(files) : clean.states.Losses(files))
      ADD_FAILURE() << where << ": " << wrong;
    std::error_code ignored;
    std::filesystem::remove_all(run.dir, ignored);
    if (::testing::Test::HasFailure()) return;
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
      "fault sweep, %s: %lu operations failed (%lu through the file-error stop), "
      "%lu data files checked, %.1f s\n",
      GetParam().name.c_str(), static_cast<unsigned long>(totals.runs),
      static_cast<unsigned long>(totals.stops), static_cast<unsigned long>(totals.files_checked),
      seconds);
}

INSTANTIATE_TEST_SUITE_P(WholeCalls, FaultSweep, ::testing::ValuesIn(WholeCalls()),
                         [](const ::testing::TestParamInfo<WholeCall>& info) {
                           return TestName(info.param);
                         });

}  // namespace
