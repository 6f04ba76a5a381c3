/*
 * Does the board's file work with POSIX calls and stdio: whole-file reads, moves, replacements,
 * time stamps, and the open stream that a DosFile owns. Most operations that read or change file
 * data ask FileOpFails first, so a fault can be injected at that step. Failures split in two:
 * probes, opens and moves report them to the caller, while a failed read, write, flush or close
 * goes to FileErrorStop, which ends the process. A DosFile needs a successful Open before it is
 * read or written, and its destructor closes it.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/file_faults.h"

namespace platform {

namespace {

void (*g_cleanup)() = nullptr;

// Every file the board creates: its owner reads and writes it, nobody else.
constexpr mode_t kOwnerOnly = 0600;

}  // namespace

void SetFatalCleanup(void (*cleanup)()) {
  g_cleanup = cleanup;
}

void RunFatalCleanup() {
  if (g_cleanup) g_cleanup();
}

void FileErrorStop(std::string_view path, std::string_view operation) {
  // Saved first, because the cleanup may make calls that change errno.
  const int err = errno;
  RunFatalCleanup();
  std::fprintf(stderr, "orbinex: file error: could not %.*s %.*s%s%s\n",
               static_cast<int>(operation.size()), operation.data(), static_cast<int>(path.size()),
               path.data(), err ? ": " : "", err ? std::strerror(err) : "");
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so no open DosFile tries to close itself and ends
  // up here again.
  std::_Exit(2);
}

DosStamp PackDosStamp(int year, int month, int day, int hour, int minute, int second) {
  DosStamp s;
  // Seven bits of years since 1980, four of month and five of day. The year 2000 is stored as 20.
  s.date = static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  // Seconds are kept in steps of two, so 31 is stored as 15 and unpacks as 30.
  s.time =
      static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
  return s;
}

UnpackedStamp UnpackDosStamp(DosStamp stamp) {
  return UnpackedStamp{1980 + (stamp.date >> 9), (stamp.date >> 5) & 0x0F, stamp.date & 0x1F,
                       stamp.time >> 11,         (stamp.time >> 5) & 0x3F, (stamp.time & 0x1F) * 2};
}

std::optional<DosStamp> FileStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  // An earlier year would wrap in the seven bits: 1979 gives -1, which is masked to 127 and reads
  // as 2107.
  if (tm.tm_year < 80) return PackDosStamp(1980, 1, 1, 0, 0, 0);
  return PackDosStamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
}

bool SetFileStamp(const std::string& path, DosStamp stamp) {
  const UnpackedStamp u = UnpackDosStamp(stamp);
  std::tm tm{};
  tm.tm_year = u.year - 1900;
  tm.tm_mon = u.month - 1;
  tm.tm_mday = u.day;
  tm.tm_hour = u.hour;
  tm.tm_min = u.minute;
  tm.tm_sec = u.second;
  // Leaves it to mktime to find out whether daylight saving applies, since the stamp holds local
  // time without saying so.
  tm.tm_isdst = -1;
  struct utimbuf times {};
  times.actime = times.modtime = std::mktime(&tm);
  return utime(path.c_str(), &times) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

DirectoryAccess CheckDirectory(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return DirectoryAccess::kMissing;
  if (!S_ISDIR(st.st_mode)) return DirectoryAccess::kNotADirectory;
  // Making or removing a name in a directory takes both the write and the search permission.
  return ::access(path.c_str(), W_OK | X_OK) == 0 ? DirectoryAccess::kWritable
                                                  : DirectoryAccess::kNotWritable;
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::optional<uint64_t> FreeDiskBytes(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // Widened before multiplying so the product is worked out in 64 bits. f_bavail leaves out the
  // blocks reserved for the superuser.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // fopen can open a directory for reading, so what is not a regular file is turned away here as
  // if it were missing.
  if (!FileExists(path) || FileOpFails(FileOp::kOpen)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return std::nullopt;
  if (FileOpFails(FileOp::kRead)) {
    std::fclose(file);
    FileErrorStop(path, "read");
  }
  std::string content;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    content.append(buffer, n);
  // fread returns 0 at the end and on an error alike. The flag tells them apart and must be taken
  // before the stream is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) FileErrorStop(path, "read");
  return content;
}

// A file that is already gone is an error here too and ends the program; TryEraseFile returns
// false for it.
void EraseFile(const std::string& path) {
  if (FileOpFails(FileOp::kErase) || std::remove(path.c_str()) != 0) FileErrorStop(path, "erase");
}

bool TryEraseFile(const std::string& path) {
  return !FileOpFails(FileOp::kErase) && std::remove(path.c_str()) == 0;
}

void RenameFile(const std::string& from, const std::string& to) {
  if (FileOpFails(FileOp::kRename) || std::rename(from.c_str(), to.c_str()) != 0)
    FileErrorStop(from, "rename");
}

namespace {

// The rename itself reaches the disk only with its directory.
void FlushDirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The slash is kept, so the directory of "/name" is "/" and not an empty string.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than it was given, so the loop goes on from `done`. A call
    // interrupted before it wrote anything is made again.
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of zero counts as failure as well, or the loop could go round without ever moving
    // on.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The copy of a move across file systems; false (and no target left behind)
// when any block cannot be read or written whole.
bool CopyFlushed(const std::string& from, const std::string& to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL refuses a name that exists, even a symbolic link, so the unlink further down removes a
  // file made by this call and not somebody else's.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool whole = true;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    if (!WriteAll(out, block, static_cast<size_t>(n))) {
      whole = false;
      break;
    }
  }
  // MoveFile removes the source once this function returns true, so the copy has to be on the disk
  // by then.
  if (whole && ::fsync(out) != 0) whole = false;
  if (::close(out) != 0) whole = false;
  ::close(in);
  if (!whole) {
    ::unlink(to.c_str());
    return false;
  }
  FlushDirectoryOf(to);
  return true;
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view content) {
  // The temporary file lies beside the target, which keeps the rename within one directory. A stop
  // at any step before that rename leaves the old file at `path` as it was; O_TRUNC clears a
  // leftover from an earlier stop.
  const std::string temp = path + ".NEW";
  const int fd = FileOpFails(FileOp::kOpen)
                     ? -1
                     : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) FileErrorStop(temp, "create");
  if (FileOpFails(FileOp::kWrite) || !WriteAll(fd, content.data(), content.size()))
    FileErrorStop(temp, "write");
  // Must come before the rename, or a crash could leave the final name on a file whose content
  // never reached the disk.
  if (FileOpFails(FileOp::kFlush) || ::fsync(fd) != 0) FileErrorStop(temp, "flush");
  if (::close(fd) != 0 || FileOpFails(FileOp::kClose)) FileErrorStop(temp, "close");
  ReplaceFileWith(temp, path);
}

// The caller must have flushed the content already, and both names must be on one file system, as
// rename cannot cross to another.
void ReplaceFileWith(const std::string& flushed, const std::string& path) {
  RenameFile(flushed, path);
  FlushDirectoryOf(path);
}

MoveOutcome MoveFile(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MoveOutcome::kFailed;
  if (FileOpFails(FileOp::kRename)) return MoveOutcome::kFailed;
  // DOS never renames over an existing file; neither does a move here.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return MoveOutcome::kRenamed;
  if (errno == EEXIST) return MoveOutcome::kTargetExists;
  if (errno == EINVAL) {
    // A file system without the no-replace rename.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return MoveOutcome::kTargetExists;
    if (::rename(from.c_str(), to.c_str()) == 0) return MoveOutcome::kRenamed;
  }
  // errno comes from renameat2 or, after the fallback, from the plain rename. EXDEV means the
  // names are on different file systems, so the move goes on as a copy and an erase.
  if (errno != EXDEV) return MoveOutcome::kFailed;
  struct stat target {};
  // CopyFlushed would refuse an existing target too, but the caller would then see kFailed and not
  // kTargetExists.
  if (::lstat(to.c_str(), &target) == 0) return MoveOutcome::kTargetExists;
  if (!CopyFlushed(from, to, st.st_mode & 0777)) return MoveOutcome::kFailed;
  // The copy is complete at this point, so when the source cannot be removed the file exists under
  // both names and the outcome says so.
  if (::unlink(from.c_str()) != 0) return MoveOutcome::kCopiedSourceKept;
  FlushDirectoryOf(from);
  return MoveOutcome::kCopied;
}

DosFile::~DosFile() {
  Close();
}

// The source is left with a null stream, so its destructor closes nothing.
DosFile::DosFile(DosFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  // Without this test, assigning a file to itself would close it.
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

// Closes an earlier file first, so after a false return no file is open.
bool DosFile::Open(const std::string& path, Mode mode) {
  Close();
  int flags = O_CLOEXEC;
  const char* fmode = "rb";
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      fmode = "rb";
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      fmode = "r+b";
      break;
    case Mode::kCreate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      fmode = "wb";
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      fmode = "ab";
      break;
    // Creates a missing file but keeps the content of an existing one. The stream mode "r+b"
    // creates nothing itself; open has done that by then.
    case Mode::kUpdate:
      flags |= O_RDWR | O_CREAT;
      fmode = "r+b";
      break;
  }
  if (FileOpFails(FileOp::kOpen)) return false;
  const int fd = ::open(path.c_str(), flags, kOwnerOnly);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the descriptor and not on the path, so the file examined is the very one that was
  // opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file_ = fdopen(fd, fmode);
  // Once fdopen succeeds the stream owns the descriptor; only on failure must it be closed by
  // hand.
  if (!file_) {
    ::close(fd);
    return false;
  }
  path_ = path;
  return true;
}

void DosFile::Close() {
  if (!file_) return;
  // Cleared before fclose, which ends the stream even when it fails, so a second Close does
  // nothing.
  std::FILE* f = std::exchange(file_, nullptr);
  // fclose writes out what is still buffered, so an earlier Write may show its failure only here,
  // even when the destructor is the caller.
  if (std::fclose(f) != 0 || FileOpFails(FileOp::kClose)) FileErrorStop(path_, "close");
}

std::optional<std::string> DosFile::ReadLine() {
  if (FileOpFails(FileOp::kRead)) FileErrorStop(path_, "read");
  std::string line;
  bool any = false;
  // A file is used by one thread at a time: the stream's own lock for every
  // character would cost more than the reading itself on a long file.
  for (;;) {
    const int c = getc_unlocked(file_);
    if (c == EOF) {
      if (std::ferror(file_)) FileErrorStop(path_, "read");
      // `any` tells an empty line from the end: "A\r\n\r\nB" gives "A", "" and "B", then nullopt.
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // One carriage return is dropped, also from a last line that has no line feed.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void DosFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (FileOpFails(FileOp::kWrite) ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    FileErrorStop(path_, "write");
}

// Makes two writes, so an armed fault counts two operations, or one when the line is empty.
void DosFile::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

std::optional<uint8_t> DosFile::ReadByte() {
  if (FileOpFails(FileOp::kRead)) FileErrorStop(path_, "read");
  const int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    return std::nullopt;
  }
  return static_cast<uint8_t>(c);
}

size_t DosFile::Read(std::span<uint8_t> bytes) {
  if (FileOpFails(FileOp::kRead)) FileErrorStop(path_, "read");
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), file_);
  if (n < bytes.size() && std::ferror(file_)) FileErrorStop(path_, "read");
  return n;
}

bool DosFile::AtEnd() {
  const int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    return true;
  }
  // The byte goes back into the stream, so the next read still gets it.
  std::ungetc(c, file_);
  return false;
}

bool DosFile::ReadRecord(uint32_t index, std::span<uint8_t> record) {
  // Records are numbered from 0: index 3 with records of 128 bytes seeks to byte 384.
  if (std::fseek(file_, static_cast<long>(index) * static_cast<long>(record.size()), SEEK_SET) != 0)
    FileErrorStop(path_, "seek in");
  if (FileOpFails(FileOp::kRead)) FileErrorStop(path_, "read");
  const size_t n = std::fread(record.data(), 1, record.size(), file_);
  if (n != record.size()) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    // The record is past the end or cut short; in the second case part of the buffer has been
    // overwritten.
    return false;
  }
  return true;
}

void DosFile::WriteRecord(uint32_t index, std::span<const uint8_t> record) {
  // Besides finding the place, the seek is what C requires between reading and writing on the same
  // stream.
  if (std::fseek(file_, static_cast<long>(index) * static_cast<long>(record.size()), SEEK_SET) != 0)
    FileErrorStop(path_, "seek in");
  if (FileOpFails(FileOp::kWrite) ||
      std::fwrite(record.data(), 1, record.size(), file_) != record.size())
    FileErrorStop(path_, "write");
  // Hands the record to the system, where other readers of the file can see it; getting it onto
  // the disk takes Sync.
  if (std::fflush(file_) != 0) FileErrorStop(path_, "write");
}

DosFile::Privacy DosFile::RestrictToOwner() {
  struct stat st {};
  const int fd = fileno(file_);
  if (fstat(fd, &st) != 0) FileErrorStop(path_, "read the permissions of");
  const mode_t others = S_IRWXG | S_IRWXO;
  if ((st.st_mode & others) == 0) return Privacy::kOwnerOnly;
  // Keeps the owner's bits and clears the rest. When the system refuses, the file stays as it was
  // and the caller is told.
  if (fchmod(fd, st.st_mode & S_IRWXU) != 0) return Privacy::kOpenToOthers;
  return Privacy::kMadeOwnerOnly;
}

uint64_t DosFile::Size() {
  // Bytes still in the stream's buffer are not in the size fstat gives, so they are written out
  // first.
  if (std::fflush(file_) != 0) FileErrorStop(path_, "write");
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) FileErrorStop(path_, "read the size of");
  return static_cast<uint64_t>(st.st_size);
}

uint32_t DosFile::RecordCount(size_t record_size) {
  // An incomplete record at the end is not counted: 1000 bytes in records of 128 make 7.
  // `record_size` must not be 0.
  return static_cast<uint32_t>(Size() / record_size);
}

void DosFile::Flush() {
  if (FileOpFails(FileOp::kFlush) || std::fflush(file_) != 0) FileErrorStop(path_, "write");
}

void DosFile::Sync() {
  // The buffer has to reach the system before fsync can put it on the disk. Each step asks about a
  // kFlush fault, so one Sync counts as two.
  Flush();
  if (FileOpFails(FileOp::kFlush) || ::fsync(fileno(file_)) != 0) FileErrorStop(path_, "flush");
}

}  // namespace platform
