/*
 * Makes a uniquely named directory, reads and writes files below it, and deletes the whole tree on
 * destruction.
 */
#include "tests/harness/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orbinex-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code form reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::WriteProgram(std::string_view name, std::string_view content, unsigned mode) const {
  Write(name, content);
  // Set after writing, as a new file gets no run bit; chmod also ignores the umask.
  chmod(File(name).c_str(), static_cast<mode_t>(mode));
}

void TempDir::Write(std::string_view name, std::string_view content) const {
  const std::filesystem::path p = File(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(File(name));
}
