// Outside programs as the board runs them: "COMSPEC /C command arguments"
// through the board's program runner (platform/process/child_process.h), in the
// board's directory, on the caller's line or at the sysop's console.
#pragma once

#include <string>
#include <vector>

#include "platform/process/child_process.h"

struct Board;

// The run of a command: in a local call at the console; otherwise on the
// configured port's line, as a terminal (interactive programs, with TERM
// saying what the caller's screen shows) or as pipes (binary programs).
// Either way it is ended when the board must end. A caller may change the
// directory before running it.
platform::ChildRequest OutsideProgram(
    Board& board, std::string command, std::vector<std::string> arguments,
    platform::ChildStreams on_line = platform::ChildStreams::kTerminal);

// Runs it once what the board sent before has gone out, so that the child's
// bytes come after the board's. A run on the line has the whole local screen
// and the sysop's keys act while it runs (SysopKeysDuringProgram); after it
// the line is set up again for the call's connect speed, no parity, 8 data
// bits, 1 stop bit (the program may have set the port up otherwise), and a
// key that needed the line acts then. A board without a runner starts
// nothing: the run fails as a program that cannot be found.
platform::ChildResult RunOutsideProgram(Board& board, const platform::ChildRequest& request);

// The run of an interactive command for the call (a door, the remote shell,
// the archive viewer), the line set up again afterwards in a local run too.
platform::ChildResult RunOutsideProgram(Board& board, std::string command,
                                        std::vector<std::string> arguments);

// A door or the remote shell: the same, and a DOS program among them (a
// batch file without "#!", a .COM or .EXE that is no Linux program) runs in
// the DOS emulator DOSEMUL names, on the board's DOS drives, its COM port
// joined to the caller's line (platform/process/dos_emulator.h).
platform::ChildResult RunDoorProgram(Board& board, std::string command,
                                     std::vector<std::string> arguments);
