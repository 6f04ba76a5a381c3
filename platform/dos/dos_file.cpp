/*
 * Wraps Linux files in the checks and stops the board's data needs. Free functions handle stamps,
 * probes, erasing, whole-file replacement and moves; DosFile holds one buffered stream and the
 * path used in its error reports. Operations that can be made to fail in tests ask the fault hook,
 * and unexpected failures end in FileErrorStop, which reads errno, so code between a failure and
 * that call must keep errno intact. Probes and moves instead hand the failure back to the caller.
 * Replacement depends on its order: write, flush, close, rename, then flush the directory.
 */
#include "platform/dos/dos_file.h"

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

#include "platform/dos/file_faults.h"

namespace platform {

namespace {

void (*g_cleanup)() = nullptr;

// Each operation asks the test hook first (platform/dos/file_faults.h); a fault
// fails it as the system call would have failed.
bool Fails(FileOperation operation, const std::string& path) {
  // Callers mostly test this ahead of the real call in a short-circuit condition, so a simulated
  // fault leaves the disk untouched. Closing is the exception: the real close is made even when a
  // fault is set, or the descriptor would stay open.
  return FileOperationFails(operation, path);
}

// Every file the board creates: its owner reads and writes it, nobody else.
constexpr mode_t kOwnerOnly = 0600;

}  // namespace

// There is one slot: a later call replaces the earlier function, and null removes it.
void SetFatalCleanup(void (*cleanup)()) {
  g_cleanup = cleanup;
}

void RunFatalCleanup() {
  if (g_cleanup) g_cleanup();
}

void FileErrorStop(std::string_view path, std::string_view operation) {
  // Taken before anything else, because the cleanup may make calls that change errno. When it is
  // zero the message ends without a cause.
  const int err = errno;
  RunFatalCleanup();
  std::fprintf(stderr, "orbinex: file error: could not %.*s %.*s%s%s\n",
               static_cast<int>(operation.size()), operation.data(), static_cast<int>(path.size()),
               path.data(), err ? ": " : "", err ? std::strerror(err) : "");
  std::fflush(stderr);
  // Ends at once without running destructors or exit handlers, so no open DosFile is closed on the
  // way out and a failing close cannot lead back here. Text still buffered in other streams is
  // dropped.
  std::_Exit(2);
}

// Each field is masked to its width, and seconds are halved to fit five bits. For 1995-07-04
// 13:45:31 the date is 15 << 9 | 7 << 5 | 4 = 0x1EE4 and the time is 13 << 11 | 45 << 5 | 15 =
// 0x6DAF, which unpacks to 30 seconds. Seven year bits cover 1980 to 2107.
DosStamp PackDosStamp(int year, int month, int day, int hour, int minute, int second) {
  DosStamp s;
  s.date = static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  s.time =
      static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
  return s;
}

// Shifts the fields back out without checking them: a zero date word gives 1980 with month 0 and
// day 0.
UnpackedStamp UnpackDosStamp(DosStamp stamp) {
  return UnpackedStamp{1980 + (stamp.date >> 9), (stamp.date >> 5) & 0x0F, stamp.date & 0x1F,
                       stamp.time >> 11,         (stamp.time >> 5) & 0x3F, (stamp.time & 0x1F) * 2};
}

std::optional<DosStamp> FileStamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  // tm_year counts from 1900, so anything below 80 lies before the first DOS year and is given as
  // 1 January 1980.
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
  // A negative value has mktime work out from the date whether summer time applies; a fixed 0
  // would shift summer stamps by an hour where clocks change.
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
  // Creating a file in a directory takes search permission as well as write permission, so both
  // are asked for.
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
  // f_bavail counts blocks of f_frsize bytes and leaves out those reserved for the superuser.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Opening a directory for reading can succeed and fail only at the first read, which would be
  // the file-error stop; this check turns it into nullopt.
  if (!FileExists(path)) return std::nullopt;
  if (Fails(FileOperation::kOpen, path)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[65536];
  size_t n = 0;
  bool failed = false;
  do {
    if (Fails(FileOperation::kRead, path)) {
      failed = true;
      break;
    }
    n = std::fread(buffer, 1, sizeof buffer, file);
    // A short count means the end or an error, so it ends the loop. A file of exactly 65536 bytes
    // takes a second round that adds nothing.
    content.append(buffer, n);
  } while (n == sizeof buffer);
  // Kept across fclose, which may change errno before the stop reports the read error.
  const int err = errno;
  if (std::ferror(file) != 0) failed = true;
  std::fclose(file);
  errno = err;
  if (failed) FileErrorStop(path, "read");
  return content;
}

void EraseFile(const std::string& path) {
  if (Fails(FileOperation::kErase, path) || std::remove(path.c_str()) != 0)
    FileErrorStop(path, "erase");
}

bool TryEraseFile(const std::string& path) {
  return !Fails(FileOperation::kErase, path) && std::remove(path.c_str()) == 0;
}

void RenameFile(const std::string& from, const std::string& to) {
  if (Fails(FileOperation::kRename, from) || std::rename(from.c_str(), to.c_str()) != 0)
    FileErrorStop(from, "rename");
}

namespace {

// The rename itself reaches the disk only with its directory.
void FlushDirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The slash stays in the name so that "/A.DAT" gives "/" and not an empty string; a bare name
  // means the current directory.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a directory that cannot be opened or flushed is passed over, as the rename or
  // copy has already been made.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

// One write may take only part of the bytes, so it repeats from where the last one stopped. False
// leaves errno for the caller to report.
bool WriteAll(int fd, const std::string& path, const char* bytes, size_t size) {
  if (Fails(FileOperation::kWrite, path)) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The copy of a move across file systems; false (and no target left behind)
// when any block cannot be read or written whole.
bool CopyFlushed(const std::string& from, const std::string& to, mode_t mode) {
  const int in =
      Fails(FileOperation::kOpen, from) ? -1 : ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL refuses a name already in use, so the unlink further down can only concern a file this
  // function created.
  const int out = Fails(FileOperation::kOpen, to)
                      ? -1
                      : ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool whole = true;
  char block[4096];
  for (;;) {
    const ssize_t n = Fails(FileOperation::kRead, from) ? -1 : ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    if (!WriteAll(out, to, block, static_cast<size_t>(n))) {
      whole = false;
      break;
    }
  }
  // Write errors may show up only at the flush or the close, so both must succeed before the
  // caller may erase the source.
  if (whole && (Fails(FileOperation::kFlush, to) || ::fsync(out) != 0)) whole = false;
  if (::close(out) != 0 || Fails(FileOperation::kClose, to)) whole = false;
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
  const std::string temp = path + ".NEW";
  // Lies beside the target because a rename works only within one file system. O_TRUNC empties a
  // .NEW file left by an interrupted run.
  const int fd = Fails(FileOperation::kOpen, temp)
                     ? -1
                     : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) FileErrorStop(temp, "create");
  if (!WriteAll(fd, temp, content.data(), content.size())) FileErrorStop(temp, "write");
  if (Fails(FileOperation::kFlush, temp) || ::fsync(fd) != 0) FileErrorStop(temp, "flush");
  if (::close(fd) != 0 || Fails(FileOperation::kClose, temp)) FileErrorStop(temp, "close");
  ReplaceFileWith(temp, path);
}

void ReplaceFileWith(const std::string& flushed, const std::string& path) {
  RenameFile(flushed, path);
  FlushDirectoryOf(path);
}

MoveOutcome MoveFile(const std::string& from, const std::string& to) {
  struct stat st {};
  // Only regular files are moved, and the mode read here is passed on to the copy if one is
  // needed.
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MoveOutcome::kFailed;
  // DOS never renames over an existing file; neither does a move here.
  if (Fails(FileOperation::kRename, from)) return MoveOutcome::kFailed;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return MoveOutcome::kRenamed;
  if (errno == EEXIST) return MoveOutcome::kTargetExists;
  if (errno == EINVAL) {
    // A file system without the no-replace rename.
    struct stat existing {};
    // lstat does not follow links, so even a link that points nowhere counts as an existing
    // target.
    if (::lstat(to.c_str(), &existing) == 0) return MoveOutcome::kTargetExists;
    if (::rename(from.c_str(), to.c_str()) == 0) return MoveOutcome::kRenamed;
  }
  // After the plain rename above, errno is that call's own, so a move across file systems found
  // there also goes on to the copy.
  if (errno != EXDEV) return MoveOutcome::kFailed;
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0) return MoveOutcome::kTargetExists;
  if (!CopyFlushed(from, to, st.st_mode & 0777)) return MoveOutcome::kFailed;
  // The copy is already whole and on disk, so a failure here leaves two files and loses nothing.
  if (Fails(FileOperation::kErase, from) || ::unlink(from.c_str()) != 0)
    return MoveOutcome::kCopiedSourceKept;
  FlushDirectoryOf(from);
  return MoveOutcome::kCopied;
}

// Closing can write out buffered bytes, and if that fails the program stops here too.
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

// Closes any file already held, even if the new open then fails. On false, errno holds the cause,
// which OpenIfPresent relies on.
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
    case Mode::kUpdate:
      flags |= O_RDWR | O_CREAT;
      // The stream mode only has to match the descriptor; creating and truncating are done by the
      // open flags, so "r+b" serves for a new file too.
      fmode = "r+b";
      break;
  }
  const int fd = Fails(FileOperation::kOpen, path) ? -1 : ::open(path.c_str(), flags, kOwnerOnly);
  if (fd < 0) return false;
  struct stat st {};
  // Checks the opened descriptor and not the name, so the answer concerns the very file that will
  // be used.
  const bool unknown = fstat(fd, &st) != 0;
  if (unknown || !S_ISREG(st.st_mode)) {
    // A directory or a device under a data file's name is no file at all.
    const int err = unknown ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = err;
    return false;
  }
  file_ = fdopen(fd, fmode);
  if (!file_) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  path_ = path;
  return true;
}

