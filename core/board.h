// Board: everything one running board holds, handed to every subsystem. A
// test builds as many boards as it likes, each over its own directory,
// clock, screen, keyboard and machine; nothing of a board lives in statics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_state.h"
#include "core/console_state.h"
#include "core/console_status.h"
#include "core/editor_state.h"
#include "core/file_state.h"
#include "core/message_state.h"
#include "core/serial_state.h"
#include "core/system_config.h"
#include "core/user_state.h"
#include "platform/console/text_screen.h"
#include "platform/dos/dos_path.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "platform/process/child_process.h"

// The PC the board runs on.
struct BoardPlatform {
  platform::Clock& clock;
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Machine& machine;
  platform::Printer& printer;
  // Outside programs (doors, the shell, the archive viewer, transfers). A
  // board without a runner starts none: every run fails as a program that
  // cannot be found.
  platform::ProgramRunner* programs = nullptr;
};

struct Board;

// What the terminal layer asks of the layers above it: the sysop console's
// function keys and status window, and the file base's save of a held
// FileList when the board ends. The top of the board sets them
// (ConnectBoardLayers, app/board_layers.h); until it has, a board has no
// console keys, no status window and no FileList to save.
struct BoardHooks {
  void (*PollSysopKeys)(Board&) = [](Board&) {};
  void (*ShowStatusWindow)(Board&) = [](Board&) {};
  void (*ReleaseFileList)(Board&) = [](Board&) {};
};

struct Board {
  Board(BoardPlatform pc, std::string dir) : platform(pc), directory(std::move(dir)) {}
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  BoardPlatform platform;
  // The board's current directory: DOS names without a directory of their
  // own (ORBI.CNF, ORBI.DAT, and every configured prefix that is relative)
  // are found here.
  std::string directory;

  // The host path of a DOS name (platform/dos/dos_path.h): backslashes, drive
  // letters mapped by the DRIVE_ keys, names matched regardless of case, new
  // names in capitals; relative names in the board's directory, and a name
  // beginning with "/" (a host path already) as it stands.
  std::string Path(std::string_view dos_name) const { return ResolvePath(dos_name).host; }
  // The same with the drive the name is on and whether that drive is mapped.
  platform::DosPath ResolvePath(std::string_view dos_name) const {
    return platform::ResolveDosPath(dos_name, directory, config.Drives);
  }

  SystemConfig config;
  CallState call;
  ConsoleFlags console;
  CurrentDate date;
  LineEditorState editor;
  ScreenState screens;
  UserFileState users;
  LogonGuard logon_guard;
  SerialDriver serial;
  SysopConsoleState sysop;
  MessageBaseState messages;
  FileBaseState files;

  std::string Banner1;  // 80
  std::string Banner2;  // 80
  // ORBI.DAT is text, so the count is not held to 16 bits: it counts on past
  // 32,767.
  uint32_t VisitorCount = 0;
  uint16_t CommandLineSpeed = 0;

  BoardHooks hooks;

  // The one line of orbinex-console --status, read on the console server's
  // thread.
  ConsoleStatus console_status;

  // Connects the line devices once the configuration is known (the program
  // builds the configured devices, a test its simulated modem).
  std::function<void(Board&)> ConnectLines;
  // What the line devices told the sysop as they started (a listener left
  // off and why, a host key made owner-only): lines under the wait screen.
  std::vector<std::string> LineNotices;

  // The program is ending (the sysop's exit key, or the harness tearing the
  // board down): every wait returns, CarrierPresent is false, the call cycle
  // ends with ExitCode. Nothing more is written to any data file: every
  // procedure that writes one (a record, a log line, the message index, a
  // text) returns at once while this is set.
  std::atomic<bool> Ending{false};
  // A stop from outside (SIGTERM from a service manager, SIGHUP when the
  // sysop's terminal or connection goes): the call in progress ends as if
  // the caller had hung up (CarrierPresent is false, every dialogue unwinds
  // and the call is saved as usual), and then the program, with exit code
  // 0. At the wait screen the program ends at once. Set from a signal
  // handler, so it is a lock-free atomic and nothing else.
  std::atomic<bool> StopRequested{false};
  int ExitCode = 0;
  // Notices for the sysop (SysopNotice) go to standard error as well as to
  // the local screen: set by the program when that is not its console (it
  // runs headless, as a service, or its errors go to a log) and it listens
  // itself.
  bool NoticesToStandardError = false;
  // Why start-up ended the program (no ORBI.CNF, a port that cannot be
  // opened). The text is on the local screen, which a real terminal loses
  // when it is restored, so the program repeats it on standard error.
  std::string EndMessage;
};
