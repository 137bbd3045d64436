#include "support/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qz {

namespace pty {
namespace {

// Reads what is there without blocking; false once the other end is closed.
// A master in packet mode gives one packet a read: a status byte, then the
// bytes written when it is 0; a status of its own tells of a mode set.
bool drain(int fd, std::string& into, int* modeSets = nullptr) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0 && modeSets != nullptr) {
      if (buffer[0] == TIOCPKT_DATA) {
        into.append(buffer + 1, static_cast<std::size_t>(count - 1));
      } else if ((buffer[0] & TIOCPKT_IOCTL) != 0) {
        ++*modeSets;
      }
      continue;
    }
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

[[noreturn]] void startChild(const Request& request, int slave, int outputWrite, int errorWrite,
                             int inputRead) {
  setsid();
  if (request.console == Console::terminal) {
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDERR_FILENO);
    dup2(request.output == Output::terminal ? slave : outputWrite, STDOUT_FILENO);
  } else {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(errorWrite, STDERR_FILENO);
    dup2(outputWrite, STDOUT_FILENO);
  }
  if (inputRead >= 0) dup2(inputRead, STDIN_FILENO);
  if (request.output == Output::full) {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
  }
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  for (const int ignored : request.ignoredSignals) signal(ignored, SIG_IGN);
  const rlimit noCore{0, 0};  // a test that kills with SIGSEGV leaves no core behind
  setrlimit(RLIMIT_CORE, &noCore);
  if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) _exit(126);
  if (request.terminalType.empty()) {
    unsetenv("TERM");
  } else {
    setenv("TERM", request.terminalType.c_str(), 1);
  }
  setenv("LC_ALL", request.locale.c_str(), 1);
  if (request.posixlyCorrect) {
    setenv("POSIXLY_CORRECT", "1", 1);
  } else {
    unsetenv("POSIXLY_CORRECT");
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const std::string& argument : request.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(request.executable.c_str(), argv.data());
  _exit(127);
}

// The descriptors of one run: the pseudo-terminal's two ends and the three
// pipes, each end -1 once closed.
struct Channels {
  int master = -1;
  int slave = -1;
  int outputPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  int inputPipe[2] = {-1, -1};
};

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A terminal of 25 rows and 80 columns, in the mode the request asks for;
// the mode it then has is the one recorded as before the run.
bool openTerminal(const Request& request, Channels& channels, Result& result) {
  winsize size{25, 80, 0, 0};
  if (openpty(&channels.master, &channels.slave, nullptr, nullptr, &size) != 0) {
    result.setupError = failure("openpty");
    return false;
  }
  if (request.adjustMode || request.countModeSets) {
    termios mode{};
    tcgetattr(channels.slave, &mode);
    if (request.adjustMode) request.adjustMode(mode);
    if (request.countModeSets) mode.c_lflag |= EXTPROC;
    tcsetattr(channels.slave, TCSANOW, &mode);
    int on = 1;
    if (request.countModeSets && ioctl(channels.master, TIOCPKT, &on) != 0) {
      result.setupError = failure("packet mode");
      return false;
    }
  }
  tcgetattr(channels.slave, &result.before);
  return true;
}

// The pipes that capture standard output and error, and the one that holds
// the whole of a given standard input, written before the child starts.
bool openPipes(const Request& request, Channels& channels, Result& result) {
  if (pipe(channels.outputPipe) != 0 || pipe(channels.errorPipe) != 0) {
    result.setupError = failure("pipe");
    return false;
  }
  if (!request.standardInput) return true;
  const std::string& bytes = *request.standardInput;
  if (pipe(channels.inputPipe) != 0 || write(channels.inputPipe[1], bytes.data(), bytes.size()) !=
                                           static_cast<ssize_t>(bytes.size())) {
    result.setupError = failure("standard input");
    return false;
  }
  closeIfOpen(channels.inputPipe[1]);
  return true;
}

// Keeps only the parent's ends, all of them non-blocking.
void keepParentEnds(Channels& channels) {
  closeIfOpen(channels.inputPipe[0]);
  // The slave stays open here so that the mode can be read after the child
  // is gone and the master never reports a hang-up mid-run.
  closeIfOpen(channels.outputPipe[1]);
  closeIfOpen(channels.errorPipe[1]);
  setNonBlocking(channels.master);
  setNonBlocking(channels.outputPipe[0]);
  setNonBlocking(channels.errorPipe[0]);
}

