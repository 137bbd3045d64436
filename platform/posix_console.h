// The Console of a Linux process: the controlling terminal (standard error
// where there is none), the signal table that keeps the terminal as it was
// found whatever ends or stops the process, and the terminal's modes for
// the run and for the prompt's keyboard.
#pragma once

#include "platform/console.h"
#include "platform/standard_streams.h"

class PosixConsole final : public Console {
 public:
  // Opens the console and takes over the signals (SIGINT as the break key).
  // The terminal is put in the mode the run needs at the first console write
  // or keyboard start, not before; the destructor puts back the mode it
  // found. `closed`: the standard streams that the program started without.
  explicit PosixConsole(ClosedStandardStreams closed = {});
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void writeConsole(std::string_view text) override;
  bool takeBreak() override;
  bool startKeyboard() override;
  void stopKeyboard() override;
  KeyRead readKey(int timeoutMilliseconds, std::uint8_t& key) override;
  ConsoleSize consoleSize() override;
  bool takesCursorControl() override;
  void writeStandardOutput(std::string_view text) override;
  void reportOnStandardError() override;
  bool writeAnswer(std::string_view text) override;
  void writeStandardError(std::string_view text) override;

 private:
  int consoleFd_;
  bool ownsConsoleFd_;
  int reportFd_;  // standard output, or standard error once the filter has it
  bool outputClosed_;  // standard output is /dev/null in place of a closed one
};
