#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/dos/dos_file.h"
#include "platform/lines/line_hand_off.h"
#include "platform/process/child_command.h"
#include "tests/harness/small_disk.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A line device in its plainest form over the real hand-off, as the virtual
// modem is without telnet and a socket: its thread hands the caller's typing
// over while the hand-off takes it and collects what goes to the caller. The
// caller reads at most `limit` bytes; the device has room for a child's
// output while fewer than 4 KiB of it wait for the caller.
class TestDevice {
 public:
  TestDevice() {
    hand_off.Attach(&uart);
    hand_off.SetModemStatus({true, true, false, true});
    thread_ = std::thread([this] { Run(); });
  }
  ~TestDevice() {
    stopping_ = true;
    hand_off.Wake();
    thread_.join();
    hand_off.Attach(nullptr);
  }

  void Type(std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      typed_.append(bytes);
    }
    hand_off.Wake();
  }
  void DropCarrier() { hand_off.SetModemStatus({true, true, false, false}); }
  void Accept(size_t limit) {
    limit_ = limit;
    hand_off.Wake();
  }
  // What the caller has read.
  std::string Output() {
    std::lock_guard lock(mutex_);
    return output_.substr(0, std::min(output_.size(), limit_.load()));
  }
  // Waits (bounded) until the caller has read this text.
  bool WaitForOutput(std::string_view text) {
    for (int i = 0; i < 2000; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }

  LineHandOff hand_off;
  testing::RecordingPort uart;

 private:
  void Run() {
    while (!stopping_) {
      std::string collected;
      {
        std::lock_guard lock(mutex_);
        if (!hand_off.HoldsInput() && !typed_.empty()) {
          const size_t n = std::min<size_t>(typed_.size(), 4096);
          hand_off.Deliver(std::string_view(typed_).substr(0, n));
          typed_.erase(0, n);
        }
      }
      hand_off.Collect(collected);
      {
        std::lock_guard lock(mutex_);
        output_ += collected;
        const size_t read = std::min(output_.size(), limit_.load());
        hand_off.SetOutputRoom(output_.size() - read < 4096);
      }
      std::vector<pollfd> fds{hand_off.WakePollFd()};
      hand_off.Poll(fds, 10);
    }
  }

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> limit_{SIZE_MAX};
  std::mutex mutex_;
  std::string typed_;
  std::string output_;
};

// A board directory with scripts, and a runner over a local screen.
struct RunnerRig {
  // The board reads nothing while its child runs: the caller's bytes wait in
  // the hand-off, and what waits when the child starts is its first input.
  RunnerRig() {
    unsetenv("COMSPEC");
    line.uart.SetRoom(0);
  }
  void Script(std::string_view name, std::string_view body, mode_t mode = 0755) {
    dir.WriteProgram(name, "#!/bin/sh\n" + std::string(body), mode);
  }
  ChildRequest Request(std::string command, ChildStreams streams,
                       std::vector<std::string> arguments = {}) {
    ChildRequest r;
    r.command = std::move(command);
    r.arguments = std::move(arguments);
    r.directory = dir.path();
    r.streams = streams;
    return r;
  }
  ChildResult RunOnLine(const ChildRequest& request) {
    return runner.RunOnLine(request, line.hand_off);
  }

  TempDir dir;
  TextScreen screen;
  RealProgramRunner runner{screen};
  TestDevice line;
};

