// The Console of a Linux process: the controlling terminal (standard error
// where there is none), whose mode a run only reads, the prompt's key-by-key
// mode, and the signal table that puts back the mode the prompt found
// whatever ends or stops the process.
#pragma once

#include "platform/console.h"
#include "platform/standard_streams.h"

namespace qz {

class PosixConsole final : public Console {
 public:
  // Opens the console and takes over the signals (SIGINT as the break key).
  // The terminal's mode is set only by startKeyboard, and put back by
  // stopKeyboard, by any signal that ends or stops the process meanwhile,
  // and by the destructor. `closed`: the standard streams that the program
  // started without.
  explicit PosixConsole(ClosedStandardStreams closed = {});
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void writeConsole(std::string_view text) override;
  bool takeBreak() override;
  void writeBreak() override;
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
  int reportFd_;       // standard output, or standard error once the filter has it
  bool outputClosed_;  // standard output is /dev/null in place of a closed one
};

}  // namespace qz
