#include "platform/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/wildcard.h"

namespace {

// State shared with the signal handlers, which can reach nothing else.
volatile std::sig_atomic_t breakPending = 0;
int terminalFd = -1;           // the console, when its mode was changed
struct termios foundMode;      // the terminal's mode at start, restored at the end
struct termios runMode;        // the mode while the program runs
struct termios keyboardMode;   // the mode while the prompt reads keys
volatile std::sig_atomic_t keyboardActive = 0;

void applyActiveMode() {
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, keyboardActive ? &keyboardMode : &runMode);
}

void restoreTerminal() {
  if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &foundMode);
}

bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void onBreak(int) { breakPending = 1; }

// SIGTERM, SIGHUP, SIGQUIT: leave the terminal as it was found, then die of
// the same signal so the parent sees why.
void onFatalSignal(int signalNumber) {
  const int savedErrno = errno;
  restoreTerminal();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
  errno = savedErrno;
}

void onStop(int);

void installHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must see the break
  sigaction(signalNumber, &action, nullptr);
}

// Ctrl-Z while converting: give the shell its terminal mode back, stop, and
// take the program's mode again when continued in the foreground.
void onStop(int) {
  const int savedErrno = errno;
  restoreTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
  std::raise(SIGTSTP);
  installHandler(SIGTSTP, onStop);
  if (terminalFd >= 0 && inForeground(terminalFd)) applyActiveMode();
  errno = savedErrno;
}

// False when the text could not all be written; the console and the
// report have nobody to tell, an answer on standard output has.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;  // cut short by the break: finish it
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool isDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int failure(IoOperation operation, const std::string& path) {
  const int error = errno;
  return dosErrorNumber(error, operation, error != ENOENT || isDirectory(directoryOf(path)));
}

int failure(IoOperation operation) { return dosErrorNumber(errno, operation); }

// A regular file, or a symbolic link that leads to one.
bool isRegularFile(int directoryFd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return fstatat(directoryFd, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

PosixSystem::PosixSystem() : reportFd_(STDOUT_FILENO) {
  consoleFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  ownsConsoleFd_ = consoleFd_ >= 0;
  if (!ownsConsoleFd_) consoleFd_ = STDERR_FILENO;

  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output must not kill the run
  installHandler(SIGINT, onBreak);

  if (ownsConsoleFd_ && inForeground(consoleFd_) && tcgetattr(consoleFd_, &foundMode) == 0) {
    runMode = foundMode;
    // The program writes "^C" itself: the driver must not echo it (nor other
    // keys typed ahead, which the shell shows when it reads them).
    runMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
    // The interrupt key must not discard output still on its way to the screen.
    runMode.c_lflag |= NOFLSH;
    // Lines already end in CR LF; the driver must not add a second CR.
    runMode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    keyboardMode = runMode;
    // Key by key, without the driver's echo and line editing; IEXTEN off so
    // that Ctrl-V and Ctrl-O reach the prompt as keys too.
    keyboardMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
    keyboardMode.c_cc[VMIN] = 1;
    keyboardMode.c_cc[VTIME] = 0;
    // Ctrl-C still breaks, but Ctrl-Z must not suspend and Ctrl-\ must not
    // dump core: both are keys the prompt ignores.
    keyboardMode.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyboardMode.c_cc[VQUIT] = _POSIX_VDISABLE;
    // No flow control, so Ctrl-S and Ctrl-Q arrive; Enter arrives as typed
    // (CR on most terminals), bytes arrive whole.
    keyboardMode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    terminalFd = consoleFd_;
    installHandler(SIGTERM, onFatalSignal);
    installHandler(SIGHUP, onFatalSignal);
    installHandler(SIGQUIT, onFatalSignal);
    installHandler(SIGTSTP, onStop);
    tcsetattr(consoleFd_, TCSANOW, &runMode);
  }
}

PosixSystem::~PosixSystem() {
  restoreTerminal();
  terminalFd = -1;
  if (ownsConsoleFd_) close(consoleFd_);
}

void PosixSystem::writeConsole(std::string_view text) { writeAll(consoleFd_, text); }

bool PosixSystem::takeBreak() {
  if (!breakPending) return false;
  breakPending = 0;
  return true;
}

bool PosixSystem::startKeyboard() {
  if (terminalFd < 0 || !inForeground(terminalFd)) return false;
  keyboardActive = 1;
  applyActiveMode();
  return true;
}

void PosixSystem::stopKeyboard() {
  keyboardActive = 0;
  applyActiveMode();
}

KeyRead PosixSystem::readKey(int timeoutMilliseconds, std::uint8_t& key) {
  for (;;) {
    if (breakPending) return KeyRead::interrupted;
    pollfd waiting{consoleFd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;  // the break, or a resumed stop
    if (ready < 0) return KeyRead::closed;
    if (ready == 0) return KeyRead::timeout;
    const ssize_t count = read(consoleFd_, &key, 1);
    if (count == 1) return KeyRead::key;
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return KeyRead::closed;  // end of file or an error: the terminal hung up
  }
}

void PosixSystem::writeStandardOutput(std::string_view text) { writeAll(reportFd_, text); }

int PosixSystem::findFirst(const std::string& pattern, std::string& name) {
  foundNames_.clear();
  nextFound_ = 0;
  const auto slash = pattern.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? 3 : 2;
  }
  if (!S_ISDIR(status.st_mode)) return 3;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return 2;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;  // hidden
    if (wildcardMatches(namePattern, entry->d_name) && isRegularFile(dirfd(listing), *entry)) {
      foundNames_.emplace_back(entry->d_name);
    }
  }
  closedir(listing);
  std::sort(foundNames_.begin(), foundNames_.end());
  return findNext(name) == 0 ? 0 : 18;
}

int PosixSystem::findNext(std::string& name) {
  if (nextFound_ >= foundNames_.size()) return 18;  // no more files
  name = foundNames_[nextFound_++];
  return 0;
}

int PosixSystem::openForReading(const std::string& path, FileHandle& handle) {
  handle = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  return handle < 0 ? failure(IoOperation::open, path) : 0;
}

int PosixSystem::createFile(const std::string& path, FileHandle& handle) {
  // A file without any write permission bit is read-only, as the DOS
  // attribute was, even for root, whom the kernel would let through.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return dosErrorNumber(EACCES, IoOperation::create);
  }
  handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  return handle < 0 ? failure(IoOperation::create, path) : 0;
}

