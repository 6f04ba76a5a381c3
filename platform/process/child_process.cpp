// The runner: a plan made before fork (child_command.h), a child that does
// only async-signal-safe work between fork and exec (the board has threads),
// and a wait that serves the child's streams on the board's thread.
//
// Exit and stop are watched through a pidfd and waitid(WNOWAIT), so the
// child stays a zombie until the runner has done with its process group: a
// group id cannot be taken by another process while its leader is unreaped.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/console/text_screen.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/pc/wake_event.h"
#include "platform/process/child_command.h"
#include "platform/process/dos_bridge.h"
#include "platform/process/dos_emulator.h"

extern char** environ;

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kChunk = 4096;
constexpr int kIdleWorkMs = 20;
// How long the output of a child that has ended is waited for: a pty hands
// the last bytes over a moment after the write, and a left-behind process
// may hold the other end open for ever.
constexpr int kDrainQuietMs = 100;
constexpr uint64_t kDrainLimit = 256 * 1024;
constexpr int kDrainStepMs = 20;
// Without a pidfd the runner looks for the child's end this often.
constexpr int kExitPollMs = 10;
// A console run looks at the board's stop request this often.
constexpr int kStopPollMs = 50;
// How long a DOS emulator has to connect its COM port before the run is
// given up (DOSBox needs well under a second).
constexpr auto kDosConnectLimit = std::chrono::seconds(10);
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// The process groups of the children running now (tests run several boards
// in one process); read by KillRunningChildren in a signal handler.
std::array<std::atomic<pid_t>, 16> g_running{};

void Register(pid_t group) {
  for (std::atomic<pid_t>& slot : g_running) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}

void Unregister(pid_t group) {
  for (std::atomic<pid_t>& slot : g_running) {
    pid_t mine = group;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  // The descriptor is the caller's to close from now on.
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Everything the child needs between fork and exec, made beforehand.
struct ChildSetup {
  std::array<int, 3> streams{-1, -1, -1};
  bool new_session = false;      // setsid (line runs) or a process group (console runs)
  bool controlling_tty = false;  // standard input is a pty to make the controlling terminal
  bool detached = false;         // a grandchild the board does not wait for, nor end
  int foreground_fd = -1;        // the terminal whose foreground group the child becomes
  int error_fd = -1;             // the exec failure's errno goes here
  pid_t parent = 0;
  const char* directory = nullptr;
  const char* program = nullptr;
  char* const* argv = nullptr;
  const char* interpreter = nullptr;
  char* const* script_argv = nullptr;
  char* const* envp = nullptr;
  int highest_fd = 1024;
};

[[noreturn]] void Fail(const ChildSetup& s) {
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(s.error_fd, &error, sizeof error);
  ::_exit(127);
}

// The child, from fork to exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(const ChildSetup& s) {
  if (s.new_session ? ::setsid() < 0 : ::setpgid(0, 0) != 0) Fail(s);
  // Every signal is still blocked, so taking the terminal's foreground from
  // a background group raises no SIGTTOU.
  if (s.foreground_fd >= 0) ::tcsetpgrp(s.foreground_fd, ::getpid());
  // No child outlives the board; a board already gone by now is caught too.
  if (!s.detached) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != s.parent) ::_exit(127);
  }
  // Above the standard streams first, so no source is overwritten.
  std::array<int, 3> high{};
  for (size_t i = 0; i < 3; ++i) {
    high[i] = ::fcntl(s.streams[i], F_DUPFD, 3);
    if (high[i] < 0) Fail(s);
  }
  for (int i = 0; i < 3; ++i) {
    if (::dup2(high[static_cast<size_t>(i)], i) < 0) Fail(s);
  }
  if (s.controlling_tty && ::ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) Fail(s);
  if (::chdir(s.directory) != 0) Fail(s);
  // Nothing of the board's but the error pipe (closed by the exec) stays.
  const unsigned error_fd = static_cast<unsigned>(s.error_fd);
  if ((error_fd > 3 && ::close_range(3, error_fd - 1, 0) != 0) ||
      ::close_range(error_fd + 1, ~0U, 0) != 0) {
    for (int fd = 3; fd <= s.highest_fd; ++fd)
      if (fd != s.error_fd) ::close(fd);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(s.program, s.argv, s.envp);
  if (errno == ENOEXEC && s.interpreter != nullptr) ::execve(s.interpreter, s.script_argv, s.envp);
  Fail(s);
}

