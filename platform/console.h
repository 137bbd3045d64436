// The console as the converters see it: the terminal for the screen texts,
// the user's break and the prompt's keyboard, and the standard streams for
// the run-time error report and the answers to --help and --version. The
// program's main passes one Console in (next to the Files), so tests can
// hand in a fake.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

// What one wait for a key at the console's keyboard brought.
enum class KeyRead {
  key,          // a byte was typed
  timeout,      // nothing arrived in the time given
  interrupted,  // the user's break (Ctrl-C); takeBreak() will report it
  closed,       // the terminal has gone (hang-up)
  resized,      // the terminal's size changed since the keyboard started or the last report
  continued,    // the program was stopped and has been continued in the foreground
};

struct ConsoleSize {
  int columns = 0;
  int rows = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  // Writes text at the cursor, visibly at once, with its CR LF line ends
  // shown as CR LF whatever the terminal's mode. Never fails: when the
  // terminal has gone, the text is lost.
  virtual void writeConsole(std::string_view text) = 0;
  // True once for each user's break (Ctrl-C) since the last call. A second
  // break before the first is taken ends the program at once ("^C", status
  // 255), so a file that never ends can still be stopped.
  virtual bool takeBreak() = 0;
  // Shows the break that takeBreak reported: "^C" and a line end, less the
  // "^C" that the terminal has already echoed for a typed Ctrl-C.
  virtual void writeBreak() = 0;
  // The console's keyboard, for the file-name prompt, the only part of the
  // program that sets the terminal's mode. startKeyboard puts the terminal
  // in key-by-key mode (no echo, no line editing by the driver, no flow
  // control, no suspend key; the break key still breaks) and returns false
  // when there is no terminal to read; stopKeyboard puts back the mode that
  // startKeyboard found. Started in the background, it stops the job until
  // it is brought to the foreground, as reading the terminal does; false
  // when that cannot be (SIGTTIN ignored, or no shell left to continue the
  // job).
  virtual bool startKeyboard() = 0;
  virtual void stopKeyboard() = 0;
  // Waits up to `timeoutMilliseconds` (negative: for ever) for one byte.
  virtual KeyRead readKey(int timeoutMilliseconds, std::uint8_t& key) = 0;
  // The console's size in character cells, as the terminal tells it; 0 for
  // what it does not tell.
  virtual ConsoleSize consoleSize() = 0;
  // Whether the console takes cursor control (escape sequences for the
  // cursor, and answers to the cursor query). A terminal that calls itself
  // "dumb", or names no type at all, does not.
  virtual bool takesCursorControl() = 0;

  // Standard output, used for the run-time error report only.
  virtual void writeStandardOutput(std::string_view text) = 0;
  // Standard output carries the filter's data from now on:
  // writeStandardOutput writes to standard error instead.
  virtual void reportOnStandardError() = 0;
  // Standard output for --help and --version, as it stands: false when it
  // did not take the whole text (a full device, a closed pipe).
  virtual bool writeAnswer(std::string_view text) = 0;
  virtual void writeStandardError(std::string_view text) = 0;
};

}  // namespace qz
