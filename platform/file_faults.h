// Injected file faults, for tests: the Nth file operation of the kinds a test
// names fails as a broken or full disk makes it fail, so a test can stop the
// board at any step of a change and look at what the step before left on
// disk. The file operations of platform/dos_file.h ask FileOpFails first;
// in a running board nothing is armed and the question is one atomic load.
#pragma once

#include <cerrno>
#include <cstdint>

namespace platform {

enum class FileOp : uint8_t { kOpen, kRead, kWrite, kFlush, kRename, kErase, kClose };

// A set of FileOp kinds, one bit each.
using FileOpSet = uint32_t;
constexpr FileOpSet OpBit(FileOp op) {
  return FileOpSet{1} << static_cast<unsigned>(op);
}
inline constexpr FileOpSet kEveryFileOp = (FileOpSet{1} << 7) - 1;

struct FileFault {
  FileOpSet ops = kEveryFileOp;  // the kinds that are counted
  uint32_t nth = 0;              // the counted operation that fails, from 1; 0 for none
  int error = EIO;               // the errno it fails with (EIO, ENOSPC)
};

// Arms a fault, counting from 0 again; a FileFault{} disarms. Process-wide:
// a test arms it around the one board it runs (in a child process when the
// fault is to end the program through the file-error stop).
void InjectFileFault(const FileFault& fault);
// Operations of the armed kinds seen since the fault was armed.
uint32_t CountedFileOps();
bool FileFaultFired();

// Asked by every file operation before it acts: true, with errno set to the
// fault's error, for the one that must fail.
bool FileOpFails(FileOp op);

}  // namespace platform
