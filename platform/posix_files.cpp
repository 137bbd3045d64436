#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>

#include "platform/wildcard.h"

namespace {

// Repeats a call that a signal interrupted: an interruption is never a
// failure.
template <typename Call>
int uninterrupted(Call call) {
  for (;;) {
    const int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

DosError failure(IoOperation operation, const std::string& path) {
  const int error = errno;
  return dosErrorNumber(error, operation, error != ENOENT || isDirectory(directoryOf(path)));
}

DosError failure(IoOperation operation) { return dosErrorNumber(errno, operation); }

// Waits until `fd`, which does not block, has data (POLLIN) or can take
// it (POLLOUT): an output created so, or a standard stream set so by the
// caller, who shares its flags and keeps them. False when the wait itself
// fails.
bool waitedFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  return uninterrupted([&] { return poll(&entry, 1, -1); }) >= 0;
}

// A name the search may yield: not hidden, and a regular file, a link or
// of a type the directory does not tell; stat decides the last two.
bool isCandidate(const dirent& entry) {
  if (entry.d_name[0] == '.') return false;  // hidden
  return entry.d_type == DT_REG || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
}

// The next entry of `listing`, or nullptr at its end or when reading it
// failed, which sets `error` to the DOS number.
const dirent* nextEntry(DIR* listing, DosError& error) {
  errno = 0;
  const dirent* entry = readdir(listing);
  if (entry == nullptr && errno != 0) error = dosErrorNumber(errno, IoOperation::search);
  return entry;
}

// A directory that could not be opened for reading: one that is gone since
// it was found is a path not found.
DosError failedSearch(const std::string& directory) {
  const int error = errno;
  return dosErrorNumber(error, IoOperation::search, error != ENOENT || isDirectory(directory));
}

bool identityBefore(const PosixFiles::FoundFile& a, const PosixFiles::FoundFile& b) {
  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
}

bool identityBefore(const PosixFiles::Identity& a, const PosixFiles::Identity& b) {
  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
}

bool sameIdentity(const PosixFiles::Identity& a, const PosixFiles::Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

PosixFiles::Identity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool isSymbolicLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The outputs made last, looked through one by one before they are merged
// into the sorted ones.
constexpr std::size_t unsortedOutputs = 256;

}  // namespace

// Adds the file `name` of the searched directory to found_ when it is a
// regular file, looked at through links. An entry that leads nowhere (gone
// since the directory was read, a dangling link or a loop of links) is no
// file to convert and is skipped; any other failure to look at it fails
// the search, which would otherwise call an existing file missing.
DosError PosixFiles::takeMatch(const std::string& prefix, const std::string& name,
                               std::uint32_t search) {
  struct stat status {};
  if (stat((prefix + name).c_str(), &status) != 0) {
    return errno == ENOENT || errno == ELOOP ? DosError::noError
                                             : dosErrorNumber(errno, IoOperation::search);
  }
  if (S_ISREG(status.st_mode)) {
    found_.push_back(FoundFile{name, status.st_dev, status.st_ino, search});
  }
  return DosError::noError;
}

// Each match is looked at once, through links: whether it is a regular file,
// and which file it is (st_ino, not the directory entry's d_ino, which
// differs on some file systems such as overlayfs).
DosError PosixFiles::findFirst(const std::string& pattern, std::string& name) {
  const auto slash = pattern.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) {
    return dosErrorNumber(errno, IoOperation::search, false);
  }
  if (!S_ISDIR(status.st_mode)) return dosErrorNumber(ENOTDIR, IoOperation::search);
  struct stat current {};
  const bool isCurrent = stat(".", &current) == 0 && current.st_dev == status.st_dev &&
                         current.st_ino == status.st_ino;
  const std::string prefix = slash == std::string::npos ? "" : directory;
  if (searchedDirectories_.empty() || searchedDirectories_.back().path != prefix) {
    searchedDirectories_.push_back(SearchedDirectory{prefix, isCurrent});
  }
  const auto search = static_cast<std::uint32_t>(searchedDirectories_.size() - 1);
  const std::size_t first = found_.size();
  const DosError error =
      hasWildcards(namePattern)
          ? listMatches(directory, prefix, namePattern, search)
          : lookUpName(directory, prefix, namePattern, status.st_dev, status.st_ino, search);
  if (error != DosError::noError) {
    found_.resize(first);
    return error;
  }
  const auto newFound = found_.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(newFound, found_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  for (std::size_t index = first; index < found_.size(); ++index) {
    byIdentity_.push_back(static_cast<std::uint32_t>(index));
  }
  nextFound_ = first;
  return findNext(name) == 0 ? DosError::noError : DosError::noMoreFiles;
}

DosError PosixFiles::listMatches(const std::string& directory, const std::string& prefix,
                                 const std::string& namePattern, std::uint32_t search) {
  WildcardPattern matcher(namePattern);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return failedSearch(directory);
  DosError error = DosError::noError;
  while (error == DosError::noError) {
    const dirent* entry = nextEntry(listing, error);
    if (entry == nullptr) break;
    if (isCandidate(*entry) && matcher.matches(entry->d_name)) {
      error = takeMatch(prefix, entry->d_name, search);
    }
  }
  closedir(listing);
  return error;
}

// A name without wild cards is looked up in the index of its directory,
// made at the first such name. A directory that can be searched but not
// read (execute permission without read) has no index: the name is looked
// up as it is written, so there it matches in its own case only.
DosError PosixFiles::lookUpName(const std::string& directory, const std::string& prefix,
                                const std::string& name, std::uint64_t device, std::uint64_t inode,
                                std::uint32_t search) {
  const auto known = indexes_.find({device, inode});
  DirectoryIndex* index = known == indexes_.end() ? nullptr : &known->second;
  if (index == nullptr) {
    DirectoryIndex made;
    const DosError error = indexDirectory(directory, made);
    if (error != DosError::noError) return error;
    index = &indexes_.emplace(std::make_pair(device, inode), std::move(made)).first->second;
  }
  if (name.empty() || name[0] == '.') return DosError::noError;  // hidden
  if (!index->listed) {
    // No entry can bear a name longer than the system allows.
    return name.size() > NAME_MAX ? DosError::noError : takeMatch(prefix, name, search);
  }
  const auto nameAt = [index](std::uint32_t offset) {
    return std::string_view(index->names.data() + offset);
  };
  auto at = std::lower_bound(index->byFoldedName.begin(), index->byFoldedName.end(), name,
                             [&](std::uint32_t offset, const std::string& wanted) {
                               return caseFoldedCompare(nameAt(offset), wanted) < 0;
                             });
  for (; at != index->byFoldedName.end() && caseFoldedCompare(nameAt(*at), name) == 0; ++at) {
    const DosError error = takeMatch(prefix, std::string(nameAt(*at)), search);
    if (error != DosError::noError) return error;
  }
  return DosError::noError;
}

DosError PosixFiles::indexDirectory(const std::string& directory, DirectoryIndex& index) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    if (errno != EACCES) return failedSearch(directory);
    index.listed = false;
    return DosError::noError;
  }
  DosError error = DosError::noError;
  while (const dirent* entry = nextEntry(listing, error)) {
    if (!isCandidate(*entry)) continue;
    index.byFoldedName.push_back(static_cast<std::uint32_t>(index.names.size()));
    index.names.append(entry->d_name).push_back('\0');
  }
  closedir(listing);
  if (error != DosError::noError) return error;
  const std::string& names = index.names;
  std::sort(index.byFoldedName.begin(), index.byFoldedName.end(),
            [&](std::uint32_t a, std::uint32_t b) {
              return caseFoldedCompare(names.data() + a, names.data() + b) < 0;
            });
  index.names.shrink_to_fit();
  index.byFoldedName.shrink_to_fit();
  index.listed = true;
  return DosError::noError;
}

