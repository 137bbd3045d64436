/*
 * Starts a private X server and a terminal emulator inside it, whose shell runs a generated script
 * around the program under test. The script, the emulator and the methods here talk through files
 * in one scratch directory: the script records the terminal's name, the pid, the modes and the
 * exit status, and the methods read them back, mostly by polling. Keys take another way, through
 * xdotool and the X display. The constructor must have got through without a setupError() before
 * the other calls mean anything, and the destructor ends both processes before it removes the
 * directory.
 */
#include "support/xterm_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/scratch_directory.h"
#include "support/shell_word.h"

namespace qz {

namespace xterm {
namespace {

namespace fs = std::filesystem;

// Long enough for a loaded machine or a sanitizer build; a test that
// waits this long has failed.
constexpr auto patience = std::chrono::seconds(10);
constexpr auto pollInterval = std::chrono::milliseconds(20);

// A file that cannot be opened reads as an empty string. exitStatus() and sendSignal() count on
// that for files the script has not written yet.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is closed, and its contents visible to other processes,
// before this returns.
void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Takes off all line ends, as the shell's $(...) does, so that a recorded terminal name can be
// used as a path.
std::string withoutLineEnd(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool inPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= directories.size();) {
    // Without another colon, find gives npos and min turns it into the size. For "/usr/bin:/bin"
    // (13 characters) the entries are 0 to 8 and 9 to 13; start then becomes 14 and the loop ends.
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    if (access((directories.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Starts `command` in a session of its own, its standard input from
// /dev/null and its standard error into `errorLog`; `extraFd`, when not -1,
// stays open in the child as fd 3.
pid_t start(const std::vector<std::string>& command, const std::string& errorLog, int extraFd = -1,
            const std::string& display = "") {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  // The pointers lead into the strings of `command`, which must stay unchanged until the child has
  // called execvp.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal, so a Ctrl+C at the terminal of the test run does
    // not reach the child.
    setsid();
    const int nothing = open("/dev/null", O_RDWR);
    const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(nothing, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    // The copy made by dup2 stays open across exec, so the command finds the descriptor under the
    // fixed number 3.
    if (extraFd >= 0) dup2(extraFd, 3);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process; 127 is the shell's status for a command not found.
    _exit(127);
  }
  return child;
}

// Waits for the command to end. The result is its exit status, or -1 when it could not be forked
// or was ended by a signal.
int run(const std::vector<std::string>& command, const std::string& errorLog,
        const std::string& display) {
  const pid_t child = start(command, errorLog, -1, display);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t& pid) {
  // -1 marks a process that was never started or is already stopped. It must not get to kill(),
  // where -1 means every process that may be signalled.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

bool poll(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(pollInterval);
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return condition();
}

// The shell inside xterm. It records the terminal's mode around the
// program and how the program ended; the inner sh writes its pid before it
// becomes the program. A job that stops, or one started in the background,
// is brought to the foreground with `fg` once the test asks for it, after
// "$ fg" is shown as a user would type it. The shell's own words (job
// notices) go to a file.
std::string wrapperScript(const Launch& launch, const std::string& directory) {
  const auto file = [&directory](const char* name) { return shellWord(directory + "/" + name); };
  // In the inner sh, $0 is the pid file and "$@" the program with its arguments. exec keeps the
  // pid, so the recorded one is the program's own. Its standard error goes back to the terminal,
  // which the outer shell saved as fd 3.
  std::string program = "sh -c 'echo $$ > \"$0\" && exec \"$@\" 2>&3 3>&-' " + file("pid");
  program += " " + shellWord(launch.executable);
  for (const std::string& argument : launch.arguments) program += " " + shellWord(argument);
  // `set -m` turns on job control, which fg needs. Files that are polled for are written as .part
  // and renamed, so they are never seen half written. A program stopped by signal 20 first gives
  // status 148, but `jobs -p` still lists it, so the loop waits for `go` and takes the status from
  // fg instead. The closing sleep keeps the window open, so the last screen can still be read.
  const std::vector<std::string> lines = {
      "set -m",
      "exec 3>&2 2>" + file("shell-messages"),
      "cd " + shellWord(launch.workingDirectory),
      "export LC_ALL=" + shellWord(launch.locale),
      "export TERM=" + shellWord(launch.terminalType),
      "echo \"$WINDOWID\" > " + file("window"),
      "tty > " + file("tty.part") + " && mv " + file("tty.part") + " " + file("tty"),
      "stty -g > " + file("mode-before"),
      "cat " + file("screen-before"),
      launch.inBackground ? program + " &" : program,
      "status=$?",
      "while jobs -p > " + file("jobs") + " && [ -s " + file("jobs") + " ]; do",
      "  while [ ! -e " + file("go") + " ]; do sleep 0.02; done",
      "  rm -f " + file("go"),
      "  printf '\\n$ fg\\n'",
      "  fg > /dev/null",
      "  status=$?",
      "done",
      "stty -g > " + file("mode-after"),
      "echo \"$status\" > " + file("status.part") + " && mv " + file("status.part") + " " +
          file("status"),
      "exec sleep 86400",
  };
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

}  // namespace

std::string missingTools(Emulator emulator) {
  std::string missing;
  for (const char* tool : {"Xvfb", emulator == Emulator::xterm ? "xterm" : "urxvt", "xdotool"}) {
    if (!inPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

// A failed step sets setupError_ and returns rather than throws, so the destructor still runs and
// cleans up whatever was started by then.
XtermSession::XtermSession(const Launch& launch) {
  try {
    directory_ = makeTemporaryDirectory("qz-xterm");
  } catch (const std::runtime_error& error) {
    setupError_ = error.what();
    return;
  }
  writeFile(at("wrapper.sh"), wrapperScript(launch, directory_));
  writeFile(at("screen-before"), launch.screenBefore);
  // The server picks a free display and writes its number to fd 3.
  int number[2] = {-1, -1};
  if (pipe(number) != 0) {
    setupError_ = "no pipe";
    return;
  }
  serverPid_ =
      start({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "2000x1400x24"},
            at("xvfb-errors"), number[1]);
  // Our copy of the writing end has to go: while it is open, the read below would wait for ever if
  // Xvfb ended without writing a number.
  close(number[1]);
  std::string digits;
  char c = 0;
  while (read(number[0], &c, 1) == 1 && c != '\n') digits += c;
  close(number[0]);
  if (digits.empty()) {
    setupError_ = "Xvfb did not start: " + readFile(at("xvfb-errors"));
    return;
  }
  display_ = ":" + digits;
  const std::string geometry = std::to_string(launch.columns) + "x" + std::to_string(launch.rows);
  if (launch.emulator == Emulator::rxvtUnicode) {
    // Print writes the visible screen to the print pipe.
    printKey_ = "Print";
    xtermPid_ = start({"urxvt", "-geometry", geometry, "+sb", "-print-pipe",
                       "cat > " + shellWord(at("screen")), "-e", "/bin/sh", at("wrapper.sh")},
                      at("xterm-errors"), -1, display_);
  } else {
    xtermPid_ =
        start({"xterm", "-geometry", geometry, "+sb", "-xrm",
               "XTerm*printFileImmediate: " + at("screen"), "-xrm", "XTerm*printOptsImmediate: 1",
               "-xrm", "XTerm*printModeImmediate: 0", "-xrm", "XTerm*printAttributes: 0", "-xrm",
               "XTerm*VT100.translations: #override <Key>F12: print-immediate()", "-e", "/bin/sh",
               at("wrapper.sh")},
              at("xterm-errors"), -1, display_);
  }
  // The script writes `window` one line before `tty`, so once `tty` is there the window number can
  // be read too.
  if (!poll([this] { return fs::exists(at("tty")); })) {
    setupError_ = "xterm did not start: " + readFile(at("xterm-errors"));
    return;
  }
  // The window that takes the keys: without a window manager, the focus
  // is set once and stays.
  window_ = withoutLineEnd(readFile(at("window")));
  if (!xdotool({"windowfocus", "--sync", window_})) setupError_ = "no focus on window " + window_;
}

XtermSession::~XtermSession() {
  // The emulator is a client of the server, so it goes first; the directory goes last, when
  // neither process uses it any more.
  stop(xtermPid_);
  stop(serverPid_);
  if (directory_.empty()) return;
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

bool XtermSession::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // DISPLAY is set in the child only; the test process keeps its own.
  return run(command, at("xdotool-errors"), display_) == 0;
}

void XtermSession::type(const std::string& text) const {
  // After `--`, text that begins with a dash is typed and not taken for an option.
  xdotool({"type", "--delay", "15", "--", text});
}

void XtermSession::press(const std::string& key) const { xdotool({"key", "--", key}); }

std::vector<std::string> XtermSession::screen() const {
  // Earlier prints are removed first, so that what is found after the key press is a new one.
  // Names are matched by their beginning because xterm adds to the name it is given.
  for (const auto& entry : fs::directory_iterator(directory_)) {
    if (entry.path().filename().string().rfind("screen", 0) == 0) fs::remove(entry.path());
  }
  press(printKey_);
  std::string printed;
  poll([&] {
    for (const auto& entry : fs::directory_iterator(directory_)) {
      if (entry.path().filename().string().rfind("screen", 0) != 0) continue;
      printed = readFile(entry.path().string());
      winsize size{};
      // O_NOCTTY keeps this terminal from becoming the test process's controlling terminal.
      const int terminal =
          open(withoutLineEnd(readFile(at("tty"))).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
      if (terminal >= 0) ioctl(terminal, TIOCGWINSZ, &size);
      if (terminal >= 0) close(terminal);
      const auto lines = static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
      // The emulator may still be writing the file. The print counts as whole once it has a line
      // end for each row of the terminal, 25 for 25 rows; until then it is read again.
      if (lines >= size.ws_row) return true;
    }
    return false;
  });
  std::vector<std::string> rows;
  std::size_t start = 0;
  // Each line end closes a row, so "ab  \n\nc\n" gives "ab", "" and "c".
  for (std::size_t end = printed.find('\n'); end != std::string::npos;
       start = end + 1, end = printed.find('\n', start)) {
    std::string row = printed.substr(start, end - start);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

bool XtermSession::resize(int columns, int rows) const {
  // With --usehints the size is counted in character cells, not pixels.
  if (!xdotool(
          {"windowsize", "--usehints", window_, std::to_string(columns), std::to_string(rows)})) {
    return false;
  }
  // The emulator handles the resize in its own time, so the size is asked of the terminal itself
  // until it matches.
  return poll([&] {
    const int terminal =
        open(withoutLineEnd(readFile(at("tty"))).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (terminal < 0) return false;
    winsize size{};
    const bool known = ioctl(terminal, TIOCGWINSZ, &size) == 0;
    close(terminal);
    return known && size.ws_col == columns && size.ws_row == rows;
  });
}

bool XtermSession::waitForScreen(const std::vector<std::string>& expected) const {
  return poll([&] {
    // Empty rows at the bottom are dropped before comparing, so `expected` must not end with empty
    // rows.
    std::vector<std::string> now = screen();
    while (!now.empty() && now.back().empty()) now.pop_back();
    return now == expected;
  });
}

bool XtermSession::waitForEnd() const {
  return poll([this] { return ended(); });
}

bool XtermSession::waitUntilStopped() const {
  return poll([this] {
    const std::string stat = readFile("/proc/" + withoutLineEnd(readFile(at("pid"))) + "/stat");
    // The line reads like "1234 (name) T ...". The name may itself hold blanks and parentheses, so
    // the state is looked for two characters after the last ')'.
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T';
  });
}

// The script removes `go` each time it acts on it, so one call allows one fg. Written before the
// job has stopped, it stays and lets the next stop continue at once; call waitUntilStopped()
// first.
void XtermSession::continueInForeground() const { writeFile(at("go"), ""); }

bool XtermSession::readsKeys() const {
  // The mode belongs to the terminal and not to a descriptor, so a second opening of it shows what
  // the program has set.
  const int terminal =
      open(withoutLineEnd(readFile(at("tty"))).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (terminal < 0) return false;
  termios mode{};
  const bool known = tcgetattr(terminal, &mode) == 0;
  close(terminal);
  return known && (mode.c_lflag & ICANON) == 0;
}

bool XtermSession::sendSignal(int signalNumber) const {
  const pid_t program = std::atoi(readFile(at("pid")).c_str());
  // An empty pid file gives 0, which kill() would take as the test's own process group.
  return program > 0 && kill(program, signalNumber) == 0;
}

// The script writes `status` last and by renaming, so once it exists exitStatus() and modeAfter()
// have their full contents.
bool XtermSession::ended() const { return fs::exists(at("status")); }

int XtermSession::exitStatus() const {
  const std::string status = readFile(at("status"));
  return status.empty() ? -1 : std::atoi(status.c_str());
}

std::string XtermSession::modeBefore() const { return withoutLineEnd(readFile(at("mode-before"))); }

std::string XtermSession::modeAfter() const { return withoutLineEnd(readFile(at("mode-after"))); }

}  // namespace xterm

}  // namespace qz
