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
#include <tuple>

#include "platform/wildcard.h"

namespace {

// What the program does with a signal. Every signal whose default action
// ends the process is handled, so that the terminal is never left in the
// program's mode; SIGKILL and SIGSTOP cannot be caught. A signal that was
// ignored when the program started stays ignored.
enum class SignalAction {
  // Noted for the console, which acts on it at its next write or key read;
  // a second one before the first was taken ends the program at once.
  userBreak,
  // The terminal mode that was found is put back, then the signal ends the
  // process as it would have, so the parent sees why.
  endProcess,
  // The mode that was found is put back, then the process stops; when it is
  // continued in the foreground, it takes the terminal again.
  stop,
  // Takes the terminal again when continued in the foreground.
  resume,
  // A failing write reports instead: a closed pipe (SIGPIPE), a write past
  // the file-size limit (SIGXFSZ, the write fails with EFBIG).
  ignore,
};

struct SignalRule {
  int signalNumber;
  SignalAction action;
};

// The real-time signals, SIGRTMIN to SIGRTMAX, are numbered only at run
// time; each of them ends the process as the signals below marked so.
constexpr SignalRule signalRules[] = {
    {SIGINT, SignalAction::userBreak},
    {SIGHUP, SignalAction::endProcess},
    {SIGQUIT, SignalAction::endProcess},
    {SIGTERM, SignalAction::endProcess},
    {SIGUSR1, SignalAction::endProcess},
    {SIGUSR2, SignalAction::endProcess},
    {SIGALRM, SignalAction::endProcess},
    {SIGVTALRM, SignalAction::endProcess},
    {SIGPROF, SignalAction::endProcess},
    {SIGXCPU, SignalAction::endProcess},
    {SIGPWR, SignalAction::endProcess},
    {SIGSYS, SignalAction::endProcess},
    {SIGSTKFLT, SignalAction::endProcess},
    {SIGIO, SignalAction::endProcess},
    {SIGTRAP, SignalAction::endProcess},
    {SIGABRT, SignalAction::endProcess},
    {SIGBUS, SignalAction::endProcess},
    {SIGSEGV, SignalAction::endProcess},
    {SIGFPE, SignalAction::endProcess},
    {SIGILL, SignalAction::endProcess},
    {SIGTSTP, SignalAction::stop},
    {SIGCONT, SignalAction::resume},
    {SIGPIPE, SignalAction::ignore},
    {SIGXFSZ, SignalAction::ignore},
};

// The terminal, shared with the signal handlers, which can reach nothing
// else. The program's mode is on the terminal only while `taken`; `found`
// is the mode it had when the program took it, put back whenever the
// program lets go of it.
struct Terminal {
  int fd = -1;  // the console, when it is a terminal
  struct termios found {};
  struct termios run {};       // while the program runs
  struct termios keyboard {};  // while the prompt reads keys
  volatile std::sig_atomic_t taken = 0;
  volatile std::sig_atomic_t keyboardActive = 0;
};
Terminal terminal;
int consoleFdForHandlers = STDERR_FILENO;
volatile std::sig_atomic_t breakPending = 0;

const struct termios& activeMode() {
  return terminal.keyboardActive ? terminal.keyboard : terminal.run;
}

bool inForeground() { return terminal.fd >= 0 && tcgetpgrp(terminal.fd) == getpgrp(); }

bool sameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// With SIGTTOU blocked, so that a process group that has just been put in
// the background is never stopped for setting the mode.
void setMode(const struct termios& mode) {
  sigset_t terminalOutput;
  sigset_t saved;
  sigemptyset(&terminalOutput);
  sigaddset(&terminalOutput, SIGTTOU);
  sigprocmask(SIG_BLOCK, &terminalOutput, &saved);
  tcsetattr(terminal.fd, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// The run's and the prompt's modes, made from the mode found.
void deriveModes() {
  struct termios& run = terminal.run;
  run = terminal.found;
  // The program writes "^C" itself: the driver must not echo it (nor other
  // keys typed ahead, which the shell shows when it reads them).
  run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
  // The interrupt key must not discard output still on its way to the screen.
  run.c_lflag |= NOFLSH;
  // Lines already end in CR LF; the driver must not add a second CR.
  run.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  struct termios& keyboard = terminal.keyboard;
  keyboard = run;
  // Key by key, without the driver's echo and line editing; IEXTEN off so
  // that Ctrl-V and Ctrl-O reach the prompt as keys too.
  keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
  keyboard.c_cc[VMIN] = 1;
  keyboard.c_cc[VTIME] = 0;
  // Ctrl-C still breaks, but Ctrl-Z must not suspend and Ctrl-\ must not
  // dump core: both are keys the prompt ignores.
  keyboard.c_cc[VSUSP] = _POSIX_VDISABLE;
  keyboard.c_cc[VQUIT] = _POSIX_VDISABLE;
  // No flow control, so Ctrl-S and Ctrl-Q arrive; Enter arrives as typed
  // (CR on most terminals), bytes arrive whole.
  keyboard.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
}

// Only in the foreground: a process in the background leaves the terminal
// to the shell. The mode on it now is the one to put back later, unless it
// is still the program's own (stopped by SIGSTOP, which it could not catch,
// and nobody has set another mode since).
void takeTerminal() {
  struct termios current {};
  if (!inForeground() || tcgetattr(terminal.fd, &current) != 0) return;
  if (!(terminal.taken && sameMode(current, activeMode()))) {
    terminal.found = current;
    deriveModes();
  }
  setMode(activeMode());
  terminal.taken = 1;
}

// In the foreground the mode found is put back; from the background only
// while the program's own mode is still on the terminal, never over a mode
// that the shell has set since.
void letGoOfTerminal() {
  if (!terminal.taken) return;
  terminal.taken = 0;
  struct termios current {};
  if (inForeground() ||
      (tcgetattr(terminal.fd, &current) == 0 && sameMode(current, activeMode()))) {
    setMode(terminal.found);
  }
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

// Every signal of the table and the real-time signals, blocked while any of
// their handlers runs and while the program changes the terminal's state.
sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalRule& rule : signalRules) sigaddset(&set, rule.signalNumber);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&set, number);
  return set;
}

void setDisposition(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handledSignals();
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must see the break
  sigaction(signalNumber, &action, nullptr);
}

void unblock(int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void onUserBreak(int) {
  if (breakPending) {
    writeAll(consoleFdForHandlers, "^C\r\n");
    letGoOfTerminal();
    _exit(ExitStatus::userBreak);
  }
  breakPending = 1;
}

void onEndProcess(int signalNumber) {
  letGoOfTerminal();
  setDisposition(signalNumber, SIG_DFL);
  unblock(signalNumber);
  std::raise(signalNumber);
}

void onStop(int) {
  const int savedErrno = errno;
  letGoOfTerminal();
  setDisposition(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  std::raise(SIGTSTP);
  // Continued: SIGCONT, held until this handler returns, takes the terminal.
  setDisposition(SIGTSTP, onStop);
  errno = savedErrno;
}

void onResume(int) {
  const int savedErrno = errno;
  takeTerminal();
  errno = savedErrno;
}

void follow(int signalNumber, SignalAction action) {
  struct sigaction atEntry {};
  sigaction(signalNumber, nullptr, &atEntry);
  if (action == SignalAction::ignore) {
    setDisposition(signalNumber, SIG_IGN);
    return;
  }
  if (atEntry.sa_handler == SIG_IGN) return;  // what the caller ignores stays ignored
  switch (action) {
    case SignalAction::userBreak:
      setDisposition(signalNumber, onUserBreak);
      break;
    case SignalAction::endProcess:
      setDisposition(signalNumber, onEndProcess);
      break;
    case SignalAction::stop:
      setDisposition(signalNumber, onStop);
      break;
    case SignalAction::resume:
      setDisposition(signalNumber, onResume);
      break;
    case SignalAction::ignore:
      break;
  }
}

// Holds back every handled signal for the life of the object, so that no
// handler finds the terminal's state half changed.
class HandledSignalsHeld {
 public:
  HandledSignalsHeld() {
    const sigset_t handled = handledSignals();
    sigprocmask(SIG_BLOCK, &handled, &saved_);
  }
  ~HandledSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  HandledSignalsHeld(const HandledSignalsHeld&) = delete;
  HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Repeats a call that a signal interrupted: an interruption is never a
// failure.
template <typename Call>
int uninterrupted(Call call) {
  for (;;) {
    const int result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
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

// Makes `fd` wait in its writes again; false when it did already.
bool clearedNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool identityBefore(const PosixSystem::FoundFile& a, const PosixSystem::FoundFile& b) {
  return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
}

}  // namespace

PosixSystem::PosixSystem() : reportFd_(STDOUT_FILENO) {
  consoleFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  ownsConsoleFd_ = consoleFd_ >= 0;
  if (!ownsConsoleFd_) consoleFd_ = STDERR_FILENO;

  const HandledSignalsHeld held;
  consoleFdForHandlers = consoleFd_;
  if (ownsConsoleFd_) terminal.fd = consoleFd_;
  for (const SignalRule& rule : signalRules) follow(rule.signalNumber, rule.action);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    follow(number, SignalAction::endProcess);
  }
  takeTerminal();
}

PosixSystem::~PosixSystem() {
  const HandledSignalsHeld held;
  letGoOfTerminal();
  terminal.fd = -1;
  consoleFdForHandlers = STDERR_FILENO;
  if (ownsConsoleFd_) close(consoleFd_);
}

void PosixSystem::writeConsole(std::string_view text) { writeAll(consoleFd_, text); }

bool PosixSystem::takeBreak() {
  if (!breakPending) return false;
  breakPending = 0;
  return true;
}

bool PosixSystem::startKeyboard() {
  const HandledSignalsHeld held;
  if (!terminal.taken || !inForeground()) return false;
  terminal.keyboardActive = 1;
  setMode(terminal.keyboard);
  return true;
}

void PosixSystem::stopKeyboard() {
  const HandledSignalsHeld held;
  terminal.keyboardActive = 0;
  if (terminal.taken && inForeground()) setMode(terminal.run);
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

// Each match is looked at once, through links: whether it is a regular file,
// and which file it is (st_ino, not the directory entry's d_ino, which
// differs on some file systems such as overlayfs).
int PosixSystem::findFirst(const std::string& pattern, std::string& name) {
  const auto slash = pattern.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) {
    return dosErrorNumber(errno, IoOperation::search, false);
  }
  if (!S_ISDIR(status.st_mode)) return dosErrorNumber(ENOTDIR, IoOperation::search);
  struct stat current {};
  const bool isCurrent = stat(".", &current) == 0 && current.st_dev == status.st_dev &&
                         current.st_ino == status.st_ino;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return dosErrorNumber(errno, IoOperation::search);
  const auto search = static_cast<std::uint32_t>(searchedDirectories_.size());
  searchedDirectories_.push_back(
      SearchedDirectory{slash == std::string::npos ? "" : directory, isCurrent});
  const std::size_t first = found_.size();
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;  // hidden
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    if (!wildcardMatches(namePattern, entry->d_name)) continue;
    if (fstatat(dirfd(listing), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    found_.push_back(FoundFile{entry->d_name, status.st_dev, status.st_ino, search});
  }
  closedir(listing);
  const auto newFound = found_.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(newFound, found_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  const auto byIdentity = [this](std::uint32_t a, std::uint32_t b) {
    return identityBefore(found_[a], found_[b]);
  };
  const std::size_t known = byIdentity_.size();
  for (std::size_t index = first; index < found_.size(); ++index) {
    byIdentity_.push_back(static_cast<std::uint32_t>(index));
  }
  const auto newIdentities = byIdentity_.begin() + static_cast<std::ptrdiff_t>(known);
  std::sort(newIdentities, byIdentity_.end(), byIdentity);
  std::inplace_merge(byIdentity_.begin(), newIdentities, byIdentity_.end(), byIdentity);
  nextFound_ = first;
  return findNext(name) == 0 ? DosError::noError : DosError::noMoreFiles;
}

int PosixSystem::findNext(std::string& name) {
  if (nextFound_ >= found_.size()) return DosError::noMoreFiles;
  name = found_[nextFound_++].name;
  return DosError::noError;
}

bool PosixSystem::foundFileAt(const std::string& path, std::string& foundInput) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  const FoundFile wanted{"", status.st_dev, status.st_ino, 0};
  auto at = std::lower_bound(
      byIdentity_.begin(), byIdentity_.end(), wanted,
      [this](std::uint32_t index, const FoundFile& file) { return identityBefore(found_[index], file); });
  for (; at != byIdentity_.end() && !identityBefore(wanted, found_[*at]); ++at) {
    const FoundFile& file = found_[*at];
    const SearchedDirectory& directory = searchedDirectories_[file.search];
    if (directory.isCurrent && file.name == path) continue;  // the output's own entry
    foundInput = directory.path + file.name;
    return true;
  }
  return false;
}

int PosixSystem::openForReading(const std::string& path, FileHandle& handle) {
  handle = uninterrupted([&] { return open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  return handle < 0 ? failure(IoOperation::open, path) : DosError::noError;
}

int PosixSystem::createFile(const std::string& path, FileHandle& handle) {
  // A file without any write permission bit is read-only, as the DOS
  // attribute was, even for root, whom the kernel would let through.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return dosErrorNumber(EACCES, IoOperation::create);
  }
  // Without blocking, so that a pipe nobody reads fails at once (ENXIO)
  // instead of waiting for a reader for ever. The flag changes nothing for
  // a regular file; a write that would wait clears it (see writeFile).
  handle = uninterrupted([&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                0666);
  });
  return handle < 0 ? failure(IoOperation::create, path) : DosError::noError;
}

int PosixSystem::createNewFile(const std::string& path, FileHandle& handle) {
  handle = uninterrupted([&] {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  });
  return handle < 0 ? failure(IoOperation::create, path) : DosError::noError;
}

int PosixSystem::readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                          std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t count = read(handle, buffer, capacity);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return DosError::noError;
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
    } else if (count < 0 && errno == EAGAIN && clearedNonBlocking(handle)) {
      continue;  // an output created without blocking: from now on it waits
    } else if (count < 0 && accepted == 0) {
      return failure(IoOperation::write);
    } else {
      return DosError::diskWriteError;  // the file took fewer bytes than it was handed
    }
  }
  return DosError::noError;
}

int PosixSystem::closeFile(FileHandle handle) {
  // Linux releases the descriptor even when close is interrupted.
  return (close(handle) != 0 && errno != EINTR) ? failure(IoOperation::close) : DosError::noError;
}

int PosixSystem::deleteFile(const std::string& path) {
  return uninterrupted([&] { return unlink(path.c_str()); }) != 0
             ? failure(IoOperation::remove, path)
             : DosError::noError;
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
  letGoOfTerminal();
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
