#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/retried_calls.h"

namespace qz {

namespace {

int descriptorOf(FileHandle directory) {
  return directory == currentDirectory ? AT_FDCWD : directory;
}

// A directory that is there: one that was removed while it was open (the
// current directory, for instance) has no name left and counts as gone.
bool isLiveDirectory(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && isLiveDirectory(status);
}

bool isDirectory(FileHandle directory) {
  struct stat status {};
  const int looked =
      directory == currentDirectory ? stat(".", &status) : fstat(descriptorOf(directory), &status);
  return looked == 0 && isLiveDirectory(status);
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

DosError failure(IoOperation operation, const std::string& path) {
  const int error = errno;
  return dosErrorNumber(error, operation, error != ENOENT || isDirectory(directoryOf(path)));
}

// A failure on an entry of `directory`.
DosError failureIn(IoOperation operation, FileHandle directory) {
  const int error = errno;
  return dosErrorNumber(error, operation, error != ENOENT || isDirectory(directory));
}

DosError failure(IoOperation operation) { return dosErrorNumber(errno, operation); }

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symbolicLink;
  return FileKind::other;
}

FileStatus statusFrom(const struct stat& status) {
  FileStatus file;
  file.kind = kindOf(status.st_mode);
  file.identity = {static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino)};
  file.links = static_cast<std::uint64_t>(status.st_nlink);
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  file.modified = {static_cast<std::int64_t>(status.st_mtim.tv_sec),
                   static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
  return file;
}

EntryKind entryKindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::regular;
    case DT_DIR:
      return EntryKind::directory;
    case DT_LNK:
      return EntryKind::symbolicLink;
    case DT_UNKNOWN:
      return EntryKind::unknown;
    default:
      return EntryKind::other;
  }
}

// Only as much of a directory as it needs to be reached and listed.
constexpr int directoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens a path longer than the system takes whole a piece at a time, each
// piece as long as it may be and ending at a slash.
int openLongDirectory(const std::string& path) {
  int at = AT_FDCWD;
  std::size_t from = 0;
  while (from < path.size()) {
    std::size_t end = path.size();
    if (end - from >= PATH_MAX) {
      end = path.rfind('/', from + PATH_MAX - 1);
      if (end == std::string::npos || end < from) {
        errno = ENAMETOOLONG;
        end = from;
      } else if (end == from) {
        end = from + 1;  // the root
      }
    }
    if (end == from) {
      if (at != AT_FDCWD) close(at);
      return -1;
    }
    const std::string piece = path.substr(from, end - from);
    const int next = retryInterrupted([&] { return openat(at, piece.c_str(), directoryFlags); });
    const int error = errno;
    if (at != AT_FDCWD) close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
    from = end;
    while (from < path.size() && path[from] == '/') ++from;
  }
  return at;
}

}  // namespace

DosError PosixFiles::openDirectory(const std::string& path, FileHandle& directory) {
  const std::string name = path.empty() ? std::string(".") : path;
  directory = name.size() < PATH_MAX
                  ? retryInterrupted([&] { return open(name.c_str(), directoryFlags); })
                  : openLongDirectory(name);
  if (directory >= 0) {
    struct stat status {};
    if (fstat(directory, &status) == 0 && status.st_nlink > 0) return DosError::noError;
    close(directory);
    directory = -1;
    return DosError::pathNotFound;  // removed while it was the current directory
  }
  return dosErrorNumber(errno, IoOperation::search, false);
}

DosError PosixFiles::listDirectory(FileHandle directory, const EntryTaker& take) {
  const int fd = retryInterrupted(
      [&] { return openat(descriptorOf(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return failureIn(IoOperation::search, directory);
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    const DosError error = failure(IoOperation::search);
    close(fd);
    return error;
  }
  DosError error = DosError::noError;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) error = dosErrorNumber(errno, IoOperation::search);
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!take(name, entryKindOf(entry->d_type))) break;
  }
  closedir(listing);
  return error;
}

DosError PosixFiles::lookAt(FileHandle directory, const std::string& name, bool followLinks,
                            FileStatus& status) {
  struct stat looked {};
  if (fstatat(descriptorOf(directory), name.c_str(), &looked,
              followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return failureIn(IoOperation::search, directory);
  }
  status = statusFrom(looked);
  return DosError::noError;
}

DosError PosixFiles::statusOf(FileHandle handle, FileStatus& status) {
  struct stat looked {};
  if (fstat(handle, &looked) != 0) return failure(IoOperation::open);
  status = statusFrom(looked);
  return DosError::noError;
}

DosError PosixFiles::lookAtStandardStream(StandardStream stream, FileStatus& status) {
  const bool input = stream == StandardStream::input;
  if (input ? closed_.input : closed_.output) return DosError::invalidHandle;
  return statusOf(input ? STDIN_FILENO : STDOUT_FILENO, status);
}

DosError PosixFiles::openForReading(FileHandle directory, const std::string& name,
                                    FileHandle& handle) {
  handle = retryInterrupted([&] {
    return openat(descriptorOf(directory), name.c_str(),
                  O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  });
  return handle < 0 ? failureIn(IoOperation::open, directory) : DosError::noError;
}

// Without blocking, so that a pipe nobody reads fails at once (ENXIO)
// instead of waiting for a reader for ever. The flag changes nothing for a
// regular file; a write that would wait waits for the reader (see writeFile).
DosError PosixFiles::openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                                    bool followLinks, FileHandle& handle) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  handle = retryInterrupted([&] {
    return createOnly
               ? openat(descriptorOf(directory), name.c_str(), flags | O_CREAT | O_EXCL, 0666)
               : openat(descriptorOf(directory), name.c_str(), flags);
  });
  return handle < 0 ? failureIn(IoOperation::create, directory) : DosError::noError;
}

DosError PosixFiles::truncateFile(FileHandle handle) {
  return retryInterrupted([&] { return ftruncate(handle, 0); }) != 0 ? failure(IoOperation::create)
                                                                     : DosError::noError;
}

// flock locks the open file itself, which every descriptor copied from it
// shares, and goes with its last close.
LockOutcome PosixFiles::lockFile(FileHandle handle, LockMode mode) {
  const int operation = (mode == LockMode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  return lockOutcome(retryInterrupted([&] { return flock(handle, operation); }) == 0 ? 0 : errno);
}

DosError PosixFiles::setModificationTime(FileHandle handle, const FileTime& time) {
  timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return futimens(handle, times) != 0 ? failure(IoOperation::write) : DosError::noError;
}

DosError PosixFiles::createNewFile(const std::string& path, FileHandle& handle) {
  handle = retryInterrupted(
      [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
  return handle < 0 ? failure(IoOperation::create, path) : DosError::noError;
}

DosError PosixFiles::readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                              std::size_t& got) {
  const ssize_t count = safeRead(handle, buffer, capacity, WhenWouldWait::wait);
  got = count < 0 ? 0 : static_cast<std::size_t>(count);
  return count < 0 ? failure(IoOperation::read) : DosError::noError;
}

bool PosixFiles::readWouldWait(FileHandle handle) {
  pollfd entry{handle, POLLIN, 0};
  return retryInterrupted([&] { return poll(&entry, 1, 0); }) == 0;
}

DosError PosixFiles::writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                               std::size_t& accepted) {
  accepted = fullWrite(handle, data, size, WhenWouldWait::wait);
  // Its own number, after a partial write too: a full disk or the
  // file-size limit is 101, a reader gone away is not.
  return accepted < size ? failure(IoOperation::write) : DosError::noError;
}

DosError PosixFiles::closeFile(FileHandle handle) {
  // Linux releases the descriptor even when close is interrupted.
  return (close(handle) != 0 && errno != EINTR) ? failure(IoOperation::close) : DosError::noError;
}

DosError PosixFiles::deleteFile(const std::string& path) {
  return retryInterrupted([&] { return unlink(path.c_str()); }) != 0
             ? failure(IoOperation::remove, path)
             : DosError::noError;
}

// A copy of the descriptor, so that closing it after the conversion leaves
// the standard streams themselves open. A stream the program started
// without is /dev/null now, and no handle.
DosError PosixFiles::openStandardInput(FileHandle& handle) {
  handle = -1;
  if (closed_.input) return DosError::invalidHandle;
  handle = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return handle < 0 ? failure(IoOperation::open) : DosError::noError;
}

DosError PosixFiles::openStandardOutput(FileHandle& handle) {
  handle = -1;
  if (closed_.output) return DosError::invalidHandle;
  handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  return handle < 0 ? failure(IoOperation::create) : DosError::noError;
}

}  // namespace qz
