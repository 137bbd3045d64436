// The files as the converters see them: plain services over descriptors
// (directories opened once, their entries listed, looked at and opened
// relative to them, open files looked at and changed through their
// descriptors) and the filter's standard input and output. None of them
// decides anything about the run: which files the run found, read or made,
// and what it refuses, is the run's. The program's main passes one Files in
// (next to the Console), so tests can hand in a fake or wrap the real one to
// make chosen calls fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/error_numbers.h"

namespace qz {

using FileHandle = int;

// The directory the program runs in, where the outputs go: a name relative
// to it is looked up afresh each time, as a user's relative name is.
constexpr FileHandle currentDirectory = -100;

// Which file one is, whatever name leads to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
inline bool operator<(const FileIdentity& a, const FileIdentity& b) {
  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
}

enum class FileKind { regular, directory, symbolicLink, other };

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

// What a look at a file tells.
struct FileStatus {
  FileKind kind = FileKind::other;
  FileIdentity identity;
  std::uint64_t links = 1;  // how many names the file has
  std::uint64_t size = 0;
  bool writable = true;  // some write permission bit is set
  FileTime modified;
};

// What a directory's listing tells of an entry without looking at it.
enum class EntryKind { regular, directory, symbolicLink, unknown, other };

enum class StandardStream { input, output };

// A lock on an open file: shared ones go together, an exclusive one goes
// with none. They are advisory: they keep out only those who ask for one.
enum class LockMode { shared, exclusive };

// Every file service returns noError on success or the DosError that names
// the failure (fileNotFound, pathNotFound, accessDenied, diskFull,
// ...): a name that is missing is fileNotFound when its directory is there
// and pathNotFound when it is not (the current directory removed included).
// An interrupted call is never a failure: it goes on.
class Files {
 public:
  virtual ~Files() = default;

  // Opens the directory `path` ("" for the current one) to list it and to
  // reach its entries; a path longer than the system takes whole is walked
  // one directory at a time.
  virtual DosError openDirectory(const std::string& path, FileHandle& directory) = 0;
  // Hands every entry of `directory` but "." and ".." to `take`, one at a
  // time as they are read, in the directory's own order, until `take`
  // returns false; nothing of the listing is kept.
  using EntryTaker = std::function<bool(std::string_view name, EntryKind kind)>;
  virtual DosError listDirectory(FileHandle directory, const EntryTaker& take) = 0;
  // Looks at the entry `name` of `directory`, through a symbolic link when
  // `followLinks`, at the link itself otherwise.
  virtual DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                          FileStatus& status) = 0;
  // Looks at an open file.
  virtual DosError statusOf(FileHandle handle, FileStatus& status) = 0;
  // What standard input or output is; invalidHandle when the program
  // started with it closed.
  virtual DosError lookAtStandardStream(StandardStream stream, FileStatus& status) = 0;

  // Opens the entry `name` of `directory` for reading, without waiting (for
  // the writer of a pipe, for instance); reading waits as usual once the
  // file is open.
  virtual DosError openForReading(FileHandle directory, const std::string& name,
                                  FileHandle& handle) = 0;
  // Opens the entry `name` of `directory` for writing without truncating it
  // and without waiting (for the reader of a pipe): `createOnly` makes a new
  // file where no name is (fileExists when one is, a symbolic link too, which
  // is never followed), otherwise the existing file is opened (fileNotFound
  // when there is none, a dangling link included), through a symbolic link
  // only when `followLinks` (pathNotFound for a link otherwise).
  virtual DosError openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                                  bool followLinks, FileHandle& handle) = 0;
  // Cuts an open file to nothing.
  virtual DosError truncateFile(FileHandle handle) = 0;
  // Locks the open file `handle` in `mode`, without waiting, until it is
  // closed; a second call on the same handle changes its lock to `mode`.
  virtual LockOutcome lockFile(FileHandle handle, LockMode mode) = 0;
  // Gives an open file the modification time `time`.
  virtual DosError setModificationTime(FileHandle handle, const FileTime& time) = 0;

  // Creates `path`, a path as the user gave it (relative to the current
  // directory, looked up afresh), only when no file of that name exists:
  // fileExists when one does, a symbolic link too; pathNotFound when its
  // directory is missing. The one create by path: the files of a run are
  // created through their directory's handle (openForWriting).
  virtual DosError createNewFile(const std::string& path, FileHandle& handle) = 0;
  // Reads up to `capacity` bytes; `got` is 0 at the end of the file.
  virtual DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                            std::size_t& got) = 0;
  // True when a read of `handle` would wait now: a pipe or a terminal with
  // nothing at hand. A regular file never waits, nor an input at its end.
  virtual bool readWouldWait(FileHandle handle) = 0;
  // Writes `size` bytes; on failure `accepted` tells how many were taken.
  virtual DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                             std::size_t& accepted) = 0;
  virtual DosError closeFile(FileHandle handle) = 0;
  virtual DosError deleteFile(const std::string& path) = 0;

  // The filter's handles on standard input and standard output, each closed
  // by the conversion that uses it; invalidHandle when the program started
  // with that stream closed.
  virtual DosError openStandardInput(FileHandle& handle) = 0;
  virtual DosError openStandardOutput(FileHandle& handle) = 0;
};

}  // namespace qz
