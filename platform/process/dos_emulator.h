// DOS programs on Linux. A door or the remote shell may be a DOS program: a
// batch file without "#!", or a .COM or .EXE that is neither an ELF binary
// nor a script. It runs in a DOS emulator: DOSBox (Debian's dosbox), or
// another program that takes DOSBox's configuration file (DOSBox-X, DOSBox
// Staging). This is the plan of such a run, made before anything starts: a
// configuration file that mounts the board's DOS drives as the board maps
// them (DRIVE_A..DRIVE_Y; Z: is the emulator's own), makes the board's
// current directory DOS's current drive and directory, runs the program with
// its arguments and leaves the emulator when it ends.
//
// On the caller's line the emulator runs headless (SDL's dummy video and
// audio drivers, every sound device off), and the COM port the board uses
// is a nullmodem that connects as a TCP client to the board's loopback port
// (dos_bridge.h), in two of DOSBox's modes:
//   transparent  the bytes as they are both ways, no escapes and no line
//                states on the wire;
//   usedtr       carrier, DSR and CTS are present from the start (a door
//                sees its caller), and the TCP line connects once the DOS
//                side raises DTR, which DOSBox looks for every 50 ms.
// So that no byte the program writes first is lost in that gap, the run
// starts with ORBIPORT.COM (orbiport.asm), which raises DTR and waits until
// the line has connected; it also stays resident with the BIOS serial
// services (interrupt 14h, 0 to 3), since DOSBox's own fail at once while
// the carrier is present. So that the program's last bytes are not lost when
// the emulator ends, ORBIPORT.COM END waits for the UART to send them. DOSBox can also take an
// inherited socket instead of connecting (its inhsocket mode, made for doors), which would need no
// listener; but DOSBox 0.74 never reads from such a socket, so the caller
// could not type. A directserial port on a pseudo-terminal shows neither
// carrier nor CTS. The connected nullmodem is the one mode that carries a
// door's line whole.
//
// At the sysop's console (a local call) the emulator shows its own window,
// with sound, and no COM port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"

namespace platform {

// Whether the file found for a command is a DOS program: its name ends in
// .BAT, .COM or .EXE and it begins with neither "#!" nor an ELF header.
bool IsDosProgram(const std::string& path);

// The DOS name of a host path on the drives given (their roots as
// DriveRoots gives them): "C:\BBS\DOOR.BAT" from the deepest drive that
// holds it. nullopt when no drive does, or when a part of the path is no
// DOS name (eight characters and an extension of three at most, of the
// characters DOS allows), since the emulator would show it under another.
std::optional<std::string> DosNameOf(std::string_view host, const DriveMap& roots);

// What a DOS run is made of.
struct DosRun {
  DriveMap drives{};      // the board's drives (relative ones in the directory)
  std::string directory;  // the current directory
  std::string program;    // the DOS program's host path
  std::vector<std::string> arguments;
  // The COM port (1 or 2) joined to the board's loopback port; 0 for a run
  // in a window at the console.
  int com = 0;
  uint16_t bridge_port = 0;
  std::string helper_dir;  // the host directory that holds ORBIPORT.COM
};

inline constexpr std::string_view kPortHelperFile = "ORBIPORT.COM";

struct DosRunPlan {
  // Why the run cannot be made, for the sysop; empty when it can.
  std::string problem;
  // The emulator's configuration file.
  std::string config;
};

// The board's directory is on the drive that holds it, or on the first free
// letter from C: when none does; ORBIPORT.COM is on the last free letter
// before Z:. A name or argument the configuration cannot carry as it is (a
// quote, a percent sign, a control character; a blank or redirection in an
// argument) makes no plan: DOS has no way to quote it.
DosRunPlan PlanDosRun(const DosRun& run);

// The emulator's settings for a run on the line: no window, no sound.
std::vector<std::string> HeadlessEnvironment();

// The files of a run, in a directory of their own (owner only), removed
// with the directory afterwards.
class DosRunFiles {
 public:
  DosRunFiles() = default;
  ~DosRunFiles();
  DosRunFiles(const DosRunFiles&) = delete;
  DosRunFiles& operator=(const DosRunFiles&) = delete;

  // Makes the directory in TMPDIR (or /tmp) with ORBIPORT.COM in it; false,
  // errno set, when it cannot.
  bool Make();
  const std::string& Directory() const { return directory_; }
  // Writes a file into it; false, errno set, when it cannot.
  bool Write(const std::string& name, std::string_view bytes);

 private:
  std::string directory_;
  std::vector<std::string> names_;
};

}  // namespace platform
