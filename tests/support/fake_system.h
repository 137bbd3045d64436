// An in-memory Console and Files for tests, in one object: files and directories in maps, console
// and standard output recorded, and faults injected by service and count (InjectedFault, as the
// real runs of qz_fault_run take them).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/error_numbers.h"
#include "platform/files.h"
#include "support/injected_fault.h"

namespace qz {

class FakeSystem : public Console, public Files {
 public:
  std::map<std::string, std::string> files;  // path -> contents
  std::set<std::string> directories{""};     // existing directory parts, "" or "docs/"
  std::set<std::string> readOnly;
  // Directory part -> the error that creating a file there gives
  // (accessDenied, writeProtected, ...).
  std::map<std::string, int> createRefusedIn;
  std::set<std::pair<std::string, std::string>> samePaths;  // extra spellings of one file
  std::vector<InjectedFault> faults;
  std::size_t readLimit = SIZE_MAX;  // most bytes one read returns
  int breakAfterConsoleWrites = -1;  // a break arrives with this console write
  int breakAtRead = -1;              // ... or with this read, during a conversion
  std::string console;
  std::string standardOutput;
  std::set<FileHandle> openHandles;
  std::map<FileService, int> calls;  // calls of each service so far
  std::vector<std::string> log;      // "open X", "create Y", "close N" ...

  int consoleWrites() const { return consoleWrites_; }
  void writeConsole(std::string_view text) override {
    console += text;
    if (terminal) keys.insert(nextKey_, terminal(text));
    if (++consoleWrites_ == breakAfterConsoleWrites) breakPending_ = true;
  }
  bool takeBreak() override {
    const bool pending = breakPending_;
    breakPending_ = false;
    return pending;
  }
  void writeBreak() override { writeConsole("^C\r\n"); }
  // The keyboard: keys are taken from `keys` in order; a '\x03' in it stands
  // for the user's break, and `noKey` for a wait in which no key comes. When
  // they run out, the terminal has hung up.
  static constexpr char noKey = '\x1F';
  // A resize of the terminal, and a stop the program was continued from:
  // `onEvent` makes it happen (a new size, what the shell wrote), then the
  // key read reports it.
  static constexpr char resizedKey = '\x1D';
  static constexpr char continuedKey = '\x1C';
  std::function<void(KeyRead)> onEvent;
  std::string keys;
  bool hasKeyboard = true;
  bool keyboardStarted = false;
  int keyReads = 0;
  // The terminal behind the console, when a test sets one: it sees every
  // console write, and what it answers arrives as the next keys.
  std::function<std::string(std::string_view)> terminal;
  bool startKeyboard() override { return keyboardStarted = hasKeyboard; }
  void stopKeyboard() override { keyboardStarted = false; }
  KeyRead readKey(int timeoutMilliseconds, std::uint8_t& key) override {
    ++keyReads;
    for (;;) {
      if (nextKey_ >= keys.size()) return KeyRead::closed;
      key = static_cast<std::uint8_t>(keys[nextKey_++]);
      if (key == noKey && timeoutMilliseconds >= 0) return KeyRead::timeout;
      if (key == resizedKey || key == continuedKey) {
        const KeyRead event = key == resizedKey ? KeyRead::resized : KeyRead::continued;
        if (onEvent) onEvent(event);
        return event;
      }
      if (key == noKey) continue;  // a pause means nothing to a wait without end
      if (key != 0x03) return KeyRead::key;
      breakPending_ = true;
      return KeyRead::interrupted;
    }
  }

  void writeStandardOutput(std::string_view text) override {
    if (standardOutputTaken) {
      standardError += text;
      return;
    }
    standardOutput += text;
    console += text;  // standard output is the same screen, as on a terminal
  }

  // The file a name is: itself, or another spelling of it.
  bool sameFile(const std::string& a, const std::string& b) const {
    return a == b || samePaths.count({a, b}) != 0 || samePaths.count({b, a}) != 0;
  }
  std::set<std::string> danglingLinks;  // names that are symbolic links to no file
  // Called as each open for writing begins, after the run looked at the
  // name: a test changes what the name leads to there.
  std::function<void(const std::string& path)> beforeCreate;
  // Called as each open for reading begins: a test changes what the name
  // leads to there.
  std::function<void(const std::string& path)> beforeOpen;
  // Names that are neither regular files nor directories (a FIFO, say).
  std::set<std::string> specialFiles;

