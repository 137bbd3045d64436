// An in-memory Console and Files for tests, in one object: files and directories in maps, console
// and standard output recorded, and faults injected by operation and count.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/error_numbers.h"
#include "platform/files.h"
#include "platform/wildcard.h"

class FakeSystem : public Console, public Files {
 public:
  struct Fault {
    IoOperation operation;
    int nthCall;               // 1 for the first call of that operation
    int error;                 // DOS number returned
    std::size_t accepted = 0;  // for a write: bytes taken before failing
  };

  std::map<std::string, std::string> files;  // path -> contents
  std::set<std::string> directories{""};     // existing directory parts, "" or "docs/"
  std::set<std::string> readOnly;
  // Directory part -> the error that creating a file there gives
  // (accessDenied, writeProtected, ...).
  std::map<std::string, int> createRefusedIn;
  std::set<std::pair<std::string, std::string>> samePaths;  // extra spellings of one file
  std::vector<Fault> faults;
  std::size_t readLimit = SIZE_MAX;  // most bytes one read returns
  int breakAfterConsoleWrites = -1;  // a break arrives with this console write
  int breakAtRead = -1;              // ... or with this read, during a conversion
  std::string console;
  std::string standardOutput;
  std::set<FileHandle> openHandles;
  std::map<IoOperation, int> calls;
  std::vector<std::string> log;  // "open X", "create Y", "close N" ...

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

  DosError findFirst(const std::string& pattern, std::string& name) override {
    const auto slash = pattern.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string namePattern = pattern.substr(directory.size());
    if (directories.count(directory) == 0) return DosError::pathNotFound;
    // The inputs of earlier searches stay known, as in the real system.
    next_ = found_.size();
    for (const auto& [path, contents] : files) {
      if (path.compare(0, directory.size(), directory) != 0) continue;
      const std::string rest = path.substr(directory.size());
      if (rest.find('/') == std::string::npos && rest[0] != '.' &&
          wildcardMatches(namePattern, rest)) {
        found_.push_back(path);
      }
    }
    return findNext(name) == 0 ? DosError::noError : DosError::noMoreFiles;
  }
  DosError findNext(std::string& name) override {
    if (next_ >= found_.size()) return DosError::noMoreFiles;
    const std::string& input = found_[next_++];
    name = input.substr(input.rfind('/') + 1);
    return DosError::noError;
  }
  // The file a name is: itself, or another spelling of it.
  bool sameFile(const std::string& a, const std::string& b) const {
    return a == b || samePaths.count({a, b}) != 0 || samePaths.count({b, a}) != 0;
  }
  // Which of the run's files `path` is; `ownEntry`: a found input of that
  // very name does not count.
  OutputCheck clashOf(const std::string& path, bool ownEntry) const {
    OutputCheck check;
    if (!standardInputIs.empty() && standardInputUsed_ && sameFile(standardInputIs, path)) {
      check.clash = OutputClash::input;
      check.standardInput = true;
      return check;
    }
    for (const std::string& input : found_) {
      if ((input != path || !ownEntry) && files.count(input) != 0 && sameFile(input, path)) {
        check.clash = OutputClash::input;
        check.input = input;
        return check;
      }
    }
    if (!standardOutputIs.empty() && standardOutputUsed_ && sameFile(standardOutputIs, path)) {
      check.clash = OutputClash::madeBefore;
      check.standardInput = true;
      return check;
    }
    for (std::size_t index = 0; index < made_.size(); ++index) {
      if (sameFile(made_[index], path)) {
        check.clash = OutputClash::madeBefore;
        check.madeBy = index;
        return check;
      }
    }
    return check;
  }
  std::set<std::string> danglingLinks;  // names that are symbolic links to no file
  OutputCheck checkOutputName(const std::string& path) override {
    OutputCheck check;
    if (danglingLinks.count(path) != 0) {
      check.clash = OutputClash::danglingLink;
      return check;
    }
    return clashOf(path, true);
  }
  // Called as the create begins, after the run looked at the name: a test
  // changes what the name leads to there.
  std::function<void(const std::string& path)> beforeCreate;

