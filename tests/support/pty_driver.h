// Runs a program the way a user at a terminal would: on a fresh pseudo-
// terminal that is its controlling terminal, or detached from any terminal,
// and records every byte it writes, how it ended and the terminal mode
// before and after the run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz {

namespace pty {

enum class Console {
  terminal,  // the pty slave is the controlling terminal and stdin/stderr
  none,      // a new session without a terminal; stdin is /dev/null,
             // stderr is captured through a pipe
};

enum class Output {
  terminal,  // standard output is the pty slave too
  pipe,      // standard output is captured separately
  full,      // standard output is /dev/full: every write fails
};

// Once `text` has appeared in the console stream (the pty, or standard error
// when there is no terminal), `bytes` are written to the master (keys typed
// at the terminal) and `signal`, when not 0, is sent to the child; then
// `then` is called with the child's pid, and with `hangUp` the master is
// closed, as when the terminal window goes: the terminal hangs up.
struct Trigger {
  std::string text;
  std::string bytes;
  int signal = 0;
  std::function<void(pid_t child)> then = nullptr;
  // Called just before `bytes` are written.
  std::function<void(pid_t child)> beforeBytes = nullptr;
  bool hangUp = false;
  // Fire only once the program also reads key by key, so that the line
  // discipline cannot take the keys (Backspace, Enter) before the program.
  bool whenKeyByKey = false;
};

struct Request {
  std::string executable;
  std::vector<std::string> arguments;  // argv[1] onwards
  std::string workingDirectory;
  Console console = Console::terminal;
  Output output = Output::pipe;
  // When set, standard input is a pipe that holds these bytes (at most a
  // pipe's capacity, 64 KiB) and then ends.
  std::optional<std::string> standardInput;
  std::optional<Trigger> trigger;
  // Set to be ignored before the program starts, as nohup and a shell's
  // background list do.
  std::vector<int> ignoredSignals;
  // The program's terminal type and character encoding, set so that the
  // machine's own TERM and LANG do not matter; an empty terminalType leaves
  // TERM unset.
  std::string terminalType = "xterm";
  std::string locale = "C.UTF-8";
  // Whether POSIXLY_CORRECT is set, which ends the options at the first
  // pattern; unset otherwise, whatever the machine has.
  bool posixlyCorrect = false;
  // A hung child is killed after this long so that a test fails instead of
  // blocking the whole suite.
  int killAfterSeconds = 120;
  // Changes the new terminal's mode before the program starts, as a user's
  // `stty -onlcr` would.
  std::function<void(termios&)> adjustMode = nullptr;
  // Counts every time anyone sets the terminal's mode while the program
  // runs, even to the mode it had: the terminal tells its master (packet
  // mode), which it does only in external processing mode (EXTPROC). That
  // mode makes the driver pass typed keys through raw, so Ctrl-C and Enter
  // typed at the master do nothing special: send signals instead.
  bool countModeSets = false;
};

struct Result {
  std::string setupError;  // not empty when the driver itself failed

  std::string terminal;        // every byte read from the master
  std::string standardOutput;  // captured when Output::pipe
  std::string standardError;   // captured when Console::none

  bool exited = false;  // ended through exit(); exitStatus is valid
  int exitStatus = -1;
  bool signaled = false;  // died from a signal; termSignal is valid
  int termSignal = 0;
  bool killedAsHung = false;

  bool triggerFired = false;
  // Terminal mode of the pty just before the child started, at the moment
  // the trigger fired, and after the child was reaped (unless it hung up).
  termios before{};
  termios atTrigger{};
  termios after{};
  int modeSets = 0;  // with countModeSets
};

Result run(const Request& request);

// Field by field: flags, line discipline, control characters and speeds.
bool sameMode(const termios& a, const termios& b);
std::string describeMode(const termios& mode);

}  // namespace pty

}  // namespace qz
