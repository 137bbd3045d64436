// The System of a Linux process: the controlling terminal as the console
// (standard error where there is none), signals for the user's break, and
// the file services on POSIX calls.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

class PosixSystem final : public System {
 public:
  // Opens the console, takes over SIGINT as the break key and puts the
  // terminal in the mode the run needs; the destructor puts it back.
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

  int openForReading(const std::string& path, FileHandle& handle) override;
  int createFile(const std::string& path, FileHandle& handle) override;
  int createNewFile(const std::string& path, FileHandle& handle) override;
  int readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
               std::size_t& got) override;
  int writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                std::size_t& accepted) override;
  int closeFile(FileHandle handle) override;
  int deleteFile(const std::string& path) override;
  bool sameFile(const std::string& first, const std::string& second) override;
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
  std::vector<std::string> foundNames_;  // snapshot taken by findFirst
  std::size_t nextFound_ = 0;
  int reportFd_;  // standard output, or standard error once the filter has it
};