  DosError openDirectory(const std::string& path, FileHandle& directory) override {
    if (const DosError error = injected(FileService::openDirectory); error != DosError::noError)
      return error;
    if (directories.count(path) == 0) return DosError::pathNotFound;
    directory = nextDirectory_++;
    directoryHandles_[directory] = path;
    return DosError::noError;
  }
  DosError listDirectory(FileHandle directory, const EntryTaker& take) override {
    if (const DosError error = injected(FileService::list); error != DosError::noError)
      return error;
    const std::string prefix = directoryPath(directory);
    std::set<std::string> names;
    for (const auto& [path, contents] : files) names.insert(path);
    names.insert(danglingLinks.begin(), danglingLinks.end());
    names.insert(specialFiles.begin(), specialFiles.end());
    for (const std::string& path : names) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string rest = path.substr(prefix.size());
      if (rest.empty() || rest.find('/') != std::string::npos) continue;
      const EntryKind kind = danglingLinks.count(path) != 0  ? EntryKind::symbolicLink
                             : specialFiles.count(path) != 0 ? EntryKind::other
                                                             : EntryKind::regular;
      if (!take(rest, kind)) break;
    }
    return DosError::noError;
  }
  DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                  FileStatus& status) override {
    if (const DosError error = injected(FileService::lookAt); error != DosError::noError)
      return error;
    if (name == ".") {
      status = FileStatus{};
      status.kind = FileKind::directory;
      status.identity = identityOf("dir:" + directoryPath(directory));
      return DosError::noError;
    }
    const std::string path = directoryPath(directory) + name;
    if (danglingLinks.count(path) != 0) {
      if (followLinks) return DosError::fileNotFound;
      status = FileStatus{};
      status.kind = FileKind::symbolicLink;
      return DosError::noError;
    }
    return statusOfPath(path, status);
  }
  DosError statusOf(FileHandle handle, FileStatus& status) override {
    if (directoryHandles_.count(handle) != 0) {
      status = FileStatus{};
      status.kind = FileKind::directory;
      status.identity = identityOf("dir:" + directoryHandles_.at(handle));
      return DosError::noError;
    }
    return statusOfPath(handles_.at(handle).path, status);
  }
  DosError lookAtStandardStream(StandardStream stream, FileStatus& status) override {
    const bool input = stream == StandardStream::input;
    log.emplace_back(input ? "look at standard input" : "look at standard output");
    if (input ? standardInputClosed : standardOutputClosed) return DosError::invalidHandle;
    const std::string& is = input ? standardInputIs : standardOutputIs;
    status = FileStatus{};
    if (is.empty()) return DosError::noError;  // a pipe or a terminal
    status.kind = FileKind::regular;
    status.identity = identityOf(canonical(is));
    return DosError::noError;
  }
  DosError openForReading(FileHandle directory, const std::string& name,
                          FileHandle& handle) override {
    const std::string path = directoryPath(directory) + name;
    log.push_back("open " + path);
    if (beforeOpen) beforeOpen(path);
    if (const DosError error = injected(FileService::open); error != DosError::noError)
      return error;
    const std::string file = existingFile(path);
    if (file.empty() && specialFiles.count(path) == 0) return DosError::fileNotFound;
    return newHandle(file.empty() ? path : file, handle);
  }
  DosError openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                          bool followLinks, FileHandle& handle) override {
    const std::string path = directoryPath(directory) + name;
    log.push_back("create " + path);
    if (beforeCreate) beforeCreate(path);
    if (const DosError error = injected(FileService::create); error != DosError::noError)
      return error;
    if (!createOnly && !followLinks && danglingLinks.count(path) != 0) {
      return DosError::pathNotFound;
    }
    return openToWrite(path, createOnly, handle);
  }
  DosError truncateFile(FileHandle handle) override {
    log.push_back("truncate " + handles_.at(handle).path);
    files[handles_.at(handle).path].clear();
    return DosError::noError;
  }
  // Files that another run holds locked, by path, in the mode it holds
  // them; and whether the file system has no locks at all.
  std::map<std::string, LockMode> lockedByOthers;
  bool locksUnsupported = false;
  // Called as each lock is asked for: another run may have written the file
  // and let it go since the run opened it.
  std::function<void(const std::string& path)> beforeLock;
  LockOutcome lockFile(FileHandle handle, LockMode mode) override {
    const std::string& path = handles_.at(handle).path;
    log.push_back((mode == LockMode::shared ? "lock shared " : "lock exclusive ") + path);
    if (beforeLock) beforeLock(path);
    if (const InjectedFault* fault = injectedFault(FileService::lock)) {
      return lockOutcome(fault->errnoValue);
    }
    if (locksUnsupported) return LockOutcome::notSupported;
    const auto held = lockedByOthers.find(path);
    if (held == lockedByOthers.end()) return LockOutcome::taken;
    return held->second == LockMode::shared && mode == LockMode::shared
               ? LockOutcome::taken
               : LockOutcome::heldByAnother;
  }
  // Path -> the input whose modification time it was given (the times are
  // the identities of the files).
  std::map<std::string, std::string> dates;
  DosError setModificationTime(FileHandle handle, const FileTime& time) override {
    const std::string& path = handles_.at(handle).path;
    log.push_back("date " + path);
    if (const DosError error = injected(FileService::setDate); error != DosError::noError)
      return error;
    for (const auto& [name, id] : identities_) {
      if (static_cast<std::int64_t>(id) == time.seconds) dates[path] = name;
    }
    return DosError::noError;
  }
  DosError createNewFile(const std::string& path, FileHandle& handle) override {
    if (!existingFile(path).empty()) return DosError::fileExists;
    log.push_back("create " + path);
    if (const DosError error = injected(FileService::createNew); error != DosError::noError)
      return error;
    return openToWrite(path, true, handle);
  }
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override {
    got = 0;
    if (calls[FileService::read] + 1 == breakAtRead) breakPending_ = true;
    if (const DosError error = injected(FileService::read); error != DosError::noError)
      return error;
    Open& file = handles_.at(handle);
    const std::string& contents = files[file.path];
    got = std::min({capacity, readLimit, contents.size() - file.position});
    std::memcpy(buffer, contents.data() + file.position, got);
    file.position += got;
    return DosError::noError;
  }
  // Every read of the input would wait first: a pipe whose writer is slow.
  bool inputWaits = false;
  bool readWouldWait(FileHandle) override { return inputWaits; }
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override {
    log.push_back("write " + std::to_string(size));
    accepted = size;
    const InjectedFault* fault = injectedFault(FileService::write);
    if (fault != nullptr) accepted = std::min(size, fault->accepted);
    files[handles_.at(handle).path].append(reinterpret_cast<const char*>(data), accepted);
    return fault != nullptr ? injectedError(*fault, accepted) : DosError::noError;
  }
  DosError closeFile(FileHandle handle) override {
    const DosError error = injected(FileService::close);
    if (directoryHandles_.erase(handle) != 0) return error;
    log.push_back("close " + handles_.at(handle).path);
    openHandles.erase(handle);
    return error;
  }
  DosError deleteFile(const std::string& path) override {
    log.push_back("delete " + path);
    if (const DosError error = injected(FileService::remove); error != DosError::noError)
      return error;
    return files.erase(path) != 0 ? DosError::noError : DosError::fileNotFound;
  }

  // The terminal's size, and whether it takes cursor control (false: TERM=dumb).
  ConsoleSize screenSize{80, 25};
  bool cursorControl = true;
  ConsoleSize consoleSize() override { return screenSize; }
  bool takesCursorControl() override { return cursorControl; }

  // Standard output for --help and --version, and standard error.
  bool answerFails = false;  // standard output is a full device
  std::string answer;
  std::string standardError;
  bool writeAnswer(std::string_view text) override {
    if (answerFails) return false;
    answer += text;
    return true;
  }
  void writeStandardError(std::string_view text) override { standardError += text; }
  void reportOnStandardError() override { standardOutputTaken = true; }
  // The filter: standard input and output are the files "<stdin>" and
  // "<stdout>"; once the output is taken, the report goes to standard error.
  static constexpr const char* standardInputFile = "<stdin>";
  static constexpr const char* standardOutputFile = "<stdout>";
  bool standardOutputTaken = false;
  // What the standard streams are: a file of `files` (or another spelling
  // of one), "" for none (a pipe, a terminal); or closed at the start.
  std::string standardInputIs;
  std::string standardOutputIs;
  bool standardInputClosed = false;
  bool standardOutputClosed = false;
  DosError openStandardInput(FileHandle& handle) override {
    log.emplace_back("open standard input");
    if (standardInputClosed) return DosError::invalidHandle;
    return newHandle(standardInputFile, handle);
  }
  DosError openStandardOutput(FileHandle& handle) override {
    log.emplace_back("open standard output");
    if (standardOutputClosed) return DosError::invalidHandle;
    return newHandle(standardOutputFile, handle);
  }

 private:
  struct Open {
    std::string path;
    std::size_t position = 0;
  };

  const InjectedFault* injectedFault(FileService service) {
    const int call = ++calls[service];
    for (const InjectedFault& fault : faults) {
      if (fault.service == service && fault.nthCall == call) return &fault;
    }
    return nullptr;
  }
  DosError injected(FileService service) {
    const InjectedFault* fault = injectedFault(service);
    return fault != nullptr ? injectedError(*fault) : DosError::noError;
  }
  DosError newHandle(const std::string& path, FileHandle& handle) {
    handle = nextHandle_++;
    handles_[handle] = Open{path};
    openHandles.insert(handle);
    return DosError::noError;
  }

  std::string directoryPath(FileHandle directory) const {
    return directory == currentDirectory ? std::string() : directoryHandles_.at(directory);
  }
  // The name under which `path`'s contents are kept: itself, or the
  // spelling of it that `files` holds; "" when it is no file.
  std::string existingFile(const std::string& path) const {
    if (files.count(path) != 0) return path;
    for (const auto& [a, b] : samePaths) {
      if (a == path && files.count(b) != 0) return b;
      if (b == path && files.count(a) != 0) return a;
    }
    return std::string();
  }
  // One name for all the spellings of a file, for its identity.
  std::string canonical(const std::string& path) const {
    std::string least = path;
    for (const auto& [a, b] : samePaths) {
      if (a == path && b < least) least = b;
      if (b == path && a < least) least = a;
    }
    return least;
  }
  FileIdentity identityOf(const std::string& name) {
    const auto known = identities_.emplace(name, identities_.size() + 1).first;
    return FileIdentity{1, known->second};
  }
  DosError statusOfPath(const std::string& path, FileStatus& status) {
    status = FileStatus{};
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    if (directories.count(directory) == 0) return DosError::pathNotFound;
    if (directories.count(path + "/") != 0) {
      status.kind = FileKind::directory;
      status.identity = identityOf("dir:" + path + "/");
      return DosError::noError;
    }
    if (specialFiles.count(path) != 0) {
      status.identity = identityOf(path);
      return DosError::noError;
    }
    const std::string file = existingFile(path);
    if (file.empty()) return DosError::fileNotFound;
    status.kind = FileKind::regular;
    status.identity = identityOf(canonical(file));
    status.links = file == path && canonical(file) == file ? 1 : 2;
    status.size = files.at(file).size();
    status.writable = readOnly.count(path) == 0 && readOnly.count(file) == 0;
    status.modified.seconds = static_cast<std::int64_t>(status.identity.inode);
    return DosError::noError;
  }
  DosError openToWrite(const std::string& path, bool createOnly, FileHandle& handle) {
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    if (directories.count(directory) == 0) return DosError::pathNotFound;
    if (createRefusedIn.count(directory) != 0) {
      return static_cast<DosError>(createRefusedIn[directory]);
    }
    if (directories.count(path + "/") != 0) {
      return createOnly ? DosError::fileExists : DosError::accessDenied;
    }
    // What the kernel tells all but root about a file without write
    // permission.
    if (readOnly.count(path) != 0)
      return createOnly ? DosError::fileExists : DosError::accessDenied;
    const std::string file = existingFile(path);
    const bool named =
        !file.empty() || danglingLinks.count(path) != 0 || specialFiles.count(path) != 0;
    if (createOnly) {
      if (named) return DosError::fileExists;
      files[path];
      return newHandle(path, handle);
    }
    if (specialFiles.count(path) != 0) return newHandle(path, handle);
    if (file.empty()) return DosError::fileNotFound;
    return newHandle(file, handle);
  }

  std::map<std::string, std::size_t> identities_;  // the name each identity was made for
  std::map<FileHandle, std::string> directoryHandles_;
  FileHandle nextDirectory_ = 1000;
  std::size_t nextKey_ = 0;
  std::map<FileHandle, Open> handles_;
  FileHandle nextHandle_ = 10;
  int consoleWrites_ = 0;
  bool breakPending_ = false;
};

}  // namespace qz
