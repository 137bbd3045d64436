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

// Every file service returns 0 on success or the DosError that names the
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

  // The filter's handles on standard input and standard output, each closed
  // by the conversion that uses it.
  virtual int openStandardInput(FileHandle& handle) = 0;
  virtual int openStandardOutput(FileHandle& handle) = 0;
  // Gives `path` the modification time of `model` (the --keep-date option).
  virtual int copyModificationTime(const std::string& model, const std::string& path) = 0;
};
