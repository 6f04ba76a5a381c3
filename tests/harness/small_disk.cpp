/*
 * Forks a child that mounts the tmpfs and runs the body on it, and learns the result two ways: a
 * pipe carries the child's standard output and error, and its exit code tells a failed mount, a
 * failed body and a passing one apart. The parent drains the pipe to its end, then reaps the child
 * and removes the mount point. FillDisk and FreeDisk are meant to be called by the body, since the
 * mount is seen only inside the child.
 */
#include "tests/harness/small_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The child's exit code for a failed mount. It must differ from the body's 0 and 1 and from 128
// plus a signal number.
constexpr int kNotMounted = 77;

bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A mount namespace of the process's own, where its mounts stay: as root
// directly, otherwise inside a user namespace mapping the user to itself.
bool EnterOwnMounts() {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    // Read before unshare: in a new user namespace with no map yet, both ids would read as the
    // overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so this write comes
    // first.
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

uint64_t FreeBytes(const std::string& directory) {
  struct statvfs st {};
  if (statvfs(directory.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace

SmallDiskRun RunOnSmallDisk(uint64_t bytes, const std::function<void(const std::string&)>& body) {
  SmallDiskRun run;
  std::string place = (std::filesystem::temp_directory_path() / "orbinex-disk-XXXXXX").string();
  if (mkdtemp(place.data()) == nullptr) return run;
  int out[2];
  if (pipe(out) != 0) return run;
  // Output still buffered here would be copied by fork and written by both processes.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], 1);
    dup2(out[1], 2);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (!EnterOwnMounts() ||
        mount("tmpfs", place.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      _exit(kNotMounted);
    setenv("TMPDIR", place.c_str(), 1);
    body(place);
    const bool failed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    _exit(failed ? 1 : 0);
  }
  // The read below sees the end only once no write end is open, this one included.
  close(out[1]);
  char buffer[4096];
  ssize_t n = 0;
  // Drained before waitpid: a child blocked on a full pipe would never exit.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    run.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  rmdir(place.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.mounted = code != kNotMounted;
  run.exit_code = code;
  return run;
}

void FillDisk(const std::string& directory, uint64_t left) {
  const std::string filler = directory + "/FILLER";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const std::string block(4096, 'f');
  while (FreeBytes(directory) > left) {
    // With 12288 bytes free and left at 5000, the first write takes 4096; the second asks for 3192
    // but uses a whole page, leaving 4096, and the loop ends.
    const uint64_t over = FreeBytes(directory) - left;
    const size_t size = over < block.size() ? static_cast<size_t>(over) : block.size();
    if (write(fd, block.data(), size) <= 0) break;
  }
  close(fd);
}

void FreeDisk(const std::string& directory) {
  unlink((directory + "/FILLER").c_str());
}
