// Runs a shell command line from a test and gives back what it wrote on
// standard output and its exit code.
#pragma once

#include <string>

struct CommandOutput {
  std::string out;
  int exit_code = -1;  // -1 when it did not exit normally
};

CommandOutput RunShellCommand(const std::string& line);

// The text in single quotes for a shell command line.
std::string ShellQuoted(const std::string& text);
