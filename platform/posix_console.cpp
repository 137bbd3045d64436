#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_numbers.h"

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
  // The terminal's size changed (SIGWINCH, which is otherwise ignored):
  // noted for the prompt, whose key read reports it. Calls that it catches
  // on the way are restarted, so it interrupts nothing else.
  noteResize,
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
    {SIGWINCH, SignalAction::noteResize},
};

// The terminal, shared with the signal handlers, which can reach nothing
// else. It is left alone until the run uses it (its first console write, or
// the keyboard), so that an answer to --help or --version is written in the
// terminal's own mode. The program's mode is on the terminal only while
// `taken`; `found` is the mode it had when the program took it, put back
// whenever the program lets go of it.
struct Terminal {
  int fd = -1;  // the console, when it is a terminal
  struct termios found {};
  struct termios run {};       // while the program runs
  struct termios keyboard {};  // while the prompt reads keys
  volatile std::sig_atomic_t inUse = 0;
  volatile std::sig_atomic_t taken = 0;
  volatile std::sig_atomic_t keyboardActive = 0;
};
Terminal terminal;
int consoleFdForHandlers = STDERR_FILENO;
volatile std::sig_atomic_t breakPending = 0;
volatile std::sig_atomic_t resizePending = 0;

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
  if (!terminal.inUse || !inForeground() || tcgetattr(terminal.fd, &current) != 0) return;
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

// Without a terminal the console is standard error, kept in a log rather
// than shown on a screen: there its lines end with LF alone.
std::string asLogLines(std::string_view text) {
  std::string lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find("\r\n", from);
    lines += text.substr(from, end - from);
    if (end == std::string_view::npos) return lines;
    lines += '\n';
    from = end + 2;
  }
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

// No SA_RESTART unless asked for: a blocked key read must see the break.
// `before`, when given, receives what the signal did until now.
void setDisposition(int signalNumber, void (*handler)(int), int flags = 0,
                    struct sigaction* before = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handledSignals();
  action.sa_flags = flags;
  sigaction(signalNumber, &action, before);
}

void unblock(int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void onUserBreak(int) {
  if (breakPending) {
    writeAll(consoleFdForHandlers, terminal.fd >= 0 ? "^C\r\n" : "^C\n");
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

void onResize(int) { resizePending = 1; }

void onResume(int) {
  const int savedErrno = errno;
  takeTerminal();
  errno = savedErrno;
}

using SignalHandler = void (*)(int);

SignalHandler handlerFor(SignalAction action) {
  switch (action) {
    case SignalAction::userBreak:
      return onUserBreak;
    case SignalAction::endProcess:
      return onEndProcess;
    case SignalAction::stop:
      return onStop;
    case SignalAction::resume:
      return onResume;
    case SignalAction::noteResize:
      return onResize;
    case SignalAction::ignore:
      break;
  }
  return SIG_IGN;
}

// Each handler is set in the call that also tells what was there before,
// one system call a signal at every start; a signal that was ignored gets
// its SIG_IGN back at once (all of them are held back meanwhile).
void follow(int signalNumber, SignalAction action) {
  if (action == SignalAction::ignore) {
    setDisposition(signalNumber, SIG_IGN);
    return;
  }
  // The key read waits in poll, which a signal always interrupts, so a
  // resize can restart whatever else it catches.
  const int flags = action == SignalAction::noteResize ? SA_RESTART : 0;
  struct sigaction atEntry {};
  setDisposition(signalNumber, handlerFor(action), flags, &atEntry);
  // What the caller ignores stays ignored.
  if (atEntry.sa_handler == SIG_IGN) sigaction(signalNumber, &atEntry, nullptr);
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

// The run has begun: from now on the terminal is in the run's mode whenever
// the program is in the foreground.
void useTerminal() {
  if (terminal.inUse) return;
  const HandledSignalsHeld held;
  terminal.inUse = 1;
  takeTerminal();
}

}  // namespace

PosixConsole::PosixConsole(ClosedStandardStreams closed)
    : reportFd_(STDOUT_FILENO), outputClosed_(closed.output) {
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
}

PosixConsole::~PosixConsole() {
  const HandledSignalsHeld held;
  letGoOfTerminal();
  terminal.fd = -1;
  consoleFdForHandlers = STDERR_FILENO;
  if (ownsConsoleFd_) close(consoleFd_);
}

void PosixConsole::writeConsole(std::string_view text) {
  useTerminal();
  if (ownsConsoleFd_) {
    writeAll(consoleFd_, text);
  } else {
    writeAll(consoleFd_, asLogLines(text));
  }
}

bool PosixConsole::takeBreak() {
  if (!breakPending) return false;
  breakPending = 0;
  return true;
}

bool PosixConsole::startKeyboard() {
  useTerminal();
  const HandledSignalsHeld held;
  if (!terminal.taken || !inForeground()) return false;
  terminal.keyboardActive = 1;
  setMode(terminal.keyboard);
  resizePending = 0;  // the prompt reads the size now
  return true;
}

void PosixConsole::stopKeyboard() {
  const HandledSignalsHeld held;
  terminal.keyboardActive = 0;
  if (terminal.taken && inForeground()) setMode(terminal.run);
}

KeyRead PosixConsole::readKey(int timeoutMilliseconds, std::uint8_t& key) {
  for (;;) {
    if (breakPending) return KeyRead::interrupted;
    if (resizePending) {
      resizePending = 0;
      return KeyRead::resized;
    }
    pollfd waiting{consoleFd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, timeoutMilliseconds);
    if (ready < 0 && errno == EINTR) continue;  // the break, a resize, or a resumed stop
    if (ready < 0) return KeyRead::closed;
    if (ready == 0) return KeyRead::timeout;
    const ssize_t count = read(consoleFd_, &key, 1);
    if (count == 1) return KeyRead::key;
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return KeyRead::closed;  // end of file or an error: the terminal hung up
  }
}

// The report continues the screen's progress line, so it is written in the
// run's mode: its CR LF reaches a terminal as it stands, also from a filter,
// which had left the terminal alone until then.
void PosixConsole::writeStandardOutput(std::string_view text) {
  useTerminal();
  writeAll(reportFd_, text);
}

void PosixConsole::reportOnStandardError() { reportFd_ = STDERR_FILENO; }

ConsoleSize PosixConsole::consoleSize() {
  struct winsize size {};
  if (ioctl(consoleFd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

bool PosixConsole::takesCursorControl() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

// The answer comes before the run uses the terminal: a terminal shows it in
// its own mode, line ends and all. A standard output that the program
// started without takes nothing, as a full one.
bool PosixConsole::writeAnswer(std::string_view text) {
  return !outputClosed_ && writeAll(STDOUT_FILENO, text);
}

void PosixConsole::writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }
