#include "platform/process/dos_emulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/process/child_command.h"
#include "platform/process/port_helper_program.h"

namespace platform {
namespace {

constexpr size_t kEmulatorDrive = 'Z' - 'A';
// How long (ms) DOSBox lets received bytes wait for a program that does not
// take them before it pushes them into the UART anyway (an overrun): long,
// so a busy door loses nothing the caller typed.
constexpr int kReceiveHoldMs = 1000;
// How long (ms) DOSBox gathers the program's bytes before it sends them: a
// short wait, so an echo goes at once and a screen still goes in blocks.
constexpr int kSendGatherMs = 2;

// The settings every run has: a plain VGA PC with 16 MB, the speed DOSBox
// chooses (fixed for real-mode programs, the host's for protected mode),
// no joystick, no network adapter, no keyboard layout to load.
constexpr std::string_view kMachine =
    "[dosbox]\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "[cpu]\n"
    "core=auto\n"
    "cputype=auto\n"
    "cycles=auto\n"
    "[joystick]\n"
    "joysticktype=none\n"
    "[dos]\n"
    "xms=true\n"
    "ems=true\n"
    "umb=true\n"
    "keyboardlayout=none\n"
    "[ipx]\n"
    "ipx=false\n";

// Headless: no window (the dummy video driver draws nowhere) and no sound.
constexpr std::string_view kHeadless =
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "[mixer]\n"
    "nosound=true\n"
    "[speaker]\n"
    "pcspeaker=false\n"
    "tandy=off\n"
    "disney=false\n"
    "[sblaster]\n"
    "sbtype=none\n"
    "oplmode=none\n"
    "[gus]\n"
    "gus=false\n"
    "[midi]\n"
    "mpu401=none\n"
    "mididevice=none\n";

char Capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool DosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// NAME or NAME.EXT, eight and three characters at most.
bool IsDosNamePart(std::string_view part) {
  const size_t dot = part.find('.');
  const std::string_view name = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (name.empty() || name.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view piece : {name, extension}) {
    for (char c : piece)
      if (!DosNameCharacter(c)) return false;
  }
  return true;
}

bool Holds(std::string_view root, std::string_view path) {
  if (root == "/") return true;
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

// A text the configuration carries as it is: a line of the autoexec, where
// the emulator's shell reads "%" as a variable and a quote ends a name.
bool ConfigSafe(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '%') return false;
  }
  return true;
}

// One word of a DOS command tail.
bool DosArgumentSafe(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F ||
        std::string_view("\"%<>|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

// The free letter nearest to the start, looking one way (below Z: either
// way; a step down from A: wraps past Z: and ends the look).
std::optional<size_t> FreeLetter(const DriveMap& drives, size_t start, int step) {
  for (size_t i = start; i < kEmulatorDrive; i = static_cast<size_t>(static_cast<int>(i) + step)) {
    if (drives[i].empty()) return i;
  }
  return std::nullopt;
}

std::string SerialSection(const DosRun& run) {
  std::string out = "[serial]\n";
  for (int com = 1; com <= 4; ++com) {
    out += "serial" + std::to_string(com) + "=";
    if (com == run.com) {
      out += "nullmodem server:127.0.0.1 port:" + std::to_string(run.bridge_port) +
             " transparent:1 usedtr:1 rxdelay:" + std::to_string(kReceiveHoldMs) +
             " txdelay:" + std::to_string(kSendGatherMs) + "\n";
    } else {
      out += "disabled\n";
    }
  }
  return out;
}

}  // namespace

bool IsDosProgram(const std::string& path) {
  if (!EndsWithIgnoringCase(path, ".BAT") && !EndsWithIgnoringCase(path, ".COM") &&
      !EndsWithIgnoringCase(path, ".EXE"))
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4> head{};
  const ssize_t n = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (n < 0) return false;
  const std::string_view start(head.data(), static_cast<size_t>(n));
  return !start.starts_with("#!") && !start.starts_with(
                                         "\x7f"
                                         "ELF");
}

std::optional<std::string> DosNameOf(std::string_view host, const DriveMap& roots) {
  std::optional<size_t> drive;
  for (size_t i = 0; i < kDriveCount; ++i) {
    if (roots[i].empty() || !Holds(roots[i], host)) continue;
    if (!drive || roots[i].size() > roots[*drive].size()) drive = i;
  }
  if (!drive) return std::nullopt;
  std::string name = std::string(1, static_cast<char>('A' + *drive)) + ":\\";
  std::string_view rest = host.substr(roots[*drive] == "/" ? 1 : roots[*drive].size());
  while (!rest.empty()) {
    if (rest.front() == '/') rest.remove_prefix(1);
    const std::string_view part = rest.substr(0, rest.find('/'));
    rest.remove_prefix(part.size());
    if (part.empty()) continue;
    if (!IsDosNamePart(part)) return std::nullopt;
    if (name.back() != '\\') name += '\\';
    for (char c : part)
      name += Capital(c);
  }
  return name;
}

DosRunPlan PlanDosRun(const DosRun& run) {
  DosRunPlan plan;
  DriveMap mounts = DriveRoots(run.directory, run.drives);
  mounts[kEmulatorDrive].clear();
  const std::string here = CanonicalPath(run.directory);
  if (here.empty()) {
    plan.problem = "The current directory " + run.directory + " is not there";
    return plan;
  }
  if (!DosNameOf(here, mounts)) {
    const std::optional<size_t> letter = FreeLetter(mounts, 'C' - 'A', 1);
    if (!letter) {
      plan.problem = "No drive letter is left for the board's directory";
      return plan;
    }
    mounts[*letter] = here;
  }
  const std::optional<size_t> helper = FreeLetter(mounts, kEmulatorDrive - 1, -1);
  if (run.com != 0 && !helper) {
    plan.problem = "No drive letter is left for " + std::string(kPortHelperFile);
    return plan;
  }
  // A program may be a link: the emulator sees it where the link is.
  const size_t slash = run.program.rfind('/');
  const std::string program_dir = CanonicalPath(run.program.substr(0, slash == 0 ? 1 : slash));
  const std::string program =
      program_dir + (program_dir == "/" ? "" : "/") + run.program.substr(slash + 1);
  const std::optional<std::string> program_name = DosNameOf(program, mounts);
  const std::optional<std::string> directory_name = DosNameOf(here, mounts);
  if (program_dir.empty() || !program_name) {
    plan.problem = run.program + " has no DOS name on the board's drives";
    return plan;
  }
  if (!directory_name) {
    plan.problem = run.directory + " has no DOS name on the board's drives";
    return plan;
  }
  for (const std::string& word : run.arguments) {
    if (!DosArgumentSafe(word)) {
      plan.problem = "A DOS program cannot be given the argument \"" + word + "\"";
      return plan;
    }
  }

  std::string autoexec = "[autoexec]\n@ECHO OFF\n";
  if (run.com != 0) mounts[*helper] = CanonicalPath(run.helper_dir);
  for (size_t i = 0; i < kEmulatorDrive; ++i) {
    if (mounts[i].empty()) continue;
    if (!ConfigSafe(mounts[i])) {
      plan.problem = "The directory " + mounts[i] + " cannot be mounted as a DOS drive";
      return plan;
    }
    autoexec += "MOUNT " + std::string(1, static_cast<char>('A' + i)) + " \"" + mounts[i] + "\"\n";
  }
  const std::string helper_command =
      run.com != 0 ? std::string(1, static_cast<char>('A' + *helper)) + ":\\" +
                         std::string(kPortHelperFile)
                   : std::string();
  if (run.com != 0) autoexec += helper_command + "\n";
  autoexec += directory_name->substr(0, 2) + "\nCD " + directory_name->substr(2) + "\n";
  // A batch file run from the autoexec without CALL would never come back
  // to the EXIT after it.
  std::string command =
      (EndsWithIgnoringCase(*program_name, ".BAT") ? "CALL " : "") + *program_name;
  for (const std::string& word : run.arguments)
    command += " " + word;
  autoexec += command + "\n";
  // What the program sent last is still in the UART: let it out first.
  if (run.com != 0) autoexec += helper_command + " END\n";
  autoexec += "EXIT\n";

  plan.config = std::string(kMachine);
  if (run.com != 0) plan.config += kHeadless;
  plan.config += SerialSection(run) + autoexec;
  return plan;
}

std::vector<std::string> HeadlessEnvironment() {
  return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
}

DosRunFiles::~DosRunFiles() {
  if (directory_.empty()) return;
  for (const std::string& name : names_)
    ::unlink((directory_ + "/" + name).c_str());
  ::rmdir(directory_.c_str());
}

bool DosRunFiles::Make() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orbinex-dos-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  directory_ = pattern;
  return Write(std::string(kPortHelperFile),
               std::string_view(reinterpret_cast<const char*>(kPortHelperProgram),
                                sizeof kPortHelperProgram));
}

bool DosRunFiles::Write(const std::string& name, std::string_view bytes) {
  const std::string path = directory_ + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  names_.push_back(name);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace platform
