// What "COMSPEC /C COMMAND ARGUMENTS" means on Linux: the plan of one
// program execution, made before anything is started.
//
// The interpreter is the program COMSPEC names (found on PATH when the name
// has no directory), or /bin/sh when COMSPEC is unset or empty; as on DOS it
// must be there for anything to run. The command word is found as DOS finds
// it: a word with a directory part is that file (relative to the current
// directory); a bare word is looked up in the current directory first, then
// in each PATH directory. In the current directory names match regardless of
// case, as on DOS (dos_path.h). A file is taken when it has the run bit, or when it
// is a batch file (.BAT, any case), which the interpreter reads whatever its
// bits; one that is nowhere is still handed to the interpreter, which says so
// on the run's own streams and returns, as COMMAND.COM did. COMMAND.COM is
// the interpreter itself, run interactively.
//
// A program with the run bit is started directly; when the kernel does not
// know its format (a script without a "#!" line) the interpreter runs it, as
// the shell does. The arguments always reach the program as a vector, each
// exactly as given: nothing is split, expanded or re-read by a shell, so a
// caller's text can never become an option of the interpreter, a redirection
// or a second command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS error codes of the program-execution service.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosNotEnoughMemory = 8;
inline constexpr int kDosInvalidFormat = 11;

// The DOS error code for a failure to start a program: 2 when it cannot be
// found, 8 when there is no memory for it, 11 when it is in no format the
// kernel or the interpreter can run, the errno value otherwise.
int DosErrorOf(int error_number);

struct ChildPlan {
  // Nonzero: nothing can be run, and this is the DOS error code.
  int dos_error = 0;
  std::string program;  // what execve is given
  std::vector<std::string> argv;
  // The interpreter's run of the program, for a script the kernel cannot
  // start by itself.
  std::string interpreter;
  std::vector<std::string> script_argv;
  bool operator==(const ChildPlan&) const = default;

  // The command's file as it was found; empty for the interpreter itself.
  std::string_view File() const {
    return script_argv.size() > 1 ? std::string_view(script_argv[1]) : std::string_view();
  }
};

// comspec: COMSPEC's value, nullopt when it is unset. directory: the current
// directory of the run (absolute). path_variable: PATH's value. dos_programs:
// a .COM or .EXE is taken without the run bit too, as a batch file is (DOS
// programs have an emulator to run in, dos_emulator.h).
ChildPlan PlanChildCommand(std::optional<std::string_view> comspec, std::string_view command,
                           const std::vector<std::string>& arguments, const std::string& directory,
                           std::string_view path_variable, bool dos_programs = false);

// A program as the interpreter is found: a path, or a bare name looked for
// along PATH; it must be a regular file with the run bit.
std::optional<std::string> FindProgram(std::string_view named, std::string_view path_variable);

// Whether a name ends in the tail given in capitals (".BAT"), in any case.
bool EndsWithIgnoringCase(std::string_view name, std::string_view extension);

// The program of that name in the directory this program was started from
// (orbinex-console beside orbinex); empty when there is none to run.
std::string ProgramBesideThisOne(std::string_view name);

}  // namespace platform