bool DosFile::OpenIfPresent(const std::string& path, Mode mode) {
  if (Open(path, mode)) return true;
  // ENOTDIR means a part of the path before the last name is no directory, so nothing can exist
  // under it.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  FileErrorStop(path, "open");
}

void DosFile::Close() {
  if (!file_) return;
  // Cleared before fclose, since the stream may not be used again even when closing fails.
  std::FILE* f = std::exchange(file_, nullptr);
  const bool fails = Fails(FileOperation::kClose, path_);
  const int err = errno;
  if (std::fclose(f) != 0) FileErrorStop(path_, "close");
  // A close that works leaves errno as it was, or as the simulated fault set it.
  errno = err;
  if (fails) FileErrorStop(path_, "close");
}

// The last line counts even without a line end, and a final LF adds no empty line: "A", CR LF, CR
// LF, "B" reads as "A", "", "B", then nullopt. One CR at the end is removed; others stay in the
// text.
std::optional<std::string> DosFile::ReadLine() {
  if (Fails(FileOperation::kRead, path_)) FileErrorStop(path_, "read");
  std::string line;
  bool any = false;
  // A file is used by one thread at a time: the stream's own lock for every
  // character would cost more than the reading itself on a long file.
  for (;;) {
    const int c = getc_unlocked(file_);
    if (c == EOF) {
      if (std::ferror(file_)) FileErrorStop(path_, "read");
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void DosFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (Fails(FileOperation::kWrite, path_)) FileErrorStop(path_, "write");
  PutBytes(bytes);
}

void DosFile::WriteLine(std::string_view line) {
  if (Fails(FileOperation::kWrite, path_)) FileErrorStop(path_, "write");
  PutBytes(line);
  PutBytes("\r\n");
}

void DosFile::PutBytes(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    FileErrorStop(path_, "write");
}

std::optional<uint8_t> DosFile::ReadByte() {
  if (Fails(FileOperation::kRead, path_)) FileErrorStop(path_, "read");
  // Kept as an int until EOF is ruled out, so that a byte of 255 is not taken for the end.
  const int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    return std::nullopt;
  }
  return static_cast<uint8_t>(c);
}

size_t DosFile::Read(std::span<uint8_t> bytes) {
  if (Fails(FileOperation::kRead, path_)) FileErrorStop(path_, "read");
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), file_);
  if (n < bytes.size() && std::ferror(file_)) FileErrorStop(path_, "read");
  return n;
}

bool DosFile::AtEnd() {
  if (Fails(FileOperation::kRead, path_)) FileErrorStop(path_, "read");
  // The end shows only when a read is tried, so one byte is read and pushed back for the next
  // read.
  const int c = std::getc(file_);
  if (c == EOF) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    return true;
  }
  std::ungetc(c, file_);
  return false;
}

// Records count from 0: index 3 of 128-byte records starts at byte 384. Seeking past the end
// succeeds, and the short read then gives false; the buffer may by then hold part of a tail.
bool DosFile::ReadRecord(uint32_t index, std::span<uint8_t> record) {
  if (std::fseek(file_, static_cast<long>(index) * static_cast<long>(record.size()), SEEK_SET) != 0)
    FileErrorStop(path_, "seek in");
  if (Fails(FileOperation::kRead, path_)) FileErrorStop(path_, "read");
  const size_t n = std::fread(record.data(), 1, record.size(), file_);
  if (n != record.size()) {
    if (std::ferror(file_)) FileErrorStop(path_, "read");
    return false;
  }
  return true;
}

size_t DosFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) FileErrorStop(path_, "seek in");
  return Read(bytes);
}

void DosFile::WriteRecord(uint32_t index, std::span<const uint8_t> record) {
  // The seek also meets C's rule that a stream open for both uses must be repositioned between a
  // read and a write.
  if (std::fseek(file_, static_cast<long>(index) * static_cast<long>(record.size()), SEEK_SET) != 0)
    FileErrorStop(path_, "seek in");
  if (Fails(FileOperation::kWrite, path_)) FileErrorStop(path_, "write");
  PutBytes({reinterpret_cast<const char*>(record.data()), record.size()});
  // Hands the record to the kernel at once, so a failure is reported for this write and not a
  // later one. Reaching the disk takes Sync.
  Flush();
}

