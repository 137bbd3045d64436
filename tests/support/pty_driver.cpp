#include "support/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

}  // namespace

Result run(const Request& request) {
  Result result;
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    result.setupError = std::string("openpty: ") + std::strerror(errno);
    return result;
  }
  if (request.adjustMode || request.countModeSets) {
    termios mode{};
    tcgetattr(slave, &mode);
    if (request.adjustMode) request.adjustMode(mode);
    if (request.countModeSets) mode.c_lflag |= EXTPROC;
    tcsetattr(slave, TCSANOW, &mode);
    int on = 1;
    if (request.countModeSets && ioctl(master, TIOCPKT, &on) != 0) {
      result.setupError = std::string("packet mode: ") + std::strerror(errno);
      return result;
    }
  }
  tcgetattr(slave, &result.before);

  int outputPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  if (pipe(outputPipe) != 0 || pipe(errorPipe) != 0) {
    result.setupError = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  int inputPipe[2] = {-1, -1};
  if (request.standardInput) {
    const std::string& bytes = *request.standardInput;
    if (pipe(inputPipe) != 0 ||
        write(inputPipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      result.setupError = std::string("standard input: ") + std::strerror(errno);
      return result;
    }
    closeIfOpen(inputPipe[1]);
  }

  const pid_t child = fork();
  if (child < 0) {
    result.setupError = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    close(master);
    close(outputPipe[0]);
    close(errorPipe[0]);
    startChild(request, slave, outputPipe[1], errorPipe[1], inputPipe[0]);
  }
  closeIfOpen(inputPipe[0]);
  // The slave stays open here so that the mode can be read after the child
  // is gone and the master never reports a hang-up mid-run.
  closeIfOpen(outputPipe[1]);
  closeIfOpen(errorPipe[1]);
  setNonBlocking(master);
  setNonBlocking(outputPipe[0]);
  setNonBlocking(errorPipe[0]);

  int* const modeSets = request.countModeSets ? &result.modeSets : nullptr;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(request.killAfterSeconds);
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    pollfd sources[3] = {
        {master, POLLIN, 0}, {outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    poll(sources, 3, 20);
    if (master >= 0) drain(master, result.terminal, modeSets);
    if (!drain(outputPipe[0], result.standardOutput)) closeIfOpen(outputPipe[0]);
    if (!drain(errorPipe[0], result.standardError)) closeIfOpen(errorPipe[0]);

    const std::string& consoleText =
        request.console == Console::terminal ? result.terminal : result.standardError;
    termios mode{};
    if (request.trigger && !result.triggerFired &&
        consoleText.find(request.trigger->text) != std::string::npos &&
        tcgetattr(slave, &mode) == 0 &&
        (!request.trigger->whenKeyByKey || (mode.c_lflag & ICANON) == 0)) {
      result.triggerFired = true;
      result.atTrigger = mode;
      if (request.trigger->beforeBytes) request.trigger->beforeBytes(child);
      const std::string& bytes = request.trigger->bytes;
      if (!bytes.empty() && write(master, bytes.data(), bytes.size()) < 0) {
        result.setupError = std::string("write to terminal: ") + std::strerror(errno);
      }
      if (request.trigger->signal != 0) kill(child, request.trigger->signal);
      if (request.trigger->then) request.trigger->then(child);
      if (request.trigger->hangUp) closeIfOpen(master);
    }

    reaped = waitpid(child, &status, WNOHANG) == child;
    if (!reaped && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.killedAsHung = true;
      reaped = true;
    }
  }
  // Whatever the child wrote just before it ended.
  if (master >= 0) drain(master, result.terminal, modeSets);
  if (outputPipe[0] >= 0) drain(outputPipe[0], result.standardOutput);
  if (errorPipe[0] >= 0) drain(errorPipe[0], result.standardError);

  tcgetattr(slave, &result.after);
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.signaled = WIFSIGNALED(status);
  if (result.signaled) result.termSignal = WTERMSIG(status);

  closeIfOpen(outputPipe[0]);
  closeIfOpen(errorPipe[0]);
  closeIfOpen(master);
  close(slave);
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
