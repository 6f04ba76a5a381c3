// A temporary directory for one test's board, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes a file below the directory (creating folders on the way).
  void Write(std::string_view name, std::string_view content) const;
  // Writes a file with the given permission bits: a program's, with the run
  // bit, by default.
  void WriteProgram(std::string_view name, std::string_view content, unsigned mode = 0755) const;
  // The whole content of a file, or an empty string when it is missing.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};
