// orbinex: serves one call after another from the board in the current
// directory, or with three arguments the one call handed over on standard
// input and output.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "core/call_cycle.h"
#include "line/serial_driver.h"
#include "platform/console_terminal.h"
#include "platform/line_devices.h"
#include "platform/stop_signals.h"

namespace {

platform::LineDeviceSetup SetupFor(const LineDeviceConfig& config, uint16_t connect_speed) {
  platform::LineDeviceSetup setup;
  switch (config.kind) {
    case LineDeviceKind::kTelnet:
      setup.kind = platform::LineDeviceSetup::Kind::kTelnet;
      break;
    case LineDeviceKind::kRawTcp:
      setup.kind = platform::LineDeviceSetup::Kind::kRawTcp;
      break;
    case LineDeviceKind::kSerial:
      setup.kind = platform::LineDeviceSetup::Kind::kSerial;
      break;
    case LineDeviceKind::kNone:
      setup.kind = platform::LineDeviceSetup::Kind::kNone;
      break;
  }
  setup.host = config.host;
  setup.port = config.port;
  setup.device = config.device;
  setup.connect_speed = connect_speed;
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  platform::RealClock clock;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::Machine machine;
  platform::Printer printer;
  Board board(BoardPlatform{clock, screen, keyboard, machine, printer}, ".");
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // SIGTERM and SIGHUP end the call as a hang-up and then the program; caught
  // before the console starts, so that ncurses leaves them alone.
  platform::CatchStopSignals(&board.StopRequested);
  // The sysop's terminal; in the one-call mode standard input and output are
  // the caller's line, so the console is the controlling terminal if any.
  // Without one the board runs headless.
  platform::ConsoleTerminal console(screen, keyboard);
  const bool one_call = arguments.size() == 3;
  // Outside programs: a local run gets the console's terminal, a line run's
  // child is drawn on the screen while it runs.
  platform::RealProgramRunner programs(screen);
  programs.SetLineSource([&machine](int com) { return machine.LineForChild(com); });
  board.platform.programs = &programs;
  if (console.Open(one_call ? platform::ConsoleTerminal::Where::kControllingTerminal
                            : platform::ConsoleTerminal::Where::kStandardStreams)) {
    keyboard.SetSource(&console);
    clock.SetIdleWork([&console] { console.PollKeys(); });
    programs.SetConsole(&console);
    programs.SetIdleWork([&console] { console.PollKeys(); });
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
    platform::LineDeviceSetup setup =
        SetupFor(b.config.LineDevices[static_cast<size_t>(line_com - 1)], b.config.CONNECT);
    line = one_call ? platform::MakeStdioLineDevice(setup, &line_error)
                    : platform::MakeLineDevice(setup, &line_error);
    if (line != nullptr) machine.ConnectLine(line_com, line.get());
  };
  const int exit_code = RunBoard(board, arguments);
  if (line != nullptr) {
    machine.ConnectLine(line_com, nullptr);
    line.reset();
  }
  clock.SetIdleWork(nullptr);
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
