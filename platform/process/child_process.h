// Outside programs: the DOS program-execution service for the board. Every
// outside program (doors, the DOS shell, the archive viewer, the transfer
// program) runs through a ProgramRunner, as "COMSPEC /C COMMAND ARGUMENTS"
// ran on DOS (child_command.h says how the command is found). The board
// waits for the child; the result is the DOS error code of the execution and
// the child's exit code.
//
// The child's standard streams:
//   kConsole   the sysop's terminal, handed over for the run (a local call):
//              the console's screen is suspended and drawn again afterwards,
//              its terminal modes and the foreground process group restored;
//   kTerminal  a pseudo-terminal joined to the caller's line (interactive
//              programs: doors, the remote shell); what the child writes is
//              also shown on the local screen through its ANSI interpreter;
//   kPipes     pipes joined to the caller's line, every byte as it is
//              (transfer programs); the child's standard error is shown on
//              the local screen only;
//   kCaptured  nothing to read (/dev/null) and one pipe for its standard
//              output and error, whose bytes go to the request's output as
//              they come (a viewer whose output the board shows itself).
// A DOS program, where the request names a DOS emulator, runs in it
// (dos_emulator.h) whatever the streams say: on the line its COM port is
// joined to the caller's line through a loopback connection (dos_bridge.h),
// every byte as it is, and what it sends is also shown on the local screen;
// at the console it has a window of its own. What keeps one from running
// (no emulator, no DOS name for a file) is a line on the local screen.
//
// A child never inherits a descriptor of the board (everything the board
// opens is close-on-exec, and the child closes whatever is left above its
// standard streams), starts with every signal at its default disposition and
// none blocked, runs in a process group of its own, and is killed if the
// board ends first. On the line it is ended when the carrier goes, or when
// the board is told to end: SIGHUP to its process group, then SIGKILL after
// a short grace.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"

namespace platform {

class TextScreen;

enum class ChildStreams : uint8_t { kConsole, kTerminal, kPipes, kCaptured };

struct ChildRequest {
  // The command word ("DOOR.BAT", a path, "COMMAND.COM") and its arguments,
  // each passed on exactly as it is.
  std::string command;
  std::vector<std::string> arguments;
  // The current directory of the run: the command is looked for here first,
  // and the child starts here.
  std::string directory;
  ChildStreams streams = ChildStreams::kConsole;
  // The serial port whose line the child gets (1 or 2; line runs only).
  int line_com = 0;
  // Settings added to the child's environment ("NAME=value").
  std::vector<std::string> environment;
  // Bytes from the caller that the board had received but not read (line
  // runs): the child reads them before anything the caller sends later.
  std::string first_input;
  // Flags that, once one is set while the child runs, say the board must end
  // (the sysop's exit key, a stop signal): the child is ended as on a lost
  // carrier.
  std::vector<const std::atomic<bool>*> stop;
  // The child is ended as on a lost carrier once the file system holding
  // this directory has less than these bytes free (a receive that would eat
  // the room the board keeps for its own files); no directory: never.
  struct SpaceFloor {
    std::string directory;
    uint64_t bytes = 0;
  } keep_free;
  // A captured run's output, called on the caller's thread with the bytes in
  // the order the child wrote them, and with no bytes whenever the child has
  // been quiet a moment; false ends the child as a lost carrier does. The run
  // returns once the child has ended and its output with it.
  std::function<bool(std::string_view)> output;
  // The DOS emulator that DOS programs run in (a program taking DOSBox's
  // configuration file; a bare name is found on PATH), with the DOS drives
  // it mounts. Empty: DOS programs are not told apart, and a batch file
  // without "#!" goes to the interpreter.
  std::string dos_emulator;
  DriveMap drives{};
  // Line runs: called on the board's thread while the child runs, whenever
  // the wait has done its idle work (about every 20 ms), so the board's own
  // work goes on (the sysop's keys). True asks for the line back: the child
  // is ended as on a lost carrier.
  std::function<bool()> while_running;
};

struct ChildResult {
  // The DOS error code of the execution: 0 when the program ran.
  int dos_error = 0;
  // The program's exit code; 128 + the signal's number when a signal ended it.
  int exit_code = 0;
  // The child was ended because the carrier went, the board was ending, it
  // asked for the line back, or the free space fell below the request's
  // floor.
  bool ended_by_board = false;
  // It was ended for the free space.
  bool ended_short_of_space = false;
  bool operator==(const ChildResult&) const = default;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  virtual ChildResult Run(const ChildRequest& request) = 0;
  // Starts a program that is not waited for (StartDetached below); the DOS
  // error code of the start. The request's streams, line and stop flags do
  // not apply.
  virtual int Spawn(const ChildRequest& request) = 0;
};

// A line run's child streams, as the line takes them over.
struct LentStreams {
  int input = -1;   // written with the caller's bytes
  int output = -1;  // read for the caller
  // A pseudo-terminal: a caller's BS erases while the child reads whole
  // lines.
  bool terminal = false;
  // Where the child's output is also shown (a terminal or DOS program's;
  // none for a transfer's bytes).
  TextScreen* mirror = nullptr;
};

// The caller's line as a line run needs it: the line device behind the port
// takes the child's streams in the UART's place for the run (LineHandOff).
// The runner calls these from the board's thread.
class ChildLine {
 public:
  virtual ~ChildLine() = default;
  // From now on the caller's bytes go to the child's input and its output
  // goes to the caller; the line keeps copies of the descriptors. A child
  // whose streams come later (a DOS emulator's COM port connects once it
  // has started) is lent none first, so the caller's bytes wait for it and
  // the carrier wakes the runner, and its streams once they are there.
  virtual void Lend(const LentStreams& streams) = 0;
  // The line is the UART's again; nothing more is read from or written to
  // the child's streams.
  virtual void Reclaim() = 0;
  // Readable when the carrier changes or the child's output has ended.
  virtual int ChildWakeDescriptor() = 0;
  virtual bool Carrier() = 0;
  // The child's output stream is at its end and all of it has been taken.
  virtual bool ChildOutputEnded() = 0;
  // Bytes taken from the child's output since Lend.
  virtual uint64_t ChildOutputTaken() = 0;
};

// The sysop's terminal as a local run needs it.
class ConsoleHandover {
 public:
  virtual ~ConsoleHandover() = default;
  // The terminal's descriptors; -1 when there is no terminal (headless).
  virtual int InputDescriptor() const = 0;
  virtual int OutputDescriptor() const = 0;
  // Gives the terminal back as it was before the board took it over.
  virtual void Suspend() = 0;
  // Takes it over again and draws the whole screen.
  virtual void Resume() = 0;
};

// How long a child on the line has between SIGHUP and SIGKILL.
inline constexpr uint32_t kChildGraceMs = 1000;

// Runs children with fork and exec.
class RealProgramRunner final : public ProgramRunner {
 public:
  // The screen shows what a line run's child writes.
  explicit RealProgramRunner(TextScreen& screen);

  // The sysop's terminal, for local runs (none: the child gets /dev/null).
  void SetConsole(ConsoleHandover* console) { console_ = console; }
  // Where line runs find the line of a port (none: a line run fails with the
  // DOS error for a missing device).
  void SetLineSource(std::function<ChildLine*(int com)> source) { lines_ = std::move(source); }
  // Done about every 20 ms while a line run's child runs (the console draws).
  void SetIdleWork(std::function<void()> work) { idle_work_ = std::move(work); }

  ChildResult Run(const ChildRequest& request) override;
  int Spawn(const ChildRequest& request) override;
  // A line run on a line of the caller's choosing.
  ChildResult RunOnLine(const ChildRequest& request, ChildLine& line);

 private:
  ChildResult RunOnConsole(const ChildRequest& request);
  ChildResult RunCaptured(const ChildRequest& request);
  ChildResult RunDosOnLine(const ChildRequest& request, const std::string& directory,
                           const std::string& program, ChildLine& line);
  ChildResult RunDosAtConsole(const ChildRequest& request, const std::string& directory,
                              const std::string& program);

  TextScreen& screen_;
  ConsoleHandover* console_ = nullptr;
  std::function<ChildLine*(int)> lines_;
  std::function<void()> idle_work_;
};

// Starts a program the board does not wait for (the page command), as the
// request's command word and arguments would run: in a session of its own,
// standard input and output on /dev/null, standard error the board's unless
// that is a terminal (the console's). It is not the board's child (a child of
// the board's starts it and ends at once), so nothing is left to reap, and it
// is not ended with the board. The DOS error code of the start: 0 when the
// program was started.
int StartDetached(const ChildRequest& request);

// A program on a pseudo-terminal of its own (a sysop's SSH console): a
// session leader with the terminal as its controlling terminal, so the
// terminal's size changes (TIOCSWINSZ on the master) and its hang-up reach
// it. It ends with the board, as every child does.
struct TerminalChild {
  pid_t pid = -1;
  int master = -1;  // non-blocking, close-on-exec
};
// The program is run as it is named (an absolute path), in the board's
// environment with the settings given ("NAME=value") put over it; pid -1
// when it cannot be started.
TerminalChild StartOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment, uint16_t columns,
                              uint16_t rows);
// Ends it at once (SIGKILL to its session) and reaps it; closes the master.
void EndTerminalChild(TerminalChild& child);

// Kills every running child's process group at once. Safe in a signal
// handler: the board's ending signals call it.
void KillRunningChildren();

// write() to a child's pipe or terminal from any thread: a child that has
// closed its end gives EPIPE, never a SIGPIPE that would end the board.
ssize_t WriteToChild(int fd, const void* bytes, size_t count);

}  // namespace platform