DosError PosixFiles::findNext(std::string& name) {
  if (nextFound_ >= found_.size()) return DosError::noMoreFiles;
  name = found_[nextFound_++].name;
  return DosError::noError;
}

// The searches add to byIdentity_ unsorted; the first look-up after them
// sorts what they added, once, rather than each search merging it in.
void PosixFiles::sortIdentities() {
  if (identitiesSorted_ == byIdentity_.size()) return;
  const auto byIdentity = [this](std::uint32_t a, std::uint32_t b) {
    return identityBefore(found_[a], found_[b]);
  };
  const auto added = byIdentity_.begin() + static_cast<std::ptrdiff_t>(identitiesSorted_);
  std::sort(added, byIdentity_.end(), byIdentity);
  std::inplace_merge(byIdentity_.begin(), added, byIdentity_.end(), byIdentity);
  identitiesSorted_ = byIdentity_.size();
}

bool PosixFiles::isFoundInput(const Identity& file, const std::string& path,
                              std::string& input) const {
  const FoundFile wanted{"", file.device, file.inode, 0};
  auto at = std::lower_bound(byIdentity_.begin(), byIdentity_.end(), wanted,
                             [this](std::uint32_t index, const FoundFile& other) {
                               return identityBefore(found_[index], other);
                             });
  for (; at != byIdentity_.end() && !identityBefore(wanted, found_[*at]); ++at) {
    const FoundFile& found = found_[*at];
    const SearchedDirectory& directory = searchedDirectories_[found.search];
    if (directory.isCurrent && found.name == path) continue;  // the output's own entry
    input = directory.path + found.name;
    return true;
  }
  return false;
}