// Gone, or a zombie nobody reaps (a container's first process may not).
bool ProcessGone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat = [&] {
    std::string text;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char buffer[512];
      text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
      std::fclose(f);
    }
    return text;
  }();
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(ChildProcess, ExitCodesAndDosErrors) {
  RunnerRig rig;
  rig.Script("THREE.BAT", "exit 3\n");
  rig.Script("SIGNAL.BAT", "kill -TERM $$\n");
  rig.dir.Write("DATA.TXT", "text\n");
  rig.dir.WriteProgram("JUNK.COM", std::string("\x7f"
                                               "ELF junk",
                                               9));
  struct Case {
    const char* what;
    std::string command;
    ChildStreams streams;
    ChildResult result;
  };
  const std::vector<Case> cases = {
      {"an exit code", "THREE.BAT", ChildStreams::kConsole, {0, 3, false}},
      {"an exit code on the line", "THREE.BAT", ChildStreams::kTerminal, {0, 3, false}},
      {"an exit code through pipes", "THREE.BAT", ChildStreams::kPipes, {0, 3, false}},
      {"ended by a signal", "SIGNAL.BAT", ChildStreams::kPipes, {0, 128 + SIGTERM, false}},
      {"not found", "NODOOR.COM", ChildStreams::kConsole, {2, 0, false}},
      {"not found, on the line", "NODOOR.COM", ChildStreams::kTerminal, {2, 0, false}},
      {"no program", "DATA.TXT", ChildStreams::kPipes, {EACCES, 0, false}},
  };
  for (const Case& test : cases) {
    const ChildRequest request = rig.Request(test.command, test.streams);
    const ChildResult result =
        test.streams == ChildStreams::kConsole ? rig.runner.Run(request) : rig.RunOnLine(request);
    EXPECT_EQ(result, test.result) << test.what;
  }
  // A batch file that is not there runs the interpreter, which tells the
  // caller and fails by itself.
  const ChildResult missing = rig.RunOnLine(rig.Request("NODOOR.BAT", ChildStreams::kTerminal));
  EXPECT_EQ(missing.dos_error, 0);
  EXPECT_NE(missing.exit_code, 0);
  EXPECT_TRUE(rig.line.WaitForOutput("NODOOR.BAT: No such file")) << rig.line.Output();
  // A current directory that is not there fails in the child, after the
  // fork: the failure still comes back as the DOS error.
  ChildRequest nowhere = rig.Request("/bin/true", ChildStreams::kPipes);
  nowhere.directory = rig.dir.File("NOWHERE");
  EXPECT_EQ(rig.RunOnLine(nowhere), (ChildResult{2, 0, false}));
  // A program the kernel cannot run is handed to the interpreter, which
  // reports what it cannot read as a failure of its own.
  EXPECT_NE(rig.RunOnLine(rig.Request("JUNK.COM", ChildStreams::kPipes)).exit_code, 0);
  // An interpreter that is not there fails every run, as a missing COMMAND.COM did.
  setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  EXPECT_EQ(rig.runner.Run(rig.Request("THREE.BAT", ChildStreams::kConsole)),
            (ChildResult{2, 0, false}));
  unsetenv("COMSPEC");
  // A line run without a line to run on.
  EXPECT_EQ(rig.runner.Run(rig.Request("THREE.BAT", ChildStreams::kTerminal)).dos_error, ENODEV);
}

TEST(ChildProcess, CallerTextNeverBecomesAnOptionARedirectionOrACommand) {
  RunnerRig rig;
  // Each argument on a line of its own, as the program got it.
  const std::string record = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > ARGS.TXT\n";
  rig.Script("DOOR.BAT", record);
  rig.dir.WriteProgram("PLAIN.BAT", record, 0644);
  const std::vector<std::string> arguments = {
      "NAME WITH BLANKS", "-rf",           "\"quoted\"", "it's", "a;b",
      "$(touch PWNED)",   "`touch PWNED`", ">out",       "*"};
  std::string expected;
  for (const std::string& a : arguments)
    expected += "[" + a + "]\n";
  for (const char* comspec : {"", "/usr/bin/bash"}) {
    setenv("COMSPEC", comspec, 1);
    for (const char* command : {"DOOR.BAT", "PLAIN.BAT"}) {
      const ChildResult result =
          rig.RunOnLine(rig.Request(command, ChildStreams::kPipes, arguments));
      EXPECT_EQ(result, (ChildResult{0, 0, false})) << command << " COMSPEC=" << comspec;
      EXPECT_EQ(rig.dir.Read("ARGS.TXT"), expected) << command << " COMSPEC=" << comspec;
      EXPECT_FALSE(rig.dir.Exists("PWNED"));
      EXPECT_FALSE(rig.dir.Exists("out"));
    }
  }
  unsetenv("COMSPEC");
}

