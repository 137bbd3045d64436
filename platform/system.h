// The operating system as the converters see it: a console, a standard
// output for the run-time error report, a file search and a few file
// services. Everything the run does to the outside world goes through one
// System passed in by the program's main, so tests can hand in a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"

using FileHandle = int;

// What one wait for a key at the console's keyboard brought.
enum class KeyRead {
  key,          // a byte was typed
  timeout,      // nothing arrived in the time given
  interrupted,  // the user's break (Ctrl-C); takeBreak() will report it
  closed,       // the terminal has gone (hang-up)
};

struct ConsoleSize {
  int columns = 0;
  int rows = 0;
};

// Every file service returns 0 on success or the DosError that names the
// failure (fileNotFound, accessDenied, diskWriteError, ...). The search
// services return pathNotFound when the directory is missing and
// noMoreFiles when nothing (more) matches. An interrupted call is never a
// failure: it goes on.
class System {
 public:
  virtual ~System() = default;

  // Writes text at the cursor, visibly at once. Never fails: when the
  // terminal has gone, the text is lost.
  virtual void writeConsole(std::string_view text) = 0;
  // True once for each user's break (Ctrl-C) since the last call. A second
  // break before the first is taken ends the program at once ("^C", status
  // 255), so a file that never ends can still be stopped.
  virtual bool takeBreak() = 0;
  // The console's keyboard, for the file-name prompt. startKeyboard puts the
  // terminal in key-by-key mode (no echo, no line editing by the driver, no
  // flow control, no suspend key; the break key still breaks) and returns
  // false when there is no terminal to read; stopKeyboard goes back to the
  // run's mode.
  virtual bool startKeyboard() = 0;
  virtual void stopKeyboard() = 0;
  // Waits up to `timeoutMilliseconds` (negative: for ever) for one byte.
  virtual KeyRead readKey(int timeoutMilliseconds, std::uint8_t& key) = 0;

  // Standard output, used for the run-time error report only.
  virtual void writeStandardOutput(std::string_view text) = 0;

  // Searches the directory part of `pattern` for regular files whose names
  // match its last component; yields bare names in a fixed order.
  virtual int findFirst(const std::string& pattern, std::string& name) = 0;
  virtual int findNext(std::string& name) = 0;
  // When `path`, a name in the current directory, leads to a file that a
  // search of this run found under another directory entry (through a hard
  // or symbolic link, or another spelling of it), gives that input's path:
  // the pattern's directory part and the name found. The entry `path`
  // itself, when a search found it, does not count.
  virtual bool foundFileAt(const std::string& path, std::string& foundInput) = 0;

  virtual int openForReading(const std::string& path, FileHandle& handle) = 0;
  // Creates `path` afresh, truncating an existing file of that name; never
  // waits (for the reader of a pipe, for instance).
  virtual int createFile(const std::string& path, FileHandle& handle) = 0;
  // Creates `path` only when no file of that name exists (fileExists when
  // one does).
  virtual int createNewFile(const std::string& path, FileHandle& handle) = 0;
  // Reads up to `capacity` bytes; `got` is 0 at the end of the file.
  virtual int readFile(FileHandle handle, std::uint8_t* buffer,
                       std::size_t capacity, std::size_t& got) = 0;
  // Writes `size` bytes; on failure `accepted` tells how many were taken.
  virtual int writeFile(FileHandle handle, const std::uint8_t* data,
                        std::size_t size, std::size_t& accepted) = 0;
  virtual int closeFile(FileHandle handle) = 0;
  virtual int deleteFile(const std::string& path) = 0;

  // The console's size in character cells, as the terminal tells it; 0 for
  // what it does not tell.
  virtual ConsoleSize consoleSize() = 0;
  // Whether the console takes cursor control (escape sequences for the
  // cursor, and answers to the cursor query). A terminal that calls itself
  // "dumb", or names no type at all, does not.
  virtual bool takesCursorControl() = 0;
  // Standard output for --help and --version: false when it did not take
  // the whole text (a full device, a closed pipe).
  virtual bool writeAnswer(std::string_view text) = 0;
  virtual void writeStandardError(std::string_view text) = 0;
  // The filter's handles on standard input and standard output, each closed
  // by the conversion that uses it. Once standard output is taken it carries
  // data, and writeStandardOutput writes to standard error instead.
  virtual int openStandardInput(FileHandle& handle) = 0;
  virtual int openStandardOutput(FileHandle& handle) = 0;
  // Gives `path` the modification time of `model` (the --keep-date option).
  virtual int copyModificationTime(const std::string& model, const std::string& path) = 0;
};