DosFile::Privacy DosFile::RestrictToOwner() {
  struct stat st {};
  const int fd = fileno(file_);
  if (fstat(fd, &st) != 0) FileErrorStop(path_, "read the permissions of");
  const mode_t others = S_IRWXG | S_IRWXO;
  if ((st.st_mode & others) == 0) return Privacy::kOwnerOnly;
  // Works on the open descriptor: mode 0644 has 0044 for others, so it becomes 0600, the owner's
  // own bits unchanged.
  if (fchmod(fd, st.st_mode & S_IRWXU) != 0) return Privacy::kOpenToOthers;
  return Privacy::kMadeOwnerOnly;
}

uint64_t DosFile::Size() {
  return Identity().size;
}

FileIdentity DosFile::Identity() {
  // fstat knows only what the kernel has been given, so buffered writes must go out first or the
  // size would be too small.
  if (std::fflush(file_) != 0) FileErrorStop(path_, "write");
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) FileErrorStop(path_, "read the size of");
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return id;
}

uint32_t DosFile::RecordCount(size_t record_size) {
  // Whole division drops a short tail: 300 bytes of 128-byte records count as 2. The size must not
  // be zero.
  return static_cast<uint32_t>(Size() / record_size);
}

void DosFile::Flush() {
  if (Fails(FileOperation::kFlush, path_) || std::fflush(file_) != 0) FileErrorStop(path_, "write");
}

void DosFile::Sync() {
  // The stream's buffer must reach the kernel first, as fsync covers only what is already there.
  Flush();
  if (Fails(FileOperation::kFlush, path_) || ::fsync(fileno(file_)) != 0)
    FileErrorStop(path_, "flush");
}

}  // namespace platform