int PosixSystem::createNewFile(const std::string& path, FileHandle& handle) {
  handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  return handle < 0 ? failure(IoOperation::create, path) : 0;
}

int PosixSystem::readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                          std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t count = read(handle, buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return failure(IoOperation::read);
  }
}

int PosixSystem::writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                           std::size_t& accepted) {
  accepted = 0;
  while (accepted < size) {
    const ssize_t count = write(handle, data + accepted, size - accepted);
    if (count > 0) {
      accepted += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && accepted == 0) {
      return failure(IoOperation::write);
    } else {
      return diskWriteError;  // the file took fewer bytes than it was handed
    }
  }
  return 0;
}

int PosixSystem::closeFile(FileHandle handle) {
  // Linux releases the descriptor even when close is interrupted.
  return (close(handle) != 0 && errno != EINTR) ? failure(IoOperation::close) : 0;
}

int PosixSystem::deleteFile(const std::string& path) {
  return unlink(path.c_str()) != 0 ? failure(IoOperation::remove, path) : 0;
}

bool PosixSystem::sameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

ConsoleSize PosixSystem::consoleSize() {
  struct winsize size {};
  if (ioctl(consoleFd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

bool PosixSystem::takesCursorControl() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

// The answer ends the program: the terminal gets its own mode back first,
// so that a terminal shows the answer's line ends as it shows any other.
bool PosixSystem::writeAnswer(std::string_view text) {
  restoreTerminal();
  return writeAll(STDOUT_FILENO, text);
}

void PosixSystem::writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

// A copy of the descriptor, so that closing it after the conversion leaves
// the standard streams themselves open.
int PosixSystem::openStandardInput(FileHandle& handle) {
  handle = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return handle < 0 ? failure(IoOperation::open) : 0;
}

int PosixSystem::openStandardOutput(FileHandle& handle) {
  handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return failure(IoOperation::create);
  reportFd_ = STDERR_FILENO;
  return 0;
}

int PosixSystem::copyModificationTime(const std::string& model, const std::string& path) {
  struct stat status {};
  if (stat(model.c_str(), &status) != 0) return failure(IoOperation::open, model);
  const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? failure(IoOperation::write, path) : 0;
}
