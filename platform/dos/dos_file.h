// DOS-style files over the Linux file system: text files of CR LF lines
// (reading accepts a bare LF too), fixed-size records, DOS date stamps and the
// general file-error stop. Paths are host paths; the board turns its DOS names
// into them (Board::Path, platform/dos/dos_path.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The general file-error stop: an unexpected failure on a data file (a failed
// create, write, rename, erase or close, or a read error in an open file).
// Restores the terminal, reports the file and the operation on standard error
// and ends the program with exit code 2.
[[noreturn]] void FileErrorStop(std::string_view path, std::string_view operation);

// Run before FileErrorStop reports (the console terminal restores itself here).
void SetFatalCleanup(void (*cleanup)());
void RunFatalCleanup();

// A DOS packed date-time: date word (year-1980 << 9 | month << 5 | day) in the
// high 16 bits, time word (hour << 11 | minute << 5 | second / 2) in the low.
struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};
DosStamp PackDosStamp(int year, int month, int day, int hour, int minute, int second);
struct UnpackedStamp {
  int year, month, day, hour, minute, second;
};
UnpackedStamp UnpackDosStamp(DosStamp stamp);

// The modification time of a file as a DOS stamp (local time), if it exists.
std::optional<DosStamp> FileStamp(const std::string& path);
bool SetFileStamp(const std::string& path, DosStamp stamp);

bool FileExists(const std::string& path);

// What tells one state of a file from another without reading it: the file
// itself (device and inode), its size and the times of its last change. The
// times are the kernel's, which moves them in steps of a clock tick, so two
// writes of the same size within one tick look alike.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Whether the board can create and write files in a directory.
enum class DirectoryAccess { kWritable, kMissing, kNotADirectory, kNotWritable };
DirectoryAccess CheckDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);
// Anything at all under the name (a file, a directory, a device).
bool PathExists(const std::string& path);
// The bytes free for the board's files on the file system holding the path
// (what an unprivileged program may still write there); nullopt when the
// path is not there.
std::optional<uint64_t> FreeDiskBytes(const std::string& path);
// The whole content of a file, or nullopt when it is no file or cannot be
// opened; a read
// error once it is open is the file-error stop.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Erase and rename stop on failure, as every unexpected file error does.
void EraseFile(const std::string& path);
// Erases a file where the caller has its own answer to a failure: false when
// the file is missing or cannot be erased.
bool TryEraseFile(const std::string& path);
void RenameFile(const std::string& from, const std::string& to);
// Writes the whole content to a temporary file beside the path, flushes it to
// disk and renames it over the path, so a crash leaves the old or the new file.
// The new file is readable and writable by its owner alone, as every file the
// board creates.
void ReplaceFileAtomically(const std::string& path, std::string_view content);
// Renames a file already flushed to disk (DosFile::Sync) over the path in one
// step and flushes the directory, so the rename itself survives a crash.
void ReplaceFileWith(const std::string& flushed, const std::string& path);

// Moves a file to another name: a rename within one file system; across file
// systems (the rename's EXDEV) a copy in 4096-byte blocks, flushed to disk,
// after which the source is erased. A file already at the target is never
// replaced, and a copy that fails part-way is erased with the source kept.
enum class MoveOutcome {
  kRenamed,
  kCopied,
  kCopiedSourceKept,  // the copy is whole, but the source could not be erased
  kTargetExists,
  kFailed,  // nothing changed
};
MoveOutcome MoveFile(const std::string& from, const std::string& to);

// One open file. Opening is a probe (false when it cannot be opened); every
// later failure is the file-error stop. Closed by Close or the destructor.
class DosFile {
 public:
  enum class Mode {
    kRead,       // existing file, read only
    kReadWrite,  // existing file, read and write at any position
    kCreate,     // created or truncated, write
    kAppend,     // created when missing, writes go to the end
    kUpdate,     // read and write, created empty when missing
  };

  DosFile() = default;
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // A file the open creates is readable and writable by its owner alone: the
  // board's data files hold callers' names, messages and passwords.
  bool Open(const std::string& path, Mode mode);
  // Opens a data file that may be missing: false only when nothing is there
  // under the name. Any other failure to open it (a disk error, no
  // permission, a directory in its place) is the file-error stop: read as
  // missing, the file would be written anew and what it held lost.
  bool OpenIfPresent(const std::string& path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();
  const std::string& path() const { return path_; }

  // Text: one line without its CR LF (or LF); nullopt at the end of the file.
  std::optional<std::string> ReadLine();
  void WriteLine(std::string_view line);  // adds CR LF
  void Write(std::string_view bytes);
  // One byte; nullopt at the end of the file.
  std::optional<uint8_t> ReadByte();
  // Bytes from the current position; fewer than asked for only at the end.
  size_t Read(std::span<uint8_t> bytes);
  bool AtEnd();

  // Takes read and write access from everyone but the file's owner.
  enum class Privacy { kOwnerOnly, kMadeOwnerOnly, kOpenToOthers };
  // kMadeOwnerOnly when others had access and no longer have it;
  // kOpenToOthers when they have it and it cannot be taken away.
  Privacy RestrictToOwner();

  // Records: whole records only; false at or past the end (a short tail is
  // not a record).
  bool ReadRecord(uint32_t index, std::span<uint8_t> record);
  // Bytes from a position; fewer than asked for only at the end.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> bytes);
  void WriteRecord(uint32_t index, std::span<const uint8_t> record);
  // Number of whole records of this size.
  uint32_t RecordCount(size_t record_size);
  uint64_t Size();
  // The open file as it stands, every write made so far included.
  FileIdentity Identity();
  void Flush();
  // Flush, then make the written bytes reach the disk itself.
  void Sync();

 private:
  void PutBytes(std::string_view bytes);

  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace platform
