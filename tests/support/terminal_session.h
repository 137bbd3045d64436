// Runs a program the way a user at a terminal emulator would see it: in the
// one pane (80x25 unless told otherwise) of a private tmux server. A test types keys, waits for
// what the screen shows, reads the screen and the cursor, and learns how the
// program ended and which terminal mode it left behind.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qz {

namespace tmux {

struct Launch {
  std::string executable;
  std::vector<std::string> arguments;  // argv[1] onwards
  std::string workingDirectory;
  // Written to the terminal before the program starts (to fill the screen,
  // for instance).
  std::string screenBefore;
  // When set, standard input is a pipe that brings these bytes, not the
  // terminal.
  std::optional<std::string> standardInput;
  // Standard output into a file (see standardOutput()), not onto the screen.
  bool standardOutputToFile = false;
  // The pane's size.
  int columns = 80;
  int rows = 25;
  // The program's character encoding and terminal type, set so that the
  // machine's own LANG and TERM do not matter; an empty terminalType leaves
  // TERM unset.
  std::string locale = "C.UTF-8";
  std::string terminalType = "tmux-256color";
  // A program that runs the executable, with its arguments before it: luit
  // for a terminal in another encoding than the pane's UTF-8.
  std::vector<std::string> runUnder;
  // Started with `&` rather than in the foreground. Either way, a job that
  // is stopped, or still in the background, is brought to the foreground
  // with `fg` once the test calls continueInForeground().
  bool inBackground = false;
};

struct Cursor {
  int x = -1;  // column, from 0
  int y = -1;  // row, from 0
};

inline bool operator==(const Cursor& a, const Cursor& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const Cursor& cursor) {
  return out << "(" << cursor.x << "," << cursor.y << ")";
}

// The screen and the cursor taken at one instant.
struct Snapshot {
  // The 25 rows, each up to the last cell written on it, so blanks that the
  // program wrote count and cells it never touched do not.
  std::vector<std::string> rows;
  Cursor cursor;
};

// Whether tmux can be run here.
bool installed();

class TerminalSession {
 public:
  explicit TerminalSession(const Launch& launch);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Not empty when the session could not be set up.
  const std::string& setupError() const { return setupError_; }

  // Sends the bytes as typed, exactly, whatever they hold.
  void type(const std::string& bytes) const;
  // Sends tmux keys: names such as Enter, BSpace, Escape, C-a, Left, F5;
  // anything that is not a key name is sent as its characters.
  void press(const std::vector<std::string>& keys) const;

  Snapshot look() const;
  // Whether the terminal takes keys one by one (no line editing by the
  // driver): the program is reading keys itself.
  bool readsKeys() const;

  // Polls until `condition` holds or the program has ended, for a generous
  // while; true when it holds.
  bool waitUntil(const std::function<bool()>& condition) const;
  bool waitForEnd() const;

  bool ended() const;
  // As the shell reports it: 128 + n after signal n; -1 while running.
  int exitStatus() const;
  // `stty -g` of the terminal just before the program started and just
  // after it ended.
  std::string modeBefore() const;
  std::string modeAfter() const;
  std::string standardOutput() const;

  bool sendSignal(int signalNumber) const;
  // Whether the program is stopped (by SIGTSTP, or by SIGTTIN in the
  // background), waiting for it a while.
  bool waitUntilStopped() const;
  // The shell shows `shellShows` (by default "$ fg" on a line of its own,
  // as a user's shell would), then brings the job forward with fg.
  void continueInForeground(const std::string& shellShows = "\n$ fg\n") const;
  // The shell continues the stopped job in the background with bg, and
  // shows nothing.
  void continueInBackground() const;
  // Gives the pane a new size, as when the terminal's window is resized.
  bool resize(int columns, int rows) const;

 private:
  // Runs one tmux command list on this session's server; what it printed,
  // or nothing when it failed.
  std::optional<std::string> control(const std::vector<std::string>& arguments) const;
  std::string at(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;  // the socket, the wrapper script and what it records
  std::string paneTerminal_;
  std::string setupError_;
};

}  // namespace tmux

}  // namespace qz