TEST(ChildProcess, TheChildGetsNothingOfTheBoardsButItsEnvironment) {
  RunnerRig rig;
  // Descriptors the board might hold: a data file opened without
  // close-on-exec (as a careless library would) and a listening socket.
  const std::string secret = rig.dir.File("USERIDS.BBS");
  rig.dir.Write("USERIDS.BBS", "secret");
  const int leaky = open(secret.c_str(), O_RDONLY);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(leaky, 0);
  ASSERT_GE(listener, 0);
  // Signal dispositions and a mask the child must not inherit.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved_usr1 {};
  sigaction(SIGUSR1, &ignore, &saved_usr1);
  sigset_t usr2;
  sigset_t saved_mask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, &saved_mask);
  setenv("ORBINEX_TEST_KEPT", "kept", 1);

  rig.Script("LOOK.BAT",
             "for f in /proc/$$/fd/*; do echo \"$(readlink $f)\"; done > FDS.TXT\n"
             "echo \"$TERM $ORBINEX_TEST_KEPT\" > ENV.TXT\n"
             // The shell blocks signals for moments of its own; what it was
             // given shows in the program it becomes.
             "exec grep -E 'SigBlk|SigIgn' /proc/self/status > SIGNALS.TXT\n");
  for (ChildStreams streams :
       {ChildStreams::kConsole, ChildStreams::kTerminal, ChildStreams::kPipes}) {
    ChildRequest request = rig.Request("LOOK.BAT", streams);
    request.environment = {"TERM=ansi"};
    const ChildResult result =
        streams == ChildStreams::kConsole ? rig.runner.Run(request) : rig.RunOnLine(request);
    EXPECT_EQ(result.dos_error, 0);
    const std::string fds = rig.dir.Read("FDS.TXT");
    EXPECT_EQ(fds.find("USERIDS.BBS"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(rig.dir.Read("SIGNALS.TXT"),
              "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    EXPECT_EQ(rig.dir.Read("ENV.TXT"), "ansi kept\n");
  }
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGUSR1, &saved_usr1, nullptr);
  unsetenv("ORBINEX_TEST_KEPT");
  close(leaky);
  close(listener);
}

TEST(ChildProcess, AnInteractiveChildHasATerminalOnTheLine) {
  RunnerRig rig;
  rig.Script("ASK.BAT",
             "[ -t 0 ] && [ -t 1 ] && echo terminal\n"
             "stty size\n"
             "printf '\\033[2J\\033[1;31mRED\\033[0m\\n'\n"
             "printf 'Name? '\n"
             "read name\n"
             "echo \"Hello, $name!\"\n");
  std::thread caller([&rig] {
    rig.line.WaitForOutput("Name? ");
    rig.line.Type("SYS\x08OP\r");
  });
  const ChildResult result = rig.RunOnLine(rig.Request("ASK.BAT", ChildStreams::kTerminal));
  caller.join();
  EXPECT_EQ(result, (ChildResult{0, 0, false}));
  // The terminal echoes the caller's keys and ends lines with CR LF; the
  // caller's backspace erases, whichever erase key the terminal has.
  EXPECT_EQ(rig.line.Output(),
            "terminal\r\n24 80\r\n\x1b[2J\x1b[1;31mRED\x1b[0m\r\nName? SYS\x08 \x08OP\r\n"
            "Hello, SYOP!\r\n");
  // The sysop sees the same through the console's ANSI interpreter: no
  // escape byte reaches a cell.
  EXPECT_EQ(rig.screen.RowText(1), "RED");
  EXPECT_EQ(rig.screen.ReadCell(1, 1).attribute, 0x0C);
  EXPECT_EQ(rig.screen.RowText(2), "Name? SYOP");
  EXPECT_EQ(rig.screen.RowText(3), "Hello, SYOP!");
}

TEST(ChildProcess, PipesCarryEveryByteAsItIs) {
  RunnerRig rig;
  std::string bytes;
  for (int round = 0; round < 512; ++round)
    for (int b = 0; b < 256; ++b)
      bytes += static_cast<char>(b);
  rig.Script("ECHO.BAT", "echo status >&2\nhead -c " + std::to_string(bytes.size()) + "\n");
  rig.line.Type(bytes);
  const ChildResult result = rig.RunOnLine(rig.Request("ECHO.BAT", ChildStreams::kPipes));
  EXPECT_EQ(result, (ChildResult{0, 0, false}));
  EXPECT_TRUE(rig.line.Output() == bytes) << rig.line.Output().size() << " bytes came back";
  // Standard error is the sysop's, as a transfer program's status was.
  EXPECT_EQ(rig.screen.RowText(1), "status");
}

// What the board had received but not read comes before what waits in the
// hand-off: the child reads the caller's bytes in the order they came.
TEST(ChildProcess, TheBoardsUnreadBytesAreTheChildsFirstInput) {
  RunnerRig rig;
  rig.Script("ECHO.BAT", "head -c 18\n");
  rig.line.Type("then this");
  ChildRequest request = rig.Request("ECHO.BAT", ChildStreams::kPipes);
  request.first_input = std::string("unread\xff\r\0", 9);
  EXPECT_EQ(rig.RunOnLine(request), (ChildResult{0, 0, false}));
  EXPECT_EQ(rig.line.Output(), std::string("unread\xff\r\0then this", 18));
}

TEST(ChildProcess, OutputWaitsForTheCallerAndNothingIsLost) {
  RunnerRig rig;
  rig.Script("FLOOD.BAT", "seq 1 20000\n");
  rig.line.Accept(0);
  std::thread reader([&rig] {
    std::this_thread::sleep_for(milliseconds(200));
    rig.line.Accept(SIZE_MAX);
  });
  const ChildResult result = rig.RunOnLine(rig.Request("FLOOD.BAT", ChildStreams::kPipes));
  reader.join();
  EXPECT_EQ(result, (ChildResult{0, 0, false}));
  std::string expected;
  for (int i = 1; i <= 20000; ++i)
    expected += std::to_string(i) + "\n";
  EXPECT_TRUE(rig.line.Output() == expected) << rig.line.Output().size();
}

struct Hangup {
  const char* what;
  const char* body;
  ChildStreams streams;
  int exit_code;
  bool stuck_caller;  // the caller reads nothing
};

TEST(ChildProcess, CarrierLossEndsTheChildAndItsProcessGroup) {
  const std::vector<Hangup> cases = {
      {"a door", "sleep 30 &\necho $! > KID\nwait\n", ChildStreams::kTerminal, 128 + SIGHUP, false},
      {"a door that ignores SIGHUP", "trap '' HUP\nsleep 30 &\necho $! > KID\nwait\n",
       ChildStreams::kTerminal, 128 + SIGKILL, false},
      {"a flood nobody reads", "sleep 30 &\necho $! > KID\nyes\n", ChildStreams::kPipes,
       128 + SIGHUP, true},
      {"a flood that ignores SIGHUP", "trap '' HUP\nsleep 30 &\necho $! > KID\nyes\n",
       ChildStreams::kTerminal, 128 + SIGKILL, true},
  };
  for (const Hangup& test : cases) {
    RunnerRig rig;
    rig.Script("DOOR.BAT", test.body);
    if (test.stuck_caller) rig.line.Accept(0);
    // Input the child never reads piles up at the caller's end, not in the board.
    rig.line.Type(std::string(1 << 20, 'x'));
    steady_clock::time_point dropped{};
    std::thread hangup([&] {
      while (!rig.dir.Exists("KID"))
        std::this_thread::sleep_for(milliseconds(5));
      std::this_thread::sleep_for(milliseconds(50));
      dropped = steady_clock::now();
      rig.line.DropCarrier();
    });
    const ChildResult result = rig.RunOnLine(rig.Request("DOOR.BAT", test.streams));
    const steady_clock::time_point returned = steady_clock::now();
    hangup.join();
    const auto took = returned - dropped;
    EXPECT_EQ(result, (ChildResult{0, test.exit_code, true})) << test.what;
    // Within the grace (and a margin for a loaded machine), never later.
    EXPECT_LT(took, milliseconds(kChildGraceMs + 1500)) << test.what;
    const pid_t kid = static_cast<pid_t>(std::atoi(rig.dir.Read("KID").c_str()));
    ASSERT_GT(kid, 0);
    for (int i = 0; i < 100 && !ProcessGone(kid); ++i)
      std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(ProcessGone(kid)) << test.what;
  }
}

// A captured run: the child reads nothing, and what it writes on its
// standard output and error comes to the request's output in order, all of
// it, even after the child has ended; an output that wants no more ends it,
// chatty or quiet, with what it left in its group.
TEST(ChildProcess, ACapturedRunHandsOverWhatTheChildWrites) {
  RunnerRig rig;
  rig.Script("VIEW.BAT",
             "read -r answer || echo \"no input\"\n"
             "printf 'out\\n'\nprintf 'err\\n' >&2\n"
             "i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done\nexit 3\n");
  std::string taken;
  ChildRequest request = rig.Request("VIEW.BAT", ChildStreams::kCaptured);
  request.output = [&taken](std::string_view bytes) {
    taken += bytes;
    return true;
  };
  EXPECT_EQ(rig.runner.Run(request), (ChildResult{0, 3, false}));
  std::string expected = "no input\nout\nerr\n";
  for (int i = 0; i < 2000; ++i)
    expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(taken, expected);

  struct Case {
    const char* what;
    const char* body;
  };
  for (const Case& k : {Case{"chatty", "sleep 30 &\necho $! > KID\nyes\n"},
                        Case{"quiet", "sleep 30 &\necho $! > KID\necho begun\nwait\n"}}) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(rig.dir.File("KID"));
    rig.Script("VIEW.BAT", k.body);
    ChildRequest endless = rig.Request("VIEW.BAT", ChildStreams::kCaptured);
    endless.output = [&rig](std::string_view) { return !rig.dir.Exists("KID"); };
    EXPECT_EQ(rig.runner.Run(endless), (ChildResult{0, 128 + SIGHUP, true}));
    const pid_t kid = static_cast<pid_t>(std::atoi(rig.dir.Read("KID").c_str()));
    ASSERT_GT(kid, 0);
    for (int i = 0; i < 100 && !ProcessGone(kid); ++i)
      std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(ProcessGone(kid));
  }
}

