#include "support/terminal_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/scratch_directory.h"
#include "support/shell_word.h"

namespace qz {

namespace tmux {
namespace {

namespace fs = std::filesystem;

const std::string sessionName = "qz";
// Long enough for a loaded machine or a sanitizer build; a test that
// waits this long has failed.
constexpr auto patience = std::chrono::seconds(10);
constexpr auto pollInterval = std::chrono::milliseconds(10);

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs `command`, looked up in PATH, with standard input from /dev/null and
// standard error appended to `errorLog`; gives its exit status and what it
// wrote to standard output.
CommandResult runCommand(const std::vector<std::string>& command, const std::string& errorLog) {
  CommandResult result;
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int output[2] = {-1, -1};
  if (pipe2(output, O_CLOEXEC) != 0) return result;

  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(nothing, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count > 0) {
      result.output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(output[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::string withoutLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The pane's only process. It records the terminal mode around the program
// and how the program ended; the inner sh writes its pid before it becomes
// the program, so the test can signal the program itself.
std::string wrapperScript(const Launch& launch, const std::string& directory) {
  const auto file = [&directory](const char* name) { return shellWord(directory + "/" + name); };
  std::string program = "sh -c 'echo $$ > \"$0\" && exec \"$@\" 2>&3 3>&-' " + file("pid");
  for (const std::string& word : launch.runUnder) program += " " + shellWord(word);
  program += " " + shellWord(launch.executable);
  for (const std::string& argument : launch.arguments) program += " " + shellWord(argument);
  if (launch.standardOutputToFile) program += " > " + file("stdout");
  if (launch.standardInput) program = "cat " + file("stdin") + " | " + program;
  const std::vector<std::string> lines = {
      // Job control, as in an interactive shell: the program runs in the
      // foreground in a process group of its own, which Ctrl-C reaches
      // alone and which Ctrl-Z's signal, if the terminal sent it, would
      // really stop (the pane's own group is orphaned: the kernel drops stop
      // signals there).
      "set -m",
      // The shell's own words ("Terminated") go to a file, not the screen;
      // the program gets the terminal back as its standard error.
      "exec 3>&2 2>" + file("shell-messages"),
      "cd " + shellWord(launch.workingDirectory),
      "export LC_ALL=" + shellWord(launch.locale),
      launch.terminalType.empty() ? "unset TERM" : "export TERM=" + shellWord(launch.terminalType),
      "cat " + file("screen-before"),
      "stty -g < /dev/tty > " + file("mode-before"),
      launch.inBackground ? program + " &" : program,
      "status=$?",
      "while jobs -p > " + file("jobs") + " && [ -s " + file("jobs") + " ]; do",
      "  while [ ! -e " + file("go") + " ] && [ ! -e " + file("go-bg") + " ]; do sleep 0.02; done",
      "  if [ -e " + file("go-bg") + " ]; then rm -f " + file("go-bg") +
          "; bg > /dev/null; continue; fi",
      "  cat " + file("go") + " && rm -f " + file("go"),
      "  fg > /dev/null",
      "  status=$?",
      "done",
      "stty -g < /dev/tty > " + file("mode-after"),
      "echo \"$status\" > " + file("status.part") + " && mv " + file("status.part") + " " +
          file("status"),
      // Keeps the pane, and with it the last screen, until the server goes.
      "exec sleep 86400",
  };
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

}  // namespace

bool installed() {
  static const bool found = runCommand({"tmux", "-V"}, "/dev/null").status == 0;
  return found;
}

TerminalSession::TerminalSession(const Launch& launch) {
  try {
    directory_ = makeTemporaryDirectory("qz-tmux");
  } catch (const std::runtime_error& error) {
    setupError_ = error.what();
    return;
  }
  if (!fs::is_directory(launch.workingDirectory)) {
    setupError_ = "no working directory " + launch.workingDirectory;
    return;
  }
  writeFile(at("screen-before"), launch.screenBefore);
  if (launch.standardInput) writeFile(at("stdin"), *launch.standardInput);
  writeFile(at("wrapper.sh"), wrapperScript(launch, directory_));
  // Without the status line the pane has all the rows.
  if (!control({"set-option", "-g", "status", "off", ";", "new-session", "-d", "-x",
                std::to_string(launch.columns), "-y", std::to_string(launch.rows), "-s",
                sessionName, "/bin/sh", at("wrapper.sh")})) {
    setupError_ = "tmux did not start: " + readFile(at("tmux-errors"));
    return;
  }
  const auto pane = control({"display-message", "-p", "-t", sessionName, "#{pane_tty}"});
  if (!pane) {
    setupError_ = "no pane: " + readFile(at("tmux-errors"));
    return;
  }
  paneTerminal_ = withoutLineEnd(*pane);
}

TerminalSession::~TerminalSession() {
  if (directory_.empty()) return;
  control({"kill-server"});
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::optional<std::string> TerminalSession::control(
    const std::vector<std::string>& arguments) const {
  // -u: the screen is read as UTF-8 whatever the locale of the tests.
  std::vector<std::string> command = {"tmux", "-u", "-S", at("socket"), "-f", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  CommandResult result = runCommand(command, at("tmux-errors"));
  if (result.status != 0) return std::nullopt;
  return std::move(result.output);
}

void TerminalSession::type(const std::string& bytes) const {
  if (bytes.empty()) return;
  // As hexadecimal byte values, which tmux neither reads as key names nor
  // splits at semicolons.
  std::vector<std::string> command = {"send-keys", "-t", sessionName, "-H"};
  for (const char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    command.emplace_back(hex);
  }
  control(command);
}

void TerminalSession::press(const std::vector<std::string>& keys) const {
  std::vector<std::string> command = {"send-keys", "-t", sessionName};
  command.insert(command.end(), keys.begin(), keys.end());
  control(command);
}

Snapshot TerminalSession::look() const {
  Snapshot snapshot;
  // One command list, so the screen and the cursor come from the same moment.
  const auto shown = control({"capture-pane", "-p", "-N", "-t", sessionName, ";", "display-message",
                              "-p", "-t", sessionName, "#{cursor_x},#{cursor_y}"});
  if (!shown) return snapshot;
  std::size_t start = 0;
  for (std::size_t end = shown->find('\n'); end != std::string::npos;
       start = end + 1, end = shown->find('\n', start)) {
    snapshot.rows.push_back(shown->substr(start, end - start));
  }
  if (snapshot.rows.empty()) return snapshot;
  const std::string cursor = snapshot.rows.back();
  snapshot.rows.pop_back();
  std::sscanf(cursor.c_str(), "%d,%d", &snapshot.cursor.x, &snapshot.cursor.y);
  return snapshot;
}

bool TerminalSession::readsKeys() const {
  const int terminal = open(paneTerminal_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return false;
  termios mode{};
  const bool known = tcgetattr(terminal, &mode) == 0;
  close(terminal);
  return known && (mode.c_lflag & ICANON) == 0;
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    // The program has gone: the screen stays as it is now.
    if (ended()) return condition();
    std::this_thread::sleep_for(pollInterval);
  }
  return condition();
}

bool TerminalSession::waitForEnd() const {
  return waitUntil([this] { return ended(); });
}

bool TerminalSession::ended() const { return fs::exists(at("status")); }

int TerminalSession::exitStatus() const {
  const std::string status = readFile(at("status"));
  return status.empty() ? -1 : std::atoi(status.c_str());
}

std::string TerminalSession::modeBefore() const {
  return withoutLineEnd(readFile(at("mode-before")));
}

std::string TerminalSession::modeAfter() const {
  return withoutLineEnd(readFile(at("mode-after")));
}

std::string TerminalSession::standardOutput() const { return readFile(at("stdout")); }

bool TerminalSession::sendSignal(int signalNumber) const {
  const pid_t program = std::atoi(readFile(at("pid")).c_str());
  return program > 0 && kill(program, signalNumber) == 0;
}

bool TerminalSession::waitUntilStopped() const {
  return waitUntil([this] {
    const std::string stat = readFile("/proc/" + withoutLineEnd(readFile(at("pid"))) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T';
  });
}

void TerminalSession::continueInForeground(const std::string& shellShows) const {
  writeFile(at("go.part"), shellShows);
  fs::rename(at("go.part"), at("go"));
}

void TerminalSession::continueInBackground() const { writeFile(at("go-bg"), ""); }

// tmux shows the rewrapped screen at once but gives the pane's terminal its
// size (and the program its SIGWINCH) a moment later: the resize is done
// when the terminal has the new size, so that no key typed after it can
// reach the program before the signal.
bool TerminalSession::resize(int columns, int rows) const {
  if (!control({"resize-window", "-t", sessionName, "-x", std::to_string(columns), "-y",
                std::to_string(rows)})) {
    return false;
  }
  return waitUntil([&] {
    const int terminal = open(paneTerminal_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0) return false;
    winsize size{};
    const bool known = ioctl(terminal, TIOCGWINSZ, &size) == 0;
    close(terminal);
    return known && size.ws_col == columns && size.ws_row == rows;
  });
}

}  // namespace tmux

}  // namespace qz
