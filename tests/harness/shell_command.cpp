/*
 * Runs the line through popen, reading all output before pclose collects the exit status.
 */
#include "tests/harness/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

CommandOutput RunShellCommand(const std::string& line) {
  CommandOutput run;
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