TEST(ChildProcess, TheBoardEndingEndsTheChild) {
  RunnerRig rig;
  rig.Script("WAIT.BAT", "touch STARTED\nsleep 30\n");
  std::atomic<bool> stop{false};
  for (ChildStreams streams : {ChildStreams::kConsole, ChildStreams::kTerminal}) {
    std::filesystem::remove(rig.dir.File("STARTED"));
    stop = false;
    ChildRequest request = rig.Request("WAIT.BAT", streams);
    request.stop = {&stop};
    std::thread ender([&] {
      while (!rig.dir.Exists("STARTED"))
        std::this_thread::sleep_for(milliseconds(5));
      stop = true;
    });
    const ChildResult result =
        streams == ChildStreams::kConsole ? rig.runner.Run(request) : rig.RunOnLine(request);
    ender.join();
    EXPECT_EQ(result, (ChildResult{0, 128 + SIGHUP, true})) << static_cast<int>(streams);
  }
  // The board's ending signals kill whatever runs, from any thread.
  std::filesystem::remove(rig.dir.File("STARTED"));
  std::thread killer([&] {
    while (!rig.dir.Exists("STARTED"))
      std::this_thread::sleep_for(milliseconds(5));
    KillRunningChildren();
  });
  const ChildResult result = rig.RunOnLine(rig.Request("WAIT.BAT", ChildStreams::kPipes));
  killer.join();
  EXPECT_EQ(result, (ChildResult{0, 128 + SIGKILL, false}));
}

