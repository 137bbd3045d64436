// The files as the converters see them: a file search, the file services
// and the filter's standard input and output. The program's main passes one
// Files in (next to the Console), so tests can hand in a fake or wrap the
// real one to make chosen calls fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error_numbers.h"

using FileHandle = int;

// Why a file may not become an output of the run: it would destroy a
// document or a conversion of the same run.
enum class OutputClash {
  none,
  input,         // it is an input of the run: a file a search found, or standard input
  madeBefore,    // the run made it already, as the output of an earlier input
  danglingLink,  // a symbolic link to no file, which would create one elsewhere
};

struct OutputCheck {
  OutputClash clash = OutputClash::none;
  // input: the input's path (the pattern's directory part and the name
  // found), or standard input. A file that a search found under the very
  // name of the output, in the current directory, does not count: the
  // output replaces it, as any existing output is replaced (when it carries
  // the output extension, the run refuses it when it comes to it).
  std::string input;
  bool standardInput = false;
  // madeBefore: it is standard output, the output of standard input
  // (standardInput), or else the run's madeBy-th output file, counted from
  // 0 in the order createFile made them.
  std::size_t madeBy = 0;
};

// Every file service returns noError on success or the DosError that names the
// failure (fileNotFound, accessDenied, diskWriteError, ...). The search
// services return pathNotFound when the directory is missing and
// noMoreFiles (or fileNotFound) when nothing (more) matches; any other
// number is a search that failed: a directory that could not be read, or a
// match that could not be looked at. An interrupted call is never a
// failure: it goes on.
class Files {
 public:
  virtual ~Files() = default;

  // Searches the directory part of `pattern` for regular files whose names
  // match its last component; yields bare names in a fixed order.
  virtual DosError findFirst(const std::string& pattern, std::string& name) = 0;
  virtual DosError findNext(std::string& name) = 0;
  // What the name `path`, in the current directory, leads to now (see
  // OutputCheck): a look before the progress line, so that a refusal
  // stands on a line of its own. createFile checks the file it opened.
  virtual OutputCheck checkOutputName(const std::string& path) = 0;

  virtual DosError openForReading(const std::string& path, FileHandle& handle) = 0;
  // Opens `path`, creating it when there is no file of that name, and only
  // when the open file is none of the run's files (see OutputCheck)
  // truncates it and counts it as an output of the run; never waits (for
  // the reader of a pipe, for instance). When `check` tells a clash, the
  // file was neither created nor changed, nothing is open and noError is
  // returned.
  virtual DosError createFile(const std::string& path, FileHandle& handle, OutputCheck& check) = 0;
  // Creates `path` only when no file of that name exists (fileExists when
  // one does).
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

  // The run holds the filter: from now on standard input, when it is a
  // regular file, is an input of the run, and standard output, when it is
  // one, an output of the run, the filter's. Tells when standard output is
  // an input of the run.
  virtual OutputCheck useStandardStreams() = 0;
  // The filter's handles on standard input and standard output, each closed
  // by the conversion that uses it; invalidHandle when the program started
  // with that stream closed.
  virtual DosError openStandardInput(FileHandle& handle) = 0;
  virtual DosError openStandardOutput(FileHandle& handle) = 0;
  // Gives `path` the modification time of `model` (the --keep-date option).
  virtual DosError copyModificationTime(const std::string& model, const std::string& path) = 0;
};
