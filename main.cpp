// orbinex: serves one call after another from the board in the current
// directory, or with three arguments the one call handed over on standard
// input and output. --help and --version answer without touching the
// directory; any other command line is a usage error (exit code 2).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "core/call_cycle.h"
#include "line/serial_driver.h"
#include "platform/busy_stream.h"
#include "platform/console_terminal.h"
#include "platform/cp437.h"
#include "platform/directory_lock.h"
#include "platform/dos_path.h"
#include "platform/line_devices.h"
#include "platform/stop_signals.h"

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

// The SSH listeners' host key, in the board directory.
constexpr const char* kSshHostKey = "SSHHOST.KEY";

platform::ListenerSetup ListenerFor(const ListenerConfig& config) {
  platform::ListenerSetup setup;
  switch (config.kind) {
    case ListenerKind::kTelnet:
      setup.kind = platform::ListenerSetup::Kind::kTelnet;
      break;
    case ListenerKind::kRawTcp:
      setup.kind = platform::ListenerSetup::Kind::kRawTcp;
      break;
    case ListenerKind::kSsh:
      setup.kind = platform::ListenerSetup::Kind::kSsh;
      break;
    case ListenerKind::kWeb:
      setup.kind = platform::ListenerSetup::Kind::kWeb;
      break;
  }
  setup.host = config.host;
  setup.port = config.port;
  return setup;
}

platform::LineDeviceSetup SetupFor(const LineDeviceConfig& config, uint16_t connect_speed,
                                   std::string ssh_host_key, std::string board_name) {
  platform::LineDeviceSetup setup;
  switch (config.kind) {
    case LineDeviceKind::kModem:
      setup.kind = platform::LineDeviceSetup::Kind::kModem;
      break;
    case LineDeviceKind::kSerial:
      setup.kind = platform::LineDeviceSetup::Kind::kSerial;
      break;
    case LineDeviceKind::kNone:
      setup.kind = platform::LineDeviceSetup::Kind::kNone;
      break;
  }
  setup.listeners.clear();
  for (const ListenerConfig& listener : config.listeners)
    setup.listeners.push_back(ListenerFor(listener));
  setup.device = config.device;
  setup.connect_speed = connect_speed;
  setup.ssh_host_key = std::move(ssh_host_key);
  setup.board_name = std::move(board_name);
  return setup;
}

// Where the configured line takes its callers, for the headless notice.
std::string WhereCallersComeIn(const LineDeviceConfig& config) {
  switch (config.kind) {
    case LineDeviceKind::kModem: {
      std::string where;
      for (const ListenerConfig& listener : config.listeners) {
        if (!where.empty()) where += ", ";
        switch (listener.kind) {
          case ListenerKind::kTelnet:
            where += "telnet";
            break;
          case ListenerKind::kRawTcp:
            where += "raw TCP";
            break;
          case ListenerKind::kSsh:
            where += "SSH";
            break;
          case ListenerKind::kWeb:
            where += "web";
            break;
        }
        where += " callers on " + listener.host + ":" + std::to_string(listener.port);
      }
      return where;
    }
    case LineDeviceKind::kSerial:
      return "the modem on " + config.device;
    case LineDeviceKind::kNone:
      break;
  }
  return "no line device";
}

}  // namespace

int main(int argc, char** argv) {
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
  // One board per directory: a second one would write the same files. In the
  // one-call mode the caller hears the busy line, as from a line in use.
  platform::DirectoryLock lock;
  std::string lock_error;
  switch (lock.Take(".", &lock_error)) {
    case platform::DirectoryLock::Outcome::kTaken:
      break;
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
      std::fprintf(stderr, "orbinex: cannot lock the board directory %s: %s\n",
                   platform::AbsoluteDirectory(".").c_str(), lock_error.c_str());
      return 1;
  }
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, ".");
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
  if (!headless) {
    keyboard.SetSource(&console);
    clock.SetIdleWork(&console);
    programs.SetConsole(&console);
    // While a child runs the board does not look at the keyboard: the console
    // reads its keys, takes a resize and draws on the child's wait.
    programs.SetIdleWork([&console] { console.Run(true); });
  }
  // The configured port's line device, built once the configuration is read:
  // in the one-call mode the virtual modem on standard input and output.
  // Without a device the port has no UART and the board reports that it
  // cannot open it.
  std::unique_ptr<platform::LineDevice> line;
  int line_com = 0;
  std::string line_error;
  board.ConnectLines = [&](Board& b) {
    if (line != nullptr) return;
    line_com = SerialPortNumber(b.config.COMPORT);
    platform::LineDeviceSetup setup = SetupFor(
        b.config.LineDevices[static_cast<size_t>(line_com - 1)], b.config.CONNECT,
        platform::AbsolutePath(b.Path(kSshHostKey)), platform::Cp437ToUtf8(b.config.BBSNAME));
    line = one_call ? platform::MakeStdioLineDevice(setup, &line_error)
                    : platform::MakeLineDevice(setup, &line_error, &b.LineNotices);
    if (line != nullptr) machine.ConnectLine(line_com, line.get());
    // A board without a console says so once, with where its callers come
    // in. Not in the one-call mode: there standard error may well be the
    // caller's line (inetd, a socket unit), and the board listens nowhere.
    if (headless && !one_call && line != nullptr) {
      std::fprintf(
          stderr, "orbinex: no console terminal, running headless; COM%d: %s\n", line_com,
          WhereCallersComeIn(b.config.LineDevices[static_cast<size_t>(line_com - 1)]).c_str());
      std::fflush(stderr);
    }
    // What the line has to tell the sysop (a listener left off, a host key
    // made owner-only) stays under the wait screen; a headless board writes
    // it to standard error at once.
    if (headless) {
      for (const std::string& notice : b.LineNotices)
        std::fprintf(stderr, "orbinex: COM%d: %s\n", line_com, notice.c_str());
      std::fflush(stderr);
    }
  };
  const int exit_code = RunBoard(board, arguments);
  if (line != nullptr) {
    machine.ConnectLine(line_com, nullptr);
    line.reset();
  }
  clock.SetIdleWork(nullptr);
  clock.SetSleeper(nullptr);
  programs.SetConsole(nullptr);
  programs.SetIdleWork(nullptr);
  keyboard.SetSource(nullptr);
  console.Close();
  platform::ReleaseStopSignals();
  if (!line_error.empty())
    std::fprintf(stderr, "orbinex: COM%d: %s\n", line_com, line_error.c_str());
  // One line of standard error for each line of the message.
  std::string_view end_message = board.EndMessage;
  while (!end_message.empty()) {
    const size_t line_end = std::min(end_message.find('\n'), end_message.size());
    const std::string_view line = end_message.substr(0, line_end);
    end_message.remove_prefix(std::min(line_end + 1, end_message.size()));
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    const size_t last = line.find_last_not_of(' ');
    std::fprintf(stderr, "orbinex: %.*s\n", static_cast<int>(last - first + 1),
                 line.data() + first);
  }
  return exit_code;
}