// A receive that eats into the room the board keeps for its own files is
// ended as a lost carrier ends it, on the line and at the console alike; one
// that leaves the room runs to its end.
TEST(ChildProcess, AChildIsEndedWhenTheFreeSpaceFallsBelowItsFloor) {
  static constexpr uint64_t kFloor = 1024 * 1024;
  ORBINEX_ON_SMALL_DISK(kFloor + 512 * 1024, [](const std::string& disk) {
    RunnerRig rig;
    rig.Script("RECEIVE.BAT",
               "while :; do head -c 16384 /dev/zero >> BIG || exit 1; "
               "[ $(wc -c < BIG) -ge $1 ] && exit 0; sleep 0.01; done\n");
    for (ChildStreams streams : {ChildStreams::kConsole, ChildStreams::kPipes}) {
      SCOPED_TRACE(static_cast<int>(streams));
      for (const bool fits : {true, false}) {
        std::filesystem::remove(rig.dir.File("BIG"));
        ChildRequest request = rig.Request("RECEIVE.BAT", streams, {fits ? "65536" : "4000000"});
        request.keep_free = {disk, kFloor};
        const ChildResult result =
            streams == ChildStreams::kConsole ? rig.runner.Run(request) : rig.RunOnLine(request);
        if (fits) {
          EXPECT_EQ(result, (ChildResult{0, 0, false, false}));
          EXPECT_EQ(std::filesystem::file_size(rig.dir.File("BIG")), 65536u);
        } else {
          EXPECT_EQ(result, (ChildResult{0, 128 + SIGHUP, true, true}));
          // Ended once it had crossed the floor, a few writes at most after.
          const uint64_t free = FreeDiskBytes(disk).value_or(0);
          EXPECT_LT(free, kFloor);
          EXPECT_GT(free, kFloor - 256 * 1024);
        }
      }
    }
  });
}