  DosError openForReading(const std::string& path, FileHandle& handle) override {
    log.push_back("open " + path);
    if (const DosError error = injected(IoOperation::open)) return error;
    if (files.count(path) == 0) return DosError::fileNotFound;
    return newHandle(path, handle);
  }
  DosError createFile(const std::string& path, FileHandle& handle, OutputCheck& check) override {
    log.push_back("create " + path);
    check = OutputCheck{};
    if (beforeCreate) beforeCreate(path);
    if (const DosError error = injected(IoOperation::create)) return error;
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    if (directories.count(directory) == 0) return DosError::pathNotFound;
    if (createRefusedIn.count(directory) != 0) {
      return static_cast<DosError>(createRefusedIn[directory]);
    }
    if (readOnly.count(path) != 0 || directories.count(path + "/") != 0)
      return DosError::accessDenied;
    check = checkOutputName(path);
    if (check.clash != OutputClash::none) return DosError::noError;
    files[path].clear();
    made_.push_back(path);
    return newHandle(path, handle);
  }
  DosError createNewFile(const std::string& path, FileHandle& handle) override {
    if (files.count(path) != 0) return DosError::fileExists;
    OutputCheck ignored;
    const DosError error = createFile(path, handle, ignored);
    if (error == DosError::noError) made_.pop_back();  // a probe, no output
    return error;
  }
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override {
    got = 0;
    if (calls[IoOperation::read] + 1 == breakAtRead) breakPending_ = true;
    if (const DosError error = injected(IoOperation::read)) return error;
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
    const Fault* fault = injectedFault(IoOperation::write);
    if (fault != nullptr) accepted = std::min(size, fault->accepted);
    files[handles_.at(handle).path].append(reinterpret_cast<const char*>(data), accepted);
    return fault != nullptr ? static_cast<DosError>(fault->error) : DosError::noError;
  }
  DosError closeFile(FileHandle handle) override {
    log.push_back("close " + handles_.at(handle).path);
    openHandles.erase(handle);
    return injected(IoOperation::close);
  }
  DosError deleteFile(const std::string& path) override {
    log.push_back("delete " + path);
    if (const DosError error = injected(IoOperation::remove)) return error;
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
  OutputCheck useStandardStreams() override {
    log.push_back("use standard streams");
    standardInputUsed_ = true;
    if (standardOutputIs.empty()) return OutputCheck{};
    const OutputCheck check = clashOf(standardOutputIs, false);
    standardOutputUsed_ = check.clash == OutputClash::none;
    return check;
  }
  DosError openStandardInput(FileHandle& handle) override {
    log.push_back("open standard input");
    if (standardInputClosed) return DosError::invalidHandle;
    return newHandle(standardInputFile, handle);
  }
  DosError openStandardOutput(FileHandle& handle) override {
    log.push_back("open standard output");
    if (standardOutputClosed) return DosError::invalidHandle;
    return newHandle(standardOutputFile, handle);
  }
  // Path -> the modification time set by copyModificationTime: the model's.
  std::map<std::string, std::string> dates;
  DosError copyModificationTime(const std::string& model, const std::string& path) override {
    log.push_back("date " + path + " from " + model);
    if (const DosError error = injected(IoOperation::write)) return error;
    dates[path] = model;
    return DosError::noError;
  }

 private:
  struct Open {
    std::string path;
    std::size_t position = 0;
  };

  const Fault* injectedFault(IoOperation operation) {
    const int call = ++calls[operation];
    for (const Fault& fault : faults) {
      if (fault.operation == operation && fault.nthCall == call) return &fault;
    }
    return nullptr;
  }
  DosError injected(IoOperation operation) {
    const Fault* fault = injectedFault(operation);
    return fault != nullptr ? static_cast<DosError>(fault->error) : DosError::noError;
  }
  DosError newHandle(const std::string& path, FileHandle& handle) {
    handle = nextHandle_++;
    handles_[handle] = Open{path};
    openHandles.insert(handle);
    return DosError::noError;
  }

  std::vector<std::string> found_;  // the paths that every search so far found
  std::vector<std::string> made_;   // the outputs created, in order
  bool standardInputUsed_ = false;  // the run holds the filter: the streams are its files
  bool standardOutputUsed_ = false;
  std::size_t next_ = 0;
  std::size_t nextKey_ = 0;
  std::map<FileHandle, Open> handles_;
  FileHandle nextHandle_ = 10;
  int consoleWrites_ = 0;
  bool breakPending_ = false;
};