// The argument and environment vectors as execve takes them.
struct Vectors {
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> script_argv;
  std::vector<char*> envp;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The board's environment with the request's settings put over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> out;
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
      return name_of(s) == name_of(entry);
    });
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

std::optional<std::string_view> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// A signal disposition changed for the run and put back afterwards.
class SignalDuringRun {
 public:
  SignalDuringRun(int signal_number, void (*handler)(int)) : signal_(signal_number) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_, &action, &saved_);
  }
  ~SignalDuringRun() { ::sigaction(signal_, &saved_, nullptr); }
  SignalDuringRun(const SignalDuringRun&) = delete;
  SignalDuringRun& operator=(const SignalDuringRun&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

// The started child: its pid, its pidfd (if the kernel has them), and how it
// ended once it has.
struct Child {
  pid_t pid = -1;
  Fd pidfd;
  bool exited = false;

  // Exited or stopped, without reaping. A stopped child is continued: the
  // board offers no job control, so a stop would only hang the run.
  bool CheckExited() {
    if (exited) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
      return exited = errno != EINTR;
    if (info.si_pid == 0) return false;
    if (info.si_code == CLD_STOPPED) {
      // Take the stop report, then wake the group.
      ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG);
      ::kill(-pid, SIGCONT);
      return false;
    }
    return exited = true;
  }

  int Reap() {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitCodeOf(status);
  }
};

bool StopAsked(const std::vector<const std::atomic<bool>*>& flags) {
  return std::any_of(flags.begin(), flags.end(),
                     [](const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); });
}

bool ShortOfSpace(const ChildRequest::SpaceFloor& floor) {
  if (floor.directory.empty()) return false;
  const std::optional<uint64_t> free = FreeDiskBytes(floor.directory);
  return free && *free < floor.bytes;
}

// Ends a child's process group: SIGHUP (and SIGCONT, so a stopped process
// gets it), then SIGKILL once the grace is over.
class Ender {
 public:
  void Begin(pid_t group) {
    if (begun_) return;
    begun_ = true;
    group_ = group;
    ::kill(-group, SIGHUP);
    ::kill(-group, SIGCONT);
    kill_at_ = SteadyClock::now() + std::chrono::milliseconds(kChildGraceMs);
  }
  void Tick() {
    if (begun_ && !killed_ && SteadyClock::now() >= kill_at_) {
      ::kill(-group_, SIGKILL);
      killed_ = true;
    }
  }
  bool Begun() const { return begun_; }
  // Milliseconds until the SIGKILL is due; -1 when none is.
  int MillisecondsLeft() const {
    if (!begun_ || killed_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(kill_at_ - SteadyClock::now());
    return static_cast<int>(std::max<long long>(0, left.count()) + 1);
  }

 private:
  bool begun_ = false;
  bool killed_ = false;
  pid_t group_ = 0;
  SteadyClock::time_point kill_at_{};
};

struct Started {
  int dos_error = 0;
  Child child;
};

// Forks and execs the plan with the setup's streams and process group.
Started Start(const ChildPlan& plan, const std::string& directory,
                   const std::vector<std::string>& settings, ChildSetup setup) {
  Started started;
  Vectors v;
  std::vector<std::string> argv = plan.argv;
  std::vector<std::string> script_argv = plan.script_argv;
  v.environment = ChildEnvironment(settings);
  v.argv = Pointers(argv);
  v.script_argv = Pointers(script_argv);
  v.envp = Pointers(v.environment);
  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    started.dos_error = DosErrorOf(errno);
    return started;
  }
  Fd error_read(error_pipe[0]);
  Fd error_write(error_pipe[1]);
  setup.error_fd = error_write.get();
  setup.parent = ::getpid();
  setup.directory = directory.c_str();
  setup.program = plan.program.c_str();
  setup.argv = v.argv.data();
  setup.interpreter = plan.interpreter.empty() ? nullptr : plan.interpreter.c_str();
  setup.script_argv = v.script_argv.data();
  setup.envp = v.envp.data();
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    setup.highest_fd = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536));

  // No handler of the board's may run in the child before its exec.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) ExecChild(setup);
  const int fork_error = errno;
  // Known to KillRunningChildren before any signal handler can run again and
  // before the child can get going, so an ending signal never misses it.
  if (pid > 0) Register(pid);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) {
    started.dos_error = DosErrorOf(fork_error);
    return started;
  }
  started.child.pid = pid;
  // The same steps as the child's, so neither order of the two races.
  if (!setup.new_session) ::setpgid(pid, pid);
  if (setup.foreground_fd >= 0) ::tcsetpgrp(setup.foreground_fd, pid);
  error_write.Reset();
  int exec_error = 0;
  ssize_t n = 0;
  do {
    n = ::read(error_read.get(), &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof exec_error)) {
    Unregister(pid);
    started.child.Reap();
    started.child.pid = -1;
    started.dos_error = DosErrorOf(exec_error);
    return started;
  }
  // glibc 2.36 declares pidfd_open without C linkage, so the call goes direct.
  started.child.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return started;
}

// A pipe whose board end is close-on-exec and non-blocking; the child's end
// is close-on-exec too (the child's dup2 clears that on its copies).
bool MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return true;
}

void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A pseudo-terminal of 80 x 24 cells, as a caller's screen is, or of the
// size given.
bool MakePty(Fd& master, Fd& slave, uint16_t columns = 80, uint16_t rows = 24) {
  master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return false;
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return false;
  slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) return false;
  struct winsize size {};
  size.ws_col = columns;
  size.ws_row = rows;
  ::ioctl(master.get(), TIOCSWINSZ, &size);
  return true;
}

// The streams of a line run, board side.
struct LineStreams {
  bool pty = false;
  bool mirror = false;  // what the child sends is shown on the local screen
  Fd to_child;          // the child's standard input (the pty master in a pty run)
  Fd from_child;        // its standard output (the same master)
  Fd child_error;       // its standard error in a pipe run
};

// Serves a line run while the line device moves the child's bytes: watches
// the carrier and the board's stop request, shows the child's standard error
// (a pipe run) and lets the console draw, then waits for the rest of the
// child's output to be taken before the line goes back to the UART.
class LineRun {
 public:
  LineRun(Child& child, LineStreams& streams, ChildLine& line, TextScreen& screen,
          const std::function<void()>& idle_work, const ChildRequest& request)
      : child_(child),
        streams_(streams),
        line_(line),
        screen_(screen),
        idle_work_(idle_work),
        stop_(request.stop),
        floor_(request.keep_free),
        while_running_(request.while_running) {}

  // The child's exit code.
  int Serve() {
    line_.Lend({streams_.to_child.get(), streams_.from_child.get(), streams_.pty,
                streams_.mirror ? &screen_ : nullptr});
    while (!child_.CheckExited()) {
      if (!ender_.Begun() && ShortOfSpace(floor_)) {
        short_of_space_ = true;
        ender_.Begin(child_.pid);
      }
      if (!ender_.Begun() && (!line_.Carrier() || StopAsked(stop_) || LineWanted()))
        ender_.Begin(child_.pid);
      ender_.Tick();
      Wait(child_.pidfd.get(), child_.pidfd.get() < 0 ? kExitPollMs : -1);
    }
    // What it left in its group is ended with it when the board ended it;
    // the leader, unreaped, still holds the group's id.
    if (ender_.Begun()) {
      ::kill(-child_.pid, SIGKILL);
    } else {
      DrainOutput();
    }
    line_.Reclaim();
    return child_.Reap();
  }

  // A DOS emulator's run: the line waits for the emulator's COM port to
  // connect (the caller's bytes held for it, the carrier and the stop
  // request watched), then serves it as any child's streams. The child's
  // exit code.
  int ServeDos(DosBridge& bridge) {
    line_.Lend({});
    const auto deadline = SteadyClock::now() + kDosConnectLimit;
    int connection = -1;
    while (connection < 0 && !child_.CheckExited()) {
      if (!ender_.Begun() && (!line_.Carrier() || StopAsked(stop_))) ender_.Begin(child_.pid);
      if (!ender_.Begun() && SteadyClock::now() >= deadline) {
        problem_ = "The DOS emulator's COM port did not connect";
        ender_.Begin(child_.pid);
      }
      ender_.Tick();
      if (!ender_.Begun()) connection = bridge.Accept(child_.pid);
      if (connection < 0)
        Wait(child_.pidfd.get(), child_.pidfd.get() < 0 ? kExitPollMs : kStopPollMs,
             ender_.Begun() ? -1 : bridge.Descriptor());
    }
    if (connection >= 0) {
      streams_.to_child = Fd(connection);
      streams_.from_child = Fd(::fcntl(connection, F_DUPFD_CLOEXEC, 0));
      return Serve();
    }
    if (ender_.Begun()) {
      ::kill(-child_.pid, SIGKILL);
    } else {
      problem_ = "The DOS emulator ended before its COM port connected";
    }
    line_.Reclaim();
    return child_.Reap();
  }

  bool EndedByBoard() const { return ender_.Begun(); }
  bool EndedShortOfSpace() const { return short_of_space_; }
  const std::string& Problem() const { return problem_; }

 private:
  // The board's work while the child runs, once the wait has done its idle
  // work since the last time; whether the board wants the line back.
  bool LineWanted() {
    if (!while_running_ || idled_ == asked_at_idle_) return false;
    asked_at_idle_ = idled_;
    return while_running_();
  }

  // One wait for something to do: the line's news, the child's end (the
  // extra descriptors), its standard error, the console, the deadlines.
  void Wait(int extra_fd, int timeout, int second_fd = -1) {
    std::array<pollfd, 4> fds{};
    size_t count = 0;
    fds[count++] = {line_.ChildWakeDescriptor(), POLLIN, 0};
    if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
    if (second_fd >= 0) fds[count++] = {second_fd, POLLIN, 0};
    pollfd* err = nullptr;
    if (streams_.child_error.get() >= 0) {
      fds[count] = {streams_.child_error.get(), POLLIN, 0};
      err = &fds[count++];
    }
    auto sooner = [&timeout](int ms) {
      if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
    };
    if (idle_work_ || while_running_) sooner(kIdleWorkMs);
    // The stop request and the free space are no events: looked at regularly.
    if (!stop_.empty() || !floor_.directory.empty()) sooner(kStopPollMs);
    sooner(ender_.MillisecondsLeft());
    const int ready = ::poll(fds.data(), count, timeout);
    if (ready > 0 && fds[0].revents != 0) DrainWake(fds[0].fd);
    if (ready > 0 && err != nullptr && err->revents != 0) ReadStandardError();
    const auto now = SteadyClock::now();
    if (now - last_idle_ >= std::chrono::milliseconds(kIdleWorkMs)) {
      last_idle_ = now;
      if (idle_work_) idle_work_();
      ++idled_;
    }
  }

  // A transfer program's status, for the sysop, as its console output was.
  void ReadStandardError() {
    std::array<char, kChunk> buffer{};
    const ssize_t n = ::read(streams_.child_error.get(), buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      streams_.child_error.Reset();
      return;
    }
    if (!ender_.Begun()) screen_.PutText(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }

  // The child has ended: the line goes on taking its output until the
  // stream ends, the carrier goes, nothing more comes for a moment (a
  // process it left behind holds the stream open), or a bound is reached (a
  // process it left behind keeps writing).
  void DrainOutput() {
    const uint64_t taken_at_exit = line_.ChildOutputTaken();
    int quiet_ms = 0;
    while (!line_.ChildOutputEnded() && line_.Carrier() && quiet_ms < kDrainQuietMs &&
           line_.ChildOutputTaken() - taken_at_exit < kDrainLimit) {
      pollfd output{streams_.from_child.get(), POLLIN, 0};
      const bool waiting = ::poll(&output, 1, 0) > 0;
      const auto before = SteadyClock::now();
      Wait(-1, kDrainStepMs);
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - before);
      quiet_ms = waiting ? 0 : quiet_ms + static_cast<int>(waited.count()) + 1;
    }
    while (streams_.child_error.get() >= 0) {
      pollfd err{streams_.child_error.get(), POLLIN, 0};
      if (::poll(&err, 1, 0) <= 0) break;
      ReadStandardError();
    }
    if (idle_work_) idle_work_();
  }

  Child& child_;
  LineStreams& streams_;
  ChildLine& line_;
  TextScreen& screen_;
  const std::function<void()>& idle_work_;
  const std::vector<const std::atomic<bool>*>& stop_;
  const ChildRequest::SpaceFloor& floor_;
  bool short_of_space_ = false;
  const std::function<bool()>& while_running_;
  Ender ender_;
  SteadyClock::time_point last_idle_{};
  uint64_t idled_ = 0;
  uint64_t asked_at_idle_ = 0;
  std::string problem_;
};

// A run's plan, in its directory made absolute (the child changes to it
// before its exec, so no path in the plan may be relative to ours).
struct PlannedRun {
  std::string directory;
  ChildPlan plan;
  // A DOS program, to run in the request's emulator.
  bool dos = false;
};

std::string_view PathVariable() {
  return Variable("PATH").value_or(kDefaultPath);
}

PlannedRun Plan(const ChildRequest& request) {
  PlannedRun run;
  run.directory = AbsolutePath(request.directory);
  const bool dos_programs = !request.dos_emulator.empty();
  run.plan = PlanChildCommand(Variable("COMSPEC"), request.command, request.arguments,
                              run.directory, PathVariable(), dos_programs);
  run.dos = dos_programs && run.plan.dos_error == 0 && !run.plan.File().empty() &&
            IsDosProgram(std::string(run.plan.File()));
  return run;
}

// A DOS run made ready: its files written and the emulator's command.
struct DosStart {
  int dos_error = 0;    // nonzero when it cannot start
  std::string problem;  // why, for the sysop
  ChildPlan plan;
};

DosStart PrepareDos(const ChildRequest& request, const std::string& directory,
                    const std::string& program, int com, uint16_t bridge_port, DosRunFiles& files) {
  DosStart start;
  const std::optional<std::string> emulator = FindProgram(request.dos_emulator, PathVariable());
  if (!emulator) {
    start.dos_error = kDosFileNotFound;
    start.problem = "The DOS emulator " + request.dos_emulator + " is not installed";
    return start;
  }
  if (!files.Make()) {
    start.dos_error = DosErrorOf(errno);
    start.problem = "No directory for the DOS emulator's files: " + std::string(strerror(errno));
    return start;
  }
  DosRun run;
  run.drives = request.drives;
  run.directory = directory;
  run.program = program;
  run.arguments = request.arguments;
  run.com = com;
  run.bridge_port = bridge_port;
  run.helper_dir = files.Directory();
  const DosRunPlan plan = PlanDosRun(run);
  if (!plan.problem.empty()) {
    start.dos_error = kDosFileNotFound;
    start.problem = plan.problem;
    return start;
  }
  const std::string config = "DOSBOX.CNF";
  if (!files.Write(config, plan.config)) {
    start.dos_error = DosErrorOf(errno);
    start.problem =
        "The DOS emulator's configuration cannot be written: " + std::string(strerror(errno));
    return start;
  }
  start.plan.program = *emulator;
  start.plan.argv = {*emulator, "-conf", files.Directory() + "/" + config};
  return start;
}

// The emulator needs none of the board's streams: its screen and keyboard
// are its own, its line the bridge.
bool NullStreams(Fd& null_device, ChildSetup& setup) {
  null_device = Fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_device.get() < 0) return false;
  setup.streams = {null_device.get(), null_device.get(), null_device.get()};
  return true;
}

// A console run's wait: for the child's end, or the board's stop request,
// which ends it.
void WaitAtConsole(Child& child, const ChildRequest& request, ChildResult& result) {
  Ender ender;
  while (!child.CheckExited()) {
    if (!ender.Begun() && ShortOfSpace(request.keep_free)) {
      result.ended_short_of_space = true;
      ender.Begin(child.pid);
    }
    if (StopAsked(request.stop)) ender.Begin(child.pid);
    ender.Tick();
    pollfd exited{child.pidfd.get(), POLLIN, 0};
    const int left = ender.MillisecondsLeft();
    ::poll(&exited, exited.fd >= 0 ? 1 : 0, left >= 0 ? std::min(left, kStopPollMs) : kStopPollMs);
  }
  result.exit_code = child.Reap();
  result.ended_by_board = ender.Begun();
  Unregister(child.pid);
}

// A line for the sysop on the local screen.
void Tell(TextScreen& screen, const std::string& problem) {
  screen.PutText("\r\n" + problem + "\r\n");
}

ChildResult NotRun(int dos_error) {
  return ChildResult{dos_error, 0, false};
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

ssize_t WriteToChild(int fd, const void* bytes, size_t count) {
  sigset_t pipe;
  sigset_t saved;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  const ssize_t n = ::write(fd, bytes, count);
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    // Taken back before the mask is, so it is never delivered.
    const timespec now{0, 0};
    ::sigtimedwait(&pipe, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return n;
}

int StartDetached(const ChildRequest& request) {
  const PlannedRun planned = Plan(request);
  if (planned.plan.dos_error != 0) return planned.plan.dos_error;
  Vectors v;
  std::vector<std::string> argv = planned.plan.argv;
  std::vector<std::string> script_argv = planned.plan.script_argv;
  v.environment = ChildEnvironment(request.environment);
  v.argv = Pointers(argv);
  v.script_argv = Pointers(script_argv);
  v.envp = Pointers(v.environment);
  const Fd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int error_pipe[2];
  if (null_device.get() < 0 || ::pipe2(error_pipe, O_CLOEXEC) != 0) return DosErrorOf(errno);
  Fd error_read(error_pipe[0]);
  Fd error_write(error_pipe[1]);
  ChildSetup setup;
  // Standard error is the board's where that is a log (a service's journal),
  // never the console's terminal, whose screen the board draws.
  const int error_stream = ::isatty(STDERR_FILENO) ? null_device.get() : STDERR_FILENO;
  setup.streams = {null_device.get(), null_device.get(), error_stream};
  setup.new_session = true;
  setup.detached = true;
  setup.error_fd = error_write.get();
  setup.parent = ::getpid();
  setup.directory = planned.directory.c_str();
  setup.program = planned.plan.program.c_str();
  setup.argv = v.argv.data();
  setup.interpreter = planned.plan.interpreter.empty() ? nullptr : planned.plan.interpreter.c_str();
  setup.script_argv = v.script_argv.data();
  setup.envp = v.envp.data();
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The go-between ends at once; its child, the program, is then nobody's
    // to wait for but init's.
    const pid_t program = ::fork();
    if (program != 0) ::_exit(program < 0 ? 1 : 0);
    ExecChild(setup);
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) return DosErrorOf(fork_error);
  error_write.Reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return DosErrorOf(EAGAIN);
  int exec_error = 0;
  ssize_t n = 0;
  do {
    n = ::read(error_read.get(), &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof exec_error) ? DosErrorOf(exec_error) : 0;
}

TerminalChild StartOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment, uint16_t columns,
                              uint16_t rows) {
  TerminalChild child;
  Fd master;
  Fd slave;
  if (!MakePty(master, slave, columns, rows)) return child;
  ChildPlan plan;
  plan.program = program;
  plan.argv = argv;
  ChildSetup setup;
  setup.streams = {slave.get(), slave.get(), slave.get()};
  setup.new_session = true;
  setup.controlling_tty = true;
  Started started = Start(plan, "/", environment, setup);
  if (started.dos_error != 0) return child;
  SetNonBlocking(master.get());
  child.pid = started.child.pid;
  child.master = master.Release();
  return child;
}

void EndTerminalChild(TerminalChild& child) {
  if (child.master >= 0) ::close(child.master);
  child.master = -1;
  if (child.pid <= 0) return;
  ::kill(-child.pid, SIGKILL);
  ::kill(child.pid, SIGKILL);
  while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  Unregister(child.pid);
  child.pid = -1;
}

void KillRunningChildren() {
  for (std::atomic<pid_t>& slot : g_running) {
    const pid_t group = slot.load();
    if (group <= 0) continue;
    // The child itself too: it may not have made its own group yet.
    ::kill(-group, SIGKILL);
    ::kill(group, SIGKILL);
  }
}

RealProgramRunner::RealProgramRunner(TextScreen& screen) : screen_(screen) {}

ChildResult RealProgramRunner::Run(const ChildRequest& request) {
  if (request.streams == ChildStreams::kConsole) return RunOnConsole(request);
  if (request.streams == ChildStreams::kCaptured) return RunCaptured(request);
  ChildLine* line = lines_ ? lines_(request.line_com) : nullptr;
  if (line == nullptr) return ChildResult{DosErrorOf(ENODEV), 0, false};
  return RunOnLine(request, *line);
}

int RealProgramRunner::Spawn(const ChildRequest& request) {
  return StartDetached(request);
}

ChildResult RealProgramRunner::RunOnLine(const ChildRequest& request, ChildLine& line) {
  ChildResult result;
  const PlannedRun planned = Plan(request);
  if (planned.plan.dos_error != 0) return ChildResult{planned.plan.dos_error, 0, false};
  if (planned.dos)
    return RunDosOnLine(request, planned.directory, std::string(planned.plan.File()), line);
  LineStreams streams;
  streams.pty = request.streams == ChildStreams::kTerminal;
  streams.mirror = streams.pty;
  ChildSetup setup;
  setup.new_session = true;
  Fd child_in;
  Fd child_out;
  Fd child_err;
  if (streams.pty) {
    if (!MakePty(streams.to_child, child_in)) {
      result.dos_error = DosErrorOf(errno);
      return result;
    }
    streams.from_child = Fd(::fcntl(streams.to_child.get(), F_DUPFD_CLOEXEC, 0));
    setup.streams = {child_in.get(), child_in.get(), child_in.get()};
    setup.controlling_tty = true;
  } else {
    if (!MakePipe(child_in, streams.to_child) || !MakePipe(streams.from_child, child_out) ||
        !MakePipe(streams.child_error, child_err)) {
      result.dos_error = DosErrorOf(errno);
      return result;
    }
    setup.streams = {child_in.get(), child_out.get(), child_err.get()};
  }
  for (const Fd* fd : {&streams.to_child, &streams.from_child, &streams.child_error})
    if (fd->get() >= 0) SetNonBlocking(fd->get());
  // Into the empty pipe before the line's bytes: the kernel's pipe buffer
  // holds far more than the board's receive ring can have had.
  if (!request.first_input.empty() &&
      WriteToChild(streams.to_child.get(), request.first_input.data(),
                   request.first_input.size()) !=
          static_cast<ssize_t>(request.first_input.size())) {
    result.dos_error = DosErrorOf(errno);
    return result;
  }

  const SignalDuringRun child_signal(SIGCHLD, SIG_DFL);
  Started started = Start(planned.plan, planned.directory, request.environment, setup);
  child_in.Reset();
  child_out.Reset();
  child_err.Reset();
  if (started.dos_error != 0) {
    result.dos_error = started.dos_error;
    return result;
  }
  LineRun run(started.child, streams, line, screen_, idle_work_, request);
  result.exit_code = run.Serve();
  result.ended_by_board = run.EndedByBoard();
  result.ended_short_of_space = run.EndedShortOfSpace();
  Unregister(started.child.pid);
  return result;
}

ChildResult RealProgramRunner::RunOnConsole(const ChildRequest& request) {
  ChildResult result;
  const PlannedRun planned = Plan(request);
  if (planned.plan.dos_error != 0) return ChildResult{planned.plan.dos_error, 0, false};
  if (planned.dos)
    return RunDosAtConsole(request, planned.directory, std::string(planned.plan.File()));
  ChildSetup setup;
  Fd null_device;
  const int in = console_ != nullptr ? console_->InputDescriptor() : -1;
  const int out = console_ != nullptr ? console_->OutputDescriptor() : -1;
  if (in < 0 || out < 0) {
    NullStreams(null_device, setup);
  } else {
    setup.streams = {in, out, out};
    // The child gets the terminal's keys (Ctrl-C included) only as its
    // foreground process group, which the board is while it runs there.
    if (::tcgetpgrp(out) == ::getpgrp()) setup.foreground_fd = out;
  }
  // Taking the foreground back from the child's group is a background
  // group's write to the terminal's settings: SIGTTOU must not stop us.
  const SignalDuringRun stop_signal(SIGTTOU, SIG_IGN);
  const SignalDuringRun child_signal(SIGCHLD, SIG_DFL);
  std::optional<struct termios> modes;
  if (console_ != nullptr && out >= 0) {
    console_->Suspend();
    struct termios saved {};
    if (::tcgetattr(out, &saved) == 0) modes = saved;
  }
  Started started = Start(planned.plan, planned.directory, request.environment, setup);
  if (started.dos_error == 0) WaitAtConsole(started.child, request, result);
  result.dos_error = started.dos_error;
  if (setup.foreground_fd >= 0) ::tcsetpgrp(setup.foreground_fd, ::getpgrp());
  if (modes) ::tcsetattr(out, TCSADRAIN, &*modes);
  if (console_ != nullptr && out >= 0) console_->Resume();
  return result;
}

ChildResult RealProgramRunner::RunDosOnLine(const ChildRequest& request,
                                            const std::string& directory,
                                            const std::string& program, ChildLine& line) {
  ChildResult result;
  DosBridge bridge;
  if (!bridge.Listen()) return NotRun(DosErrorOf(errno));
  DosRunFiles files;
  const int com = request.line_com == 2 ? 2 : 1;
  DosStart dos = PrepareDos(request, directory, program, com, bridge.Port(), files);
  if (dos.dos_error != 0) {
    Tell(screen_, dos.problem);
    return NotRun(dos.dos_error);
  }
  ChildSetup setup;
  setup.new_session = true;
  Fd null_device;
  if (!NullStreams(null_device, setup)) return NotRun(DosErrorOf(errno));
  std::vector<std::string> environment = request.environment;
  for (std::string& setting : HeadlessEnvironment())
    environment.push_back(std::move(setting));
  const SignalDuringRun child_signal(SIGCHLD, SIG_DFL);
  Started started = Start(dos.plan, directory, environment, setup);
  if (started.dos_error != 0) {
    result.dos_error = started.dos_error;
    return result;
  }
  LineStreams streams;
  streams.mirror = true;
  LineRun run(started.child, streams, line, screen_, idle_work_, request);
  result.exit_code = run.ServeDos(bridge);
  result.ended_by_board = run.EndedByBoard();
  if (!run.Problem().empty()) Tell(screen_, run.Problem());
  Unregister(started.child.pid);
  return result;
}

ChildResult RealProgramRunner::RunDosAtConsole(const ChildRequest& request,
                                               const std::string& directory,
                                               const std::string& program) {
  ChildResult result;
  if (!HasDisplay()) {
    Tell(screen_, "A DOS program runs at the console in a window of its own: there is no display");
    return NotRun(kDosFileNotFound);
  }
  DosRunFiles files;
  DosStart dos = PrepareDos(request, directory, program, 0, 0, files);
  if (dos.dos_error != 0) {
    Tell(screen_, dos.problem);
    return NotRun(dos.dos_error);
  }
  ChildSetup setup;
  Fd null_device;
  if (!NullStreams(null_device, setup)) return NotRun(DosErrorOf(errno));
  const SignalDuringRun child_signal(SIGCHLD, SIG_DFL);
  Started started = Start(dos.plan, directory, request.environment, setup);
  if (started.dos_error == 0) WaitAtConsole(started.child, request, result);
  result.dos_error = started.dos_error;
  return result;
}

ChildResult RealProgramRunner::RunCaptured(const ChildRequest& request) {
  ChildResult result;
  const PlannedRun planned = Plan(request);
  if (planned.plan.dos_error != 0) return ChildResult{planned.plan.dos_error, 0, false};
  Fd null_device(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd from_child;
  Fd child_out;
  if (null_device.get() < 0 || !MakePipe(from_child, child_out)) {
    result.dos_error = DosErrorOf(errno);
    return result;
  }
  SetNonBlocking(from_child.get());
  ChildSetup setup;
  setup.streams = {null_device.get(), child_out.get(), child_out.get()};
  const SignalDuringRun child_signal(SIGCHLD, SIG_DFL);
  Started started = Start(planned.plan, planned.directory, request.environment, setup);
  child_out.Reset();
  if (started.dos_error != 0) {
    result.dos_error = started.dos_error;
    return result;
  }
  Child& child = started.child;
  Ender ender;
  bool open = true;
  auto last_idle = SteadyClock::now();
  // Wanted still: asked with each piece of output and, with none, at every
  // pass, so a quiet child is ended too when the caller has gone.
  auto wanted = [&request](std::string_view bytes) {
    return !request.output || request.output(bytes);
  };
  // The output is read to its end once the child has gone, unless a process
  // it left behind holds it open and quiet, or keeps writing, or the board
  // ended it. Once the board ends it, what it still writes goes nowhere.
  int quiet_after_exit_ms = 0;
  uint64_t taken_after_exit = 0;
  for (;;) {
    child.CheckExited();
    if (child.exited && (!open || ender.Begun() || quiet_after_exit_ms >= kDrainQuietMs ||
                         taken_after_exit >= kDrainLimit))
      break;
    if (!ender.Begun() && StopAsked(request.stop)) ender.Begin(child.pid);
    ender.Tick();
    std::array<pollfd, 2> fds{};
    fds[0] = {open ? from_child.get() : -1, POLLIN, 0};
    fds[1] = {child.exited ? -1 : child.pidfd.get(), POLLIN, 0};
    int timeout = child.exited ? kDrainStepMs : kStopPollMs;
    if (idle_work_) timeout = std::min(timeout, kIdleWorkMs);
    const int left = ender.MillisecondsLeft();
    if (left >= 0) timeout = std::min(timeout, left);
    if (!child.exited && child.pidfd.get() < 0) timeout = std::min(timeout, kExitPollMs);
    const auto before = SteadyClock::now();
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    ssize_t n = -1;
    if (ready > 0 && fds[0].revents != 0) {
      std::array<char, kChunk> buffer{};
      n = ::read(from_child.get(), buffer.data(), buffer.size());
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
      if (n > 0 && !ender.Begun() &&
          !wanted(std::string_view(buffer.data(), static_cast<size_t>(n))))
        ender.Begin(child.pid);
    }
    if (n > 0) {
      quiet_after_exit_ms = 0;
      if (child.exited) taken_after_exit += static_cast<uint64_t>(n);
    } else {
      if (!ender.Begun() && !wanted({})) ender.Begin(child.pid);
      if (child.exited)
        quiet_after_exit_ms +=
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - before)
                    .count()) +
            1;
    }
    if (idle_work_ && SteadyClock::now() - last_idle >= std::chrono::milliseconds(kIdleWorkMs)) {
      last_idle = SteadyClock::now();
      idle_work_();
    }
  }
  if (ender.Begun()) ::kill(-child.pid, SIGKILL);
  result.exit_code = child.Reap();
  result.ended_by_board = ender.Begun();
  Unregister(child.pid);
  return result;
}

}  // namespace platform