// Takes what the child has written so far; a pipe whose writer is gone is
// closed.
void collect(Channels& channels, int* modeSets, Result& result) {
  if (channels.master >= 0) drain(channels.master, result.terminal, modeSets);
  if (!drain(channels.outputPipe[0], result.standardOutput)) closeIfOpen(channels.outputPipe[0]);
  if (!drain(channels.errorPipe[0], result.standardError)) closeIfOpen(channels.errorPipe[0]);
}

// The trigger fires once: when its text is on the console and, if it waits
// for that, the program reads key by key. `mode` is then the slave's mode.
bool triggerDue(const Request& request, const Result& result, int slave, termios& mode) {
  if (!request.trigger || result.triggerFired) return false;
  const std::string& consoleText =
      request.console == Console::terminal ? result.terminal : result.standardError;
  return consoleText.find(request.trigger->text) != std::string::npos &&
         tcgetattr(slave, &mode) == 0 &&
         (!request.trigger->whenKeyByKey || (mode.c_lflag & ICANON) == 0);
}

void fireTrigger(const Trigger& trigger, pid_t child, const termios& mode, int& master,
                 Result& result) {
  result.triggerFired = true;
  result.atTrigger = mode;
  if (trigger.beforeBytes) trigger.beforeBytes(child);
  const std::string& bytes = trigger.bytes;
  if (!bytes.empty() && write(master, bytes.data(), bytes.size()) < 0) {
    result.setupError = failure("write to terminal");
  }
  if (trigger.signal != 0) kill(child, trigger.signal);
  if (trigger.then) trigger.then(child);
  if (trigger.hangUp) closeIfOpen(master);
}

// Serves the terminal and the pipes until the child ends, firing the trigger
// on the way; a child still running at the deadline is killed as hung.
// Gives the child's wait status.
int superviseChild(const Request& request, pid_t child, Channels& channels, Result& result) {
  int* const modeSets = request.countModeSets ? &result.modeSets : nullptr;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(request.killAfterSeconds);
  int status = 0;
  for (;;) {
    pollfd sources[3] = {{channels.master, POLLIN, 0},
                         {channels.outputPipe[0], POLLIN, 0},
                         {channels.errorPipe[0], POLLIN, 0}};
    poll(sources, 3, 20);
    collect(channels, modeSets, result);
    termios mode{};
    if (triggerDue(request, result, channels.slave, mode)) {
      fireTrigger(*request.trigger, child, mode, channels.master, result);
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.killedAsHung = true;
      break;
    }
  }
  // Whatever the child wrote just before it ended.
  collect(channels, modeSets, result);
  return status;
}

void recordEnd(int status, int slave, Result& result) {
  tcgetattr(slave, &result.after);
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.signaled = WIFSIGNALED(status);
  if (result.signaled) result.termSignal = WTERMSIG(status);
}

}  // namespace

Result run(const Request& request) {
  Result result;
  Channels channels;
  if (!openTerminal(request, channels, result) || !openPipes(request, channels, result)) {
    return result;
  }
  const pid_t child = fork();
  if (child < 0) {
    result.setupError = failure("fork");
    return result;
  }
  if (child == 0) {
    close(channels.master);
    close(channels.outputPipe[0]);
    close(channels.errorPipe[0]);
    startChild(request, channels.slave, channels.outputPipe[1], channels.errorPipe[1],
               channels.inputPipe[0]);
  }
  keepParentEnds(channels);
  const int status = superviseChild(request, child, channels, result);
  recordEnd(status, channels.slave, result);

  closeIfOpen(channels.outputPipe[0]);
  closeIfOpen(channels.errorPipe[0]);
  closeIfOpen(channels.master);
  close(channels.slave);
  return result;
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describeMode(const termios& mode) {
  std::ostringstream text;
  text << std::hex << "iflag=" << mode.c_iflag << " oflag=" << mode.c_oflag
       << " cflag=" << mode.c_cflag << " lflag=" << mode.c_lflag;
  return text.str();
}

}  // namespace pty

}  // namespace qz
