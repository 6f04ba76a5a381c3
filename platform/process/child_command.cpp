#include "platform/process/child_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_path.h"

namespace platform {
namespace {

constexpr std::string_view kDefaultInterpreter = "/bin/sh";
constexpr std::string_view kInterpreterWord = "COMMAND.COM";

bool IsBatchFile(std::string_view path) {
  return EndsWithIgnoringCase(path, ".BAT");
}

bool IsDosProgramName(std::string_view path) {
  return EndsWithIgnoringCase(path, ".COM") || EndsWithIgnoringCase(path, ".EXE");
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Runnable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory.empty() ? "." : directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

// The first PATH directory holding a file the test takes.
template <typename Takes>
std::optional<std::string> FindAlongPath(std::string_view word, std::string_view path_variable,
                                         Takes takes) {
  size_t start = 0;
  for (;;) {
    const size_t end = path_variable.find(':', start);
    const std::string_view entry = path_variable.substr(start, end - start);
    // Only absolute entries count: an empty or relative one would make the
    // lookup depend on where the board happens to run.
    if (!entry.empty() && entry.front() == '/') {
      if (std::string path = Joined(entry, word); takes(path)) return path;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

// Where a command word is in the current directory (or below it): a name
// matched as DOS matches it, regardless of case; an absolute path as it is.
std::string HereOf(std::string_view word, const std::string& directory) {
  return word.front() == '/' ? std::string(word) : ResolveDosPath(word, directory, DriveMap{}).host;
}

// The file a command word names: the word itself when it has a directory
// part, else the first taker in the current directory and then along PATH.
// Sets *error to why nothing was taken.
std::optional<std::string> FindCommand(std::string_view word, const std::string& directory,
                                       std::string_view path_variable, bool dos_programs,
                                       int* error) {
  *error = ENOENT;
  auto takes = [error, dos_programs](const std::string& path) {
    if (!IsRegularFile(path)) return false;
    if (Runnable(path) || IsBatchFile(path) || (dos_programs && IsDosProgramName(path)))
      return true;
    *error = EACCES;
    return false;
  };
  if (word.empty()) return std::nullopt;
  const std::string here = HereOf(word, directory);
  if (word.find_first_of("/\\:") != std::string_view::npos) {
    if (takes(here)) return here;
    return std::nullopt;
  }
  if (takes(here)) return here;
  return FindAlongPath(word, path_variable, takes);
}

// COMMAND.COM, alone or at the end of a path.
bool NamesInterpreter(std::string_view word) {
  if (!EndsWithIgnoringCase(word, kInterpreterWord)) return false;
  return word.size() == kInterpreterWord.size() ||
         word[word.size() - kInterpreterWord.size() - 1] == '/';
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  name.remove_prefix(name.size() - extension.size());
  for (size_t i = 0; i < extension.size(); ++i) {
    const char a = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
    if (a != extension[i]) return false;
  }
  return true;
}

std::optional<std::string> FindProgram(std::string_view named, std::string_view path_variable) {
  auto takes = [](const std::string& path) { return IsRegularFile(path) && Runnable(path); };
  if (named.find('/') == std::string_view::npos) return FindAlongPath(named, path_variable, takes);
  if (std::string path(named); takes(path)) return path;
  return std::nullopt;
}

int DosErrorOf(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return kDosFileNotFound;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
      return kDosNotEnoughMemory;
    // Linux numbers ENOEXEC 8, which would read as "not enough memory".
    case ENOEXEC:
      return kDosInvalidFormat;
    default:
      return error_number;
  }
}

ChildPlan PlanChildCommand(std::optional<std::string_view> comspec, std::string_view command,
                           const std::vector<std::string>& arguments, const std::string& directory,
                           std::string_view path_variable, bool dos_programs) {
  ChildPlan plan;
  const std::string_view named =
      comspec.has_value() && !comspec->empty() ? *comspec : kDefaultInterpreter;
  const std::optional<std::string> interpreter = FindProgram(named, path_variable);
  if (!interpreter) {
    plan.dos_error = kDosFileNotFound;
    return plan;
  }
  plan.interpreter = *interpreter;

  if (NamesInterpreter(command)) {
    plan.program = *interpreter;
    plan.argv.push_back(*interpreter);
    plan.argv.insert(plan.argv.end(), arguments.begin(), arguments.end());
    return plan;
  }

  int error = 0;
  const std::optional<std::string> found =
      FindCommand(command, directory, path_variable, dos_programs, &error);
  // A batch file that is not there is the interpreter's to report, as
  // COMMAND.COM reports one and returns: the interpreter is run on the name,
  // so its own message reaches whoever the run's streams go to.
  const bool missing_batch_file =
      !found && !command.empty() && IsBatchFile(command) && DosErrorOf(error) == kDosFileNotFound;
  if (!found && !missing_batch_file) {
    plan.dos_error = DosErrorOf(error);
    return plan;
  }
  const std::string file = found ? *found : HereOf(command, directory);
  plan.script_argv.push_back(*interpreter);
  plan.script_argv.push_back(file);
  plan.script_argv.insert(plan.script_argv.end(), arguments.begin(), arguments.end());
  if (found && Runnable(*found)) {
    plan.program = *found;
    plan.argv.push_back(*found);
    plan.argv.insert(plan.argv.end(), arguments.begin(), arguments.end());
  } else {
    plan.program = *interpreter;
    plan.argv = plan.script_argv;
  }
  return plan;
}

std::string ProgramBesideThisOne(std::string_view name) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string path(self, static_cast<size_t>(n));
  const std::string beside = path.substr(0, path.rfind('/') + 1) + std::string(name);
  return IsRegularFile(beside) && Runnable(beside) ? beside : std::string();
}

}  // namespace platform