// While a line run's child runs, the board's work is called on the board's
// own thread; once it asks for the line back, the child is ended as on a
// lost carrier, and the board's work is not called again.
TEST(ChildProcess, TheBoardAskingForTheLineEndsTheChild) {
  RunnerRig rig;
  rig.Script("WAIT.BAT", "touch STARTED\nsleep 30\n");
  for (ChildStreams streams : {ChildStreams::kTerminal, ChildStreams::kPipes}) {
    std::filesystem::remove(rig.dir.File("STARTED"));
    ChildRequest request = rig.Request("WAIT.BAT", streams);
    const std::thread::id board_thread = std::this_thread::get_id();
    int calls = 0;
    int calls_after_asking = 0;
    bool asked = false;
    request.while_running = [&] {
      EXPECT_EQ(std::this_thread::get_id(), board_thread);
      ++calls;
      if (asked) ++calls_after_asking;
      asked = asked || rig.dir.Exists("STARTED");
      return asked;
    };
    EXPECT_EQ(rig.RunOnLine(request), (ChildResult{0, 128 + SIGHUP, true}))
        << static_cast<int>(streams);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(calls_after_asking, 0);
  }
}

// A sysop's terminal played by a pseudo-terminal the test holds.
class FakeConsole final : public ConsoleHandover {
 public:
  FakeConsole() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios modes {};
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  ~FakeConsole() override {
    close(slave_);
    close(master_);
  }
  int InputDescriptor() const override { return slave_; }
  int OutputDescriptor() const override { return slave_; }
  void Suspend() override { events.push_back("suspend"); }
  void Resume() override { events.push_back("resume"); }
  std::string Shown() {
    std::string out;
    char buffer[256];
    fcntl(master_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  bool Raw() const {
    struct termios modes {};
    tcgetattr(slave_, &modes);
    return (modes.c_lflag & ICANON) == 0;
  }

  std::vector<std::string> events;

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(ChildProcess, ALocalRunHasTheConsoleAndGivesItBackAsItWas) {
  RunnerRig rig;
  FakeConsole console;
  rig.runner.SetConsole(&console);
  // The child writes to the terminal itself and leaves it in another mode.
  rig.Script("SHELL.BAT", "echo on the console\nstty sane\n");
  ASSERT_TRUE(console.Raw());
  const ChildResult result = rig.runner.Run(rig.Request("SHELL.BAT", ChildStreams::kConsole));
  EXPECT_EQ(result, (ChildResult{0, 0, false}));
  EXPECT_EQ(console.events, (std::vector<std::string>{"suspend", "resume"}));
  EXPECT_TRUE(console.Raw());
  EXPECT_NE(console.Shown().find("on the console"), std::string::npos);
  // Nothing of it went through the board's screen.
  EXPECT_EQ(rig.screen.RowText(1), "");
}

// A program started and not waited for (the page command): it runs with
// its settings in the board directory, with /dev/null for its input, and is
// no child of the board's, so nothing is left to reap; one that cannot be
// started says why, as a run does.
TEST(ChildProcess, AProgramStartedAndNotWaitedForLeavesNothingToReap) {
  TempDir dir;
  dir.WriteProgram("tell-sysop",
                   "#!/bin/sh\nread line; echo \"$ORBINEX_CALLER:$1:$?:$(pwd)\" > told.tmp\n"
                   "mv told.tmp told\n");
  ChildRequest request;
  request.command = "tell-sysop";
  request.arguments = {"--by mail"};
  request.directory = dir.path();
  request.environment = {"ORBINEX_CALLER=ANN LEE"};
  EXPECT_EQ(StartDetached(request), 0);
  const auto until = steady_clock::now() + std::chrono::seconds(20);
  while (!dir.Exists("told") && steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(5));
  // read at the end of /dev/null fails: 1.
  EXPECT_EQ(dir.Read("told"),
            "ANN LEE:--by mail:1:" + std::filesystem::canonical(dir.path()).string() + "\n");
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  request.command = "no-such-program";
  EXPECT_EQ(StartDetached(request), kDosFileNotFound);
}

}  // namespace
}  // namespace platform