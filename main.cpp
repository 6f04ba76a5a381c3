// orbinex: serves one call after another from the board in the current
// directory, or with three arguments the one call handed over on standard
// input and output. --help and --version answer without touching the
// directory; any other command line is a usage error (exit code 2).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/board_layers.h"
#include "app/call_cycle.h"
#include "app/line_setup.h"
#include "core/board.h"
#include "core/serial_driver.h"
#include "core/terminal_output.h"
#include "platform/console/console_access.h"
#include "platform/console/console_server.h"
#include "platform/console/console_socket.h"
#include "platform/console/console_terminal.h"
#include "platform/dos/directory_lock.h"
#include "platform/lines/busy_stream.h"
#include "platform/lines/line_devices.h"
#include "platform/process/child_command.h"
#include "platform/process/standard_streams.h"
#include "platform/process/stop_signals.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: orbinex              serve one call after another from the board in the\n"
    "                            current directory (the one holding ORBI.CNF)\n"
    "       orbinex SPEED X Y    serve the one call another program has answered and\n"
    "                            handed over on standard input and output, at SPEED\n"
    "                            bits per second (X and Y are not used)\n"
    "       orbinex --help       this text\n"
    "       orbinex --version    the program's version\n";

// What the command line asks for besides running the board.
enum class CommandLine { kRunBoard, kHelp, kVersion, kUsageError };

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.size() == 3) return CommandLine::kRunBoard;
  if (arguments.size() == 1 && arguments[0] == "--help") return CommandLine::kHelp;
  if (arguments.size() == 1 && arguments[0] == "--version") return CommandLine::kVersion;
  return CommandLine::kUsageError;
}

// One board per directory: a second one would write the same files. In the
// one-call mode the caller hears the busy line, as from a line in use.
// Nothing when the lock is taken; otherwise the program's exit code.
std::optional<int> LockBoardDirectory(platform::DirectoryLock& lock, bool one_call) {
  std::string error;
  switch (lock.Take(".", &error)) {
    case platform::DirectoryLock::Outcome::kTaken:
      return std::nullopt;
    case platform::DirectoryLock::Outcome::kHeldElsewhere:
      if (one_call) {
        platform::TurnAwayStreamCaller(0, 1);
        std::fprintf(stderr, "orbinex: the line is busy: another board runs in %s\n",
                     platform::AbsoluteDirectory(".").c_str());
        return 0;
      }
      std::fprintf(stderr,
                   "orbinex: another board is already running in %s; only one board may use a "
                   "board directory at a time\n",
                   platform::AbsoluteDirectory(".").c_str());
      return 1;
    case platform::DirectoryLock::Outcome::kFailed:
      break;
  }
  std::fprintf(stderr, "orbinex: cannot lock the board directory %s: %s\n",
               platform::AbsoluteDirectory(".").c_str(), error.c_str());
  return 1;
}

// The configured port's line device, built once the configuration is read:
// in the one-call mode the virtual modem on standard input and output.
// Without a device the port has no UART and the board reports that it cannot
// open it.
struct BoardLine {
  std::unique_ptr<platform::LineDevice> device;
  int com = 0;
  std::string error;

  void Connect(Board& board, platform::Machine& machine, bool one_call, bool headless) {
    if (device != nullptr) return;
    com = SerialPortNumber(board.config.COMPORT);
    platform::LineDeviceSetup setup = LineDeviceSetupFor(board, com);
    // A sysop's SSH key gets the console program installed beside this one.
    const std::string console_program = platform::ProgramBesideThisOne("orbinex-console");
    if (!console_program.empty())
      setup.console_command = {console_program, platform::AbsoluteDirectory(".")};
    platform::LineDeviceReport report;
    device = one_call ? platform::MakeStdioLineDevice(setup, &error)
                      : platform::MakeLineDevice(setup, &error, &report);
    if (device == nullptr) return;
    machine.ConnectLine(com, device.get());
    // What the line has to tell the sysop (a listener left off, a host key
    // made owner-only) stays under the wait screen, and goes to standard
    // error below with where callers come in.
    board.LineNotices = report.notices;
    // Where callers come in, once: from a board without a console, and from
    // one whose standard error is not its terminal (a log, a test), so that a
    // port taken as any free one is known. Not in the one-call mode: there
    // standard error may well be the caller's line (inetd, a socket unit), and
    // the board listens nowhere.
    if (one_call || (!headless && isatty(STDERR_FILENO))) return;
    const std::string where =
        WhereCallersComeIn(board.config.LineDevices[static_cast<size_t>(com - 1)], report.ports);
    std::fprintf(stderr, "orbinex: %sCOM%d: %s\n",
                 headless ? "no console terminal, running headless; " : "", com, where.c_str());
    for (const std::string& notice : report.notices)
      std::fprintf(stderr, "orbinex: COM%d: %s\n", com, notice.c_str());
    std::fflush(stderr);
  }
  void Disconnect(platform::Machine& machine) {
    if (device == nullptr) return;
    machine.ConnectLine(com, nullptr);
    device.reset();
  }
};

// A notice for the sysop: on standard error, unless that is the console's
// terminal, whose screen the board draws, or may be the caller's line (the
// one-call mode); then it is a line on the screen.
void TellSysop(Board& board, bool headless, bool one_call, const std::string& text) {
  if (one_call || (!headless && isatty(STDERR_FILENO))) {
    LocalLine(board, text);
    return;
  }
  std::fprintf(stderr, "orbinex: %s\n", text.c_str());
  std::fflush(stderr);
}

