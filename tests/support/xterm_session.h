// Runs a program in xterm, a terminal emulator that cuts its lines on a
// resize instead of rewrapping them, on a private X server (Xvfb). The
// program is started by a small shell with job control, as a user's shell
// starts it: in the foreground, or in the background (`&`) until the test
// says `fg`; when it stops, the shell waits for the test to continue it with
// `fg` too. Keys go in through xdotool; the screen comes back as text through
// xterm's own print-immediate action, which writes it to a file.
#pragma once

#include <string>
#include <vector>

namespace qz {

namespace xterm {

// The emulators the driver runs: xterm, and rxvt-unicode, which cuts its
// lines too and prints its screen through a pipe.
enum class Emulator { xterm, rxvtUnicode };

struct Launch {
  Emulator emulator = Emulator::xterm;
  std::string executable;
  std::vector<std::string> arguments;
  std::string workingDirectory;
  int columns = 80;
  int rows = 25;
  std::string locale = "C.UTF-8";
  std::string terminalType = "xterm";
  bool inBackground = false;  // started with `&`, brought forward by fg()
  // Written to the terminal before the program starts (to fill the screen,
  // for instance).
  std::string screenBefore;
};

// Whether Xvfb, the emulator and xdotool are installed; when not, what is
// missing.
std::string missingTools(Emulator emulator = Emulator::xterm);

class XtermSession {
 public:
  explicit XtermSession(const Launch& launch);
  ~XtermSession();
  XtermSession(const XtermSession&) = delete;
  XtermSession& operator=(const XtermSession&) = delete;

  // Not empty when the session could not be set up.
  const std::string& setupError() const { return setupError_; }

  // Types text (plain characters) or presses keys named as xdotool names
  // them (Return, BackSpace, Escape, ctrl+a, ctrl+c).
  void type(const std::string& text) const;
  void press(const std::string& key) const;
  // The visible screen, each row without its trailing blanks.
  std::vector<std::string> screen() const;
  // Gives the window a new size in character cells, and waits until the
  // program's terminal has it.
  bool resize(int columns, int rows) const;

  // Polls until the condition on the screen holds (or the program has
  // ended), for a generous while.
  bool waitForScreen(const std::vector<std::string>& expected) const;
  bool waitForEnd() const;
  // The program's process is stopped (kill -TSTP, or SIGTTIN).
  bool waitUntilStopped() const;
  // The shell brings the stopped job to the foreground (`fg`).
  void continueInForeground() const;
  // Whether the terminal takes keys one by one: the program reads them.
  bool readsKeys() const;
  bool sendSignal(int signalNumber) const;

  bool ended() const;
  int exitStatus() const;  // as the shell reports it; -1 while running
  std::string modeBefore() const;
  std::string modeAfter() const;

 private:
  std::string at(const std::string& name) const { return directory_ + "/" + name; }
  bool xdotool(const std::vector<std::string>& arguments) const;

  std::string directory_;
  std::string display_;
  std::string window_;
  int serverPid_ = -1;
  int xtermPid_ = -1;
  std::string printKey_ = "F12";  // the key that prints the screen
  std::string setupError_;
};

}  // namespace xterm

}  // namespace qz