bool PosixFiles::isMadeOutput(const Identity& file, std::size_t& madeBy) const {
  const auto at = std::lower_bound(outputsByIdentity_.begin(), outputsByIdentity_.end(), file,
                                   [this](std::uint32_t index, const Identity& other) {
                                     return identityBefore(outputs_[index], other);
                                   });
  if (at != outputsByIdentity_.end() && sameIdentity(outputs_[*at], file)) {
    madeBy = *at;
    return true;
  }
  for (std::size_t index = outputsByIdentity_.size(); index < outputs_.size(); ++index) {
    if (sameIdentity(outputs_[index], file)) {
      madeBy = index;
      return true;
    }
  }
  return false;
}

void PosixFiles::noteOutput(const Identity& file) {
  // Each input makes one output at most, standard output aside.
  if (outputs_.empty()) outputs_.reserve(found_.size() + 1);
  outputs_.push_back(file);
  const std::size_t sorted = outputsByIdentity_.size();
  if (outputs_.size() - sorted < unsortedOutputs) return;
  if (sorted == 0) outputsByIdentity_.reserve(outputs_.capacity());
  for (std::size_t index = sorted; index < outputs_.size(); ++index) {
    outputsByIdentity_.push_back(static_cast<std::uint32_t>(index));
  }
  const auto byIdentity = [this](std::uint32_t a, std::uint32_t b) {
    return identityBefore(outputs_[a], outputs_[b]);
  };
  const auto latest = outputsByIdentity_.begin() + static_cast<std::ptrdiff_t>(sorted);
  std::sort(latest, outputsByIdentity_.end(), byIdentity);
  std::inplace_merge(outputsByIdentity_.begin(), latest, outputsByIdentity_.end(), byIdentity);
}

OutputCheck PosixFiles::clashOf(const Identity& file, const std::string& path) const {
  OutputCheck check;
  if (standardInputIsInput_ && sameIdentity(file, standardInput_)) {
    check.clash = OutputClash::input;
    check.standardInput = true;
  } else if (isFoundInput(file, path, check.input)) {
    check.clash = OutputClash::input;
  } else if (standardOutputIsOutput_ && sameIdentity(file, standardOutput_)) {
    check.clash = OutputClash::madeBefore;
    check.standardInput = true;
  } else if (isMadeOutput(file, check.madeBy)) {
    check.clash = OutputClash::madeBefore;
  }
  return check;
}

// The name itself first: a name that is not there, the usual case, costs
// one call; only a symbolic link is followed.
OutputCheck PosixFiles::checkOutputName(const std::string& path) {
  sortIdentities();
  struct stat status {};
  lookedAt_ = path;
  lookedAtExisted_ = lstat(path.c_str(), &status) == 0;
  if (!lookedAtExisted_) return OutputCheck{};
  if (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0) {
    OutputCheck check;
    if (errno == ENOENT) check.clash = OutputClash::danglingLink;
    return check;
  }
  return S_ISREG(status.st_mode) ? clashOf(identityOf(status), path) : OutputCheck{};
}