// Consoles may attach (orbinex-console) once the configuration has said who
// besides the board's own user and root may. The socket is in the runtime
// directory systemd gives the service, with a link to it in the board
// directory, or in the board directory itself.
void StartConsoleServer(platform::ConsoleServer& server, Board& board, bool headless,
                        bool one_call) {
  const char* runtime = std::getenv("RUNTIME_DIRECTORY");
  // systemd names several runtime directories separated by colons.
  const std::string runtime_directory =
      runtime == nullptr ? std::string()
                         : std::string(runtime).substr(0, std::string(runtime).find(':'));
  platform::ConsoleServerOptions options;
  options.socket_path = platform::ConsoleSocketPath(".", runtime_directory.c_str());
  if (!runtime_directory.empty()) options.link_path = platform::ConsoleSocketPath(".", nullptr);
  options.board_directory = platform::AbsoluteDirectory(".");
  options.group = board.config.CONSGRP;
  options.status_line = [&board] { return board.console_status.Line(board.platform.clock.Now()); };
  if (!options.group.empty() && !platform::ConsoleAccessFor(options.group).group)
    TellSysop(board, headless, one_call,
              "CONSGRP names the group " + options.group +
                  ", which this system does not know: no group may attach");
  std::string error;
  if (!server.Start(std::move(options), &error))
    TellSysop(board, headless, one_call, "no console can attach: " + error);
}

// One line of standard error for each line of the message.
void ReportEndMessage(std::string_view message) {
  while (!message.empty()) {
    const size_t line_end = std::min(message.find('\n'), message.size());
    const std::string_view line = message.substr(0, line_end);
    message.remove_prefix(std::min(line_end + 1, message.size()));
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    const size_t last = line.find_last_not_of(' ');
    std::fprintf(stderr, "orbinex: %.*s\n", static_cast<int>(last - first + 1),
                 line.data() + first);
  }
}

// The board on this machine: the real clock, the console terminal (or none:
// headless), outside programs and the configured line. Returns the exit code.
int RunBoardHere(const std::vector<std::string>& arguments, bool one_call) {
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, ".");
  ConnectBoardLayers(board);
  // SIGTERM and SIGHUP end the call as a hang-up and then the program; caught
  // before the console starts, so that ncurses leaves them alone.
  platform::CatchStopSignals(&board.StopRequested, machine.WakeDescriptor());
  // The sysop's terminal; in the one-call mode standard input and output are
  // the caller's line, so the console is the controlling terminal if any.
  // Without one the board runs headless.
  platform::ConsoleTerminal console(screen, keyboard);
  // The board's waits sleep on the machine's halt until something happens.
  clock.SetSleeper(&machine);
  // Outside programs: a local run gets the console's terminal, a line run's
  // child is drawn on the screen while it runs.
  platform::RealProgramRunner programs(screen);
  programs.SetLineSource([&machine](int com) { return machine.LineForChild(com); });
  board.platform.programs = &programs;
  const bool headless =
      !console.Open(one_call ? platform::ConsoleTerminal::Where::kControllingTerminal
                             : platform::ConsoleTerminal::Where::kStandardStreams);
  // The sysop's notices (a full disk) reach a journal or a log as well, for
  // the same reasons as where callers come in.
  board.NoticesToStandardError = !one_call && (headless || !isatty(STDERR_FILENO));
  if (!headless) {
    keyboard.SetSource(&console);
    clock.SetIdleWork(&console);
    programs.SetConsole(&console);
    // While a child runs the board does not look at the keyboard: the console
    // reads its keys, takes a resize and draws on the child's wait.
    programs.SetIdleWork([&console] { console.Run(true); });
  }
  // Consoles attached from elsewhere see the screen and type on the keyboard;
  // their keys wake the board's wait.
  platform::ConsoleServer consoles(screen, keyboard, [&machine] { machine.Wake(); });
  BoardLine line;
  board.ConnectLines = [&](Board& b) {
    StartConsoleServer(consoles, b, headless, one_call);
    line.Connect(b, machine, one_call, headless);
  };
  const int exit_code = RunBoard(board, arguments);
  consoles.Stop();
  line.Disconnect(machine);
  clock.SetIdleWork(nullptr);
  clock.SetSleeper(nullptr);
  programs.SetConsole(nullptr);
  programs.SetIdleWork(nullptr);
  keyboard.SetSource(nullptr);
  console.Close();
  platform::ReleaseStopSignals();
  if (!line.error.empty())
    std::fprintf(stderr, "orbinex: COM%d: %s\n", line.com, line.error.c_str());
  ReportEndMessage(board.EndMessage);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenClosedStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  switch (ReadCommandLine(arguments)) {
    case CommandLine::kRunBoard:
      break;
    case CommandLine::kHelp:
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    case CommandLine::kVersion:
      std::printf("orbinex %s\n", ORBINEX_VERSION);
      return 0;
    case CommandLine::kUsageError:
      std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
      return 2;
  }
  const bool one_call = arguments.size() == 3;
  platform::DirectoryLock lock;
  if (const std::optional<int> refused = LockBoardDirectory(lock, one_call)) return *refused;
  return RunBoardHere(arguments, one_call);
}
