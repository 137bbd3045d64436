// The System of a Linux process: the controlling terminal as the console
// (standard error where there is none), signals for the user's break, and
// the file services on POSIX calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

class PosixSystem final : public System {
 public:
  // Opens the console, takes over the signals (SIGINT as the break key) and
  // puts the terminal in the mode the run needs; the destructor puts back
  // the mode it found.
  PosixSystem();
  ~PosixSystem() override;
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  void writeConsole(std::string_view text) override;
  bool takeBreak() override;
  bool startKeyboard() override;
  void stopKeyboard() override;
  KeyRead readKey(int timeoutMilliseconds, std::uint8_t& key) override;
  void writeStandardOutput(std::string_view text) override;

  int findFirst(const std::string& pattern, std::string& name) override;
  int findNext(std::string& name) override;
  bool foundFileAt(const std::string& path, std::string& foundInput) override;

  int openForReading(const std::string& path, FileHandle& handle) override;
  int createFile(const std::string& path, FileHandle& handle) override;
  int createNewFile(const std::string& path, FileHandle& handle) override;
  int readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
               std::size_t& got) override;
  int writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                std::size_t& accepted) override;
  int closeFile(FileHandle handle) override;
  int deleteFile(const std::string& path) override;

  // One file that a search found, which file it is, and which search
  // found it.
  struct FoundFile {
    std::string name;
    std::uint64_t device;
    std::uint64_t inode;
    std::uint32_t search;  // index into searchedDirectories_
  };
  struct SearchedDirectory {
    std::string path;  // the pattern's directory part, as given
    bool isCurrent;    // the current directory, where the outputs go
  };
  ConsoleSize consoleSize() override;
  bool takesCursorControl() override;
  bool writeAnswer(std::string_view text) override;
  void writeStandardError(std::string_view text) override;
  int openStandardInput(FileHandle& handle) override;
  int openStandardOutput(FileHandle& handle) override;
  int copyModificationTime(const std::string& model, const std::string& path) override;

 private:
  int consoleFd_;
  bool ownsConsoleFd_;
  // Every search's snapshot, one after the other, each in name order; kept
  // for the whole run so that no output overwrites an input of any search.
  std::vector<FoundFile> found_;
  std::vector<std::uint32_t> byIdentity_;  // indices into found_, by device and inode
  std::vector<SearchedDirectory> searchedDirectories_;
  std::size_t nextFound_ = 0;
  int reportFd_;  // standard output, or standard error once the filter has it
};
