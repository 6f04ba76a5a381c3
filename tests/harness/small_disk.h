// A small file system of a test's own, for what a full disk does: a tmpfs of
// a given size, mounted in a private mount namespace of a child process in
// which the test's body runs (so nothing of it is seen outside, and it goes
// with the process). Mounting needs root, or an unprivileged user namespace;
// a machine that allows neither skips the test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SmallDiskRun {
  bool mounted = false;  // false: no file system could be mounted here
  int exit_code = -1;    // the child's: 0 when the body added no failure
  std::string output;    // what the child printed (its failures among it)
};

// Runs the body in a child process with a tmpfs of `bytes` (whole 4 KiB
// pages) mounted at the directory it is given, which is also the child's
// TMPDIR, so a harness's board directory lies on it. The body may use the
// test's assertions: the child's exit code says whether one failed.
SmallDiskRun RunOnSmallDisk(uint64_t bytes, const std::function<void(const std::string&)>& body);

// Fills the file system holding the directory with one file of its own
// (FILLER in it) until no more than `left` bytes are free; FreeDisk gives the
// room back.
void FillDisk(const std::string& directory, uint64_t left = 0);
void FreeDisk(const std::string& directory);

// A test's body run on the small disk: its failures reported in the test, a
// machine without mounts skipped. The body is the last argument (a lambda
// taking the disk's directory).
#define ORBINEX_ON_SMALL_DISK(bytes, ...)                                      \
  do {                                                                         \
    const SmallDiskRun orbinex_run = RunOnSmallDisk((bytes), __VA_ARGS__);     \
    if (!orbinex_run.mounted) GTEST_SKIP() << "no file system can be mounted"; \
    EXPECT_EQ(orbinex_run.exit_code, 0) << orbinex_run.output;                 \
  } while (false)