DosError PosixFiles::openForReading(const std::string& path, FileHandle& handle) {
  handle = uninterrupted([&] { return open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  return handle < 0 ? failure(IoOperation::open, path) : DosError::noError;
}

// The name is opened before anything is decided, and the decision is made
// on the open file: whatever the name led to a moment before, the file that
// is truncated is the one that was checked.
DosError PosixFiles::createFile(const std::string& path, FileHandle& handle, OutputCheck& check) {
  check = OutputCheck{};
  handle = -1;
  sortIdentities();
  // Without blocking, so that a pipe nobody reads fails at once (ENXIO)
  // instead of waiting for a reader for ever. The flag changes nothing for
  // a regular file; a write that would wait waits for the reader (see
  // writeFile).
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  // A new file is made only where no name is (O_EXCL follows no symbolic
  // link); a name that is there but leads to nothing is a dangling link. A
  // name that comes and goes between the two opens is tried again. The
  // existing file is tried first when the name was there at the look.
  constexpr int attempts = 8;
  bool existing = path == lookedAt_ && lookedAtExisted_;
  int fd = -1;
  bool created = false;
  for (int attempt = 0; fd < 0; ++attempt) {
    if (!existing) {
      fd = uninterrupted([&] { return open(path.c_str(), flags | O_CREAT | O_EXCL, 0666); });
      created = fd >= 0;
      if (fd >= 0 || errno != EEXIST) break;
    }
    fd = uninterrupted([&] { return open(path.c_str(), flags); });
    if (fd >= 0 || errno != ENOENT || attempt + 1 == attempts) break;
    if (isSymbolicLink(path)) {
      check.clash = OutputClash::danglingLink;
      return DosError::noError;
    }
    existing = false;
  }
  if (fd < 0) return failure(IoOperation::create, path);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const DosError error = failure(IoOperation::create);
    close(fd);
    return error;
  }
  // A new file's identity is new: no input, no earlier output, can be it.
  if (!created && S_ISREG(status.st_mode)) {
    // A file without any write permission bit is read-only, as the DOS
    // attribute was, even for root, whom the kernel lets through.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      close(fd);
      return DosError::accessDenied;
    }
    check = clashOf(identityOf(status), path);
    if (check.clash != OutputClash::none) {
      close(fd);
      return DosError::noError;
    }
    if (status.st_size != 0 && uninterrupted([&] { return ftruncate(fd, 0); }) != 0) {
      const DosError error = failure(IoOperation::create);
      close(fd);
      return error;
    }
  }
  // Every output is counted, a pipe or a device too, so that the count
  // names the input that made each; only a regular file is ever looked up.
  noteOutput(identityOf(status));
  handle = fd;
  return DosError::noError;
}

DosError PosixFiles::createNewFile(const std::string& path, FileHandle& handle) {
  handle = uninterrupted(
      [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666); });
  return handle < 0 ? failure(IoOperation::create, path) : DosError::noError;
}

DosError PosixFiles::readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                              std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t count = read(handle, buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return DosError::noError;
    }
    if (errno == EINTR || (errno == EAGAIN && waitedFor(handle, POLLIN))) continue;
    return failure(IoOperation::read);
  }
}

bool PosixFiles::readWouldWait(FileHandle handle) {
  pollfd entry{handle, POLLIN, 0};
  return uninterrupted([&] { return poll(&entry, 1, 0); }) == 0;
}

DosError PosixFiles::writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                               std::size_t& accepted) {
  accepted = 0;
  while (accepted < size) {
    const ssize_t count = write(handle, data + accepted, size - accepted);
    if (count > 0) {
      accepted += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {  // NOLINT(bugprone-branch-clone): a cause of its own
      continue;
    } else if (count < 0 && errno == EAGAIN && waitedFor(handle, POLLOUT)) {
      continue;
    } else if (count < 0) {
      // Its own number, after a partial write too: a full disk or the
      // file-size limit is 101, a reader gone away is not.
      return failure(IoOperation::write);
    } else {
      return DosError::diskWriteError;  // the file took fewer bytes than it was handed
    }
  }
  return DosError::noError;
}

DosError PosixFiles::closeFile(FileHandle handle) {
  // Linux releases the descriptor even when close is interrupted.
  return (close(handle) != 0 && errno != EINTR) ? failure(IoOperation::close) : DosError::noError;
}

DosError PosixFiles::deleteFile(const std::string& path) {
  return uninterrupted([&] { return unlink(path.c_str()); }) != 0
             ? failure(IoOperation::remove, path)
             : DosError::noError;
}

OutputCheck PosixFiles::useStandardStreams() {
  sortIdentities();
  struct stat status {};
  if (!closed_.input && fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    standardInputIsInput_ = true;
    standardInput_ = identityOf(status);
  }
  if (closed_.output || fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
    return OutputCheck{};
  }
  OutputCheck check = clashOf(identityOf(status), "");
  standardOutputIsOutput_ = check.clash == OutputClash::none;
  standardOutput_ = identityOf(status);
  return check;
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

DosError PosixFiles::copyModificationTime(const std::string& model, const std::string& path) {
  struct stat status {};
  if (stat(model.c_str(), &status) != 0) return failure(IoOperation::open, model);
  const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? failure(IoOperation::write, path)
                                                          : DosError::noError;
}
