#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_numbers.h"
#include "platform/retried_calls.h"

namespace qz {

namespace {

// What the program does with a signal. Every signal whose default action
// ends the process is handled, so that the terminal is never left in the
// prompt's key-by-key mode; SIGKILL and SIGSTOP cannot be caught. A signal
// that was ignored when the program started stays ignored.
enum class SignalAction {
  // Noted for the console, which acts on it at its next write or key read;
  // a second one before the first was taken ends the program at once.
  userBreak,
  // The mode the prompt found is put back (when the prompt had set its
  // own), then the signal ends the process as it would have, so the parent
  // sees why.
  endProcess,
  // As endProcess, but the process stops; when it is continued in the
  // foreground, a prompt that reads keys sets its mode again.
  stop,
  // The prompt's mode again when continued in the foreground.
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
    {SIGINT, SignalAction::userBreak},     {SIGHUP, SignalAction::endProcess},
    {SIGQUIT, SignalAction::endProcess},   {SIGTERM, SignalAction::endProcess},
    {SIGUSR1, SignalAction::endProcess},   {SIGUSR2, SignalAction::endProcess},
    {SIGALRM, SignalAction::endProcess},   {SIGVTALRM, SignalAction::endProcess},
    {SIGPROF, SignalAction::endProcess},   {SIGXCPU, SignalAction::endProcess},
    {SIGPWR, SignalAction::endProcess},    {SIGSYS, SignalAction::endProcess},
    {SIGSTKFLT, SignalAction::endProcess}, {SIGIO, SignalAction::endProcess},
    {SIGTRAP, SignalAction::endProcess},   {SIGABRT, SignalAction::endProcess},
    {SIGBUS, SignalAction::endProcess},    {SIGSEGV, SignalAction::endProcess},
    {SIGFPE, SignalAction::endProcess},    {SIGILL, SignalAction::endProcess},
    {SIGTSTP, SignalAction::stop},         {SIGCONT, SignalAction::resume},
    {SIGPIPE, SignalAction::ignore},       {SIGXFSZ, SignalAction::ignore},
    {SIGWINCH, SignalAction::noteResize},
};

// The terminal, shared with the signal handlers, which can reach nothing
// else. A run only reads its mode: the terminal belongs to the user and to
// whatever else shares it (a pager reading the run's output, a second run,
// the shell). Only the prompt sets a mode of its own, key by key, while it
// reads keys: `keyboard` is on the terminal only while `keyboardSet`, and
// `found` is the mode it replaced, put back whenever the prompt lets go.
struct Terminal {
  int fd = -1;  // the console, when it is a terminal
  struct termios found {};
  struct termios keyboard {};
  volatile std::sig_atomic_t keyboardActive = 0;  // the prompt reads keys
  volatile std::sig_atomic_t keyboardSet = 0;
};
Terminal terminal;
int consoleFdForHandlers = STDERR_FILENO;
volatile std::sig_atomic_t breakPending = 0;
// The terminal has already shown "^C" for the pending break: it was typed
// while the driver echoed control keys as ^X.
volatile std::sig_atomic_t breakEchoed = 0;
volatile std::sig_atomic_t resizePending = 0;
constexpr std::uint8_t breakKey = 0x03;  // Ctrl-C
// Counts the continuations after a stop; the key read reports one once the
// program is in the foreground again.
volatile std::sig_atomic_t continuations = 0;
volatile std::sig_atomic_t continuedPending = 0;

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

// Whether the driver turns each LF written to `fd` into CR LF. False for
// what is no terminal. Safe in a signal handler.
bool driverAddsCarriageReturn(int fd) {
  struct termios mode {};
  return tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

// The prompt's mode, made from the mode found: key by key, without the
// driver's echo and line editing; IEXTEN off so that Ctrl-V and Ctrl-O
// reach the prompt as keys too. Output is left as found: the console
// writes line ends for whatever mode is on the terminal.
void deriveKeyboardMode() {
  struct termios& keyboard = terminal.keyboard;
  keyboard = terminal.found;
  keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN | ECHO);
  // The break key must not discard the prompt's echo on its way to the
  // screen; the keys typed ahead of it are dropped by the break's handler.
  keyboard.c_lflag |= NOFLSH;
  // A read never waits: the key read waits in poll, where every signal
  // reaches it, and a break that drops the keys typed ahead between the
  // poll and the read leaves the read with nothing rather than waiting for
  // the next key.
  keyboard.c_cc[VMIN] = 0;
  keyboard.c_cc[VTIME] = 0;
  // Ctrl-C still breaks, but Ctrl-Z must not suspend and Ctrl-\ must not
  // dump core: both are keys the prompt ignores.
  keyboard.c_cc[VSUSP] = _POSIX_VDISABLE;
  keyboard.c_cc[VQUIT] = _POSIX_VDISABLE;
  // No flow control, so Ctrl-S and Ctrl-Q arrive; Enter arrives as typed
  // (CR on most terminals), bytes arrive whole.
  keyboard.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
}

// Only while the prompt reads keys, and only in the foreground: a process
// in the background leaves the terminal to the shell. The mode on it now is
// the one to put back later, unless it is still the prompt's own (stopped
// by SIGSTOP, which it could not catch, and nobody has set another mode
// since). Never inlined: inlined into its callers, g++ 12 at -O3 takes the
// copy of `current` for a pointer that outlives it (a false
// -Wdangling-pointer).
[[gnu::noinline]] void setKeyboardMode() {
  struct termios current {};
  if (!terminal.keyboardActive || !inForeground() || tcgetattr(terminal.fd, &current) != 0) return;
  if (!(terminal.keyboardSet && sameMode(current, terminal.keyboard))) {
    terminal.found = current;
    deriveKeyboardMode();
  }
  setMode(terminal.keyboard);
  terminal.keyboardSet = 1;
}

// In the foreground the mode found is put back; from the background only
// while the prompt's own mode is still on the terminal, never over a mode
// that the shell has set since. Nothing when the prompt had set no mode.
void putBackFoundMode() {
  if (!terminal.keyboardSet) return;
  terminal.keyboardSet = 0;
  struct termios current {};
  if (inForeground() ||
      (tcgetattr(terminal.fd, &current) == 0 && sameMode(current, terminal.keyboard))) {
    setMode(terminal.found);
  }
}

// False when the text could not all be written; the console and the
// report have nobody to tell, an answer on standard output has. A write
// cut short by the break is finished; one that would wait is not waited
// for.
bool writeAll(int fd, std::string_view text) {
  return fullWrite(fd, text.data(), text.size(), WhenWouldWait::fail) == text.size();
}

// Without a terminal the console is standard error, kept in a log rather
// than shown on a screen: there its lines end with LF alone. Made on the
// stack, without an allocation, since the report of a failed allocation
// comes this way too.
void writeLogLines(int fd, std::string_view text) {
  std::array<char, 1024> lines{};
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    lines[used++] = text[at];
    if (used == lines.size()) {
      writeAll(fd, std::string_view(lines.data(), used));
      used = 0;
    }
  }
  writeAll(fd, std::string_view(lines.data(), used));
}

// Lines end in CR LF on the screen whatever the terminal's mode: where the
// driver adds the CR to each LF (OPOST and ONLCR), the text's own CR is
// left out. Read at every line end, as another program sharing the
// terminal may have changed the mode meanwhile; never set.
void writeToTerminal(int fd, std::string_view text) {
  if (text.find('\n') == std::string_view::npos || !driverAddsCarriageReturn(fd)) {
    writeAll(fd, text);
    return;
  }
  writeLogLines(fd, text);
}

// The line end that shows as CR LF on the console; for the signal handlers.
const char* consoleLineEnd() {
  if (terminal.fd < 0) return "\n";
  return driverAddsCarriageReturn(terminal.fd) ? "\n" : "\r\n";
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
void setDisposition(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handledSignals();
  sigaction(signalNumber, &action, nullptr);
}

void unblock(int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// A break typed at the terminal comes from the driver (SI_KERNEL), which
// has echoed the key as "^C" when it echoes control keys so; one sent with
// kill was echoed by nobody.
bool echoedByTheTerminal(const siginfo_t* origin) {
  struct termios mode {};
  return origin != nullptr && origin->si_code == SI_KERNEL && terminal.fd >= 0 &&
         tcgetattr(terminal.fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0 &&
         (mode.c_lflag & ECHOCTL) != 0;
}

// The user's break at the prompt drops the keys typed ahead of it, as the
// driver does for any program (the prompt's mode keeps NOFLSH for its
// echo): none of them is left for the shell.
void dropTypedAhead() {
  if (terminal.keyboardSet) tcflush(terminal.fd, TCIFLUSH);
}

void noteUserBreak(bool echoed) {
  dropTypedAhead();
  if (breakPending) {
    putBackFoundMode();
    if (!echoed) writeAll(consoleFdForHandlers, "^C");
    writeAll(consoleFdForHandlers, consoleLineEnd());
    _exit(ExitStatus::userBreak);
  }
  breakEchoed = echoed;
  breakPending = 1;
}

void onUserBreak(int, siginfo_t* origin, void*) { noteUserBreak(echoedByTheTerminal(origin)); }

void onEndProcess(int signalNumber) {
  putBackFoundMode();
  setDisposition(signalNumber, SIG_DFL);
  unblock(signalNumber);
  std::raise(signalNumber);
}

void onStop(int) {
  const int savedErrno = errno;
  putBackFoundMode();
  setDisposition(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  std::raise(SIGTSTP);
  // Continued: SIGCONT, held until this handler returns, gives the prompt
  // its mode again. Without a SIGCONT the stop never happened: no shell can
  // take the job (the program leads its session, or its process group is
  // orphaned), and the kernel dropped the signal. The prompt goes on as it
  // was, in its own mode.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 0) setKeyboardMode();
  setDisposition(SIGTSTP, onStop);
  errno = savedErrno;
}

void onResize(int) { resizePending = 1; }

void onResume(int) {
  const int savedErrno = errno;
  setKeyboardMode();
  continuations = continuations + 1;
  continuedPending = 1;
  errno = savedErrno;
}

// How the program handles a signal of each action: the handler, and the
// flags it is set with.
struct sigaction handlingFor(SignalAction action) {
  struct sigaction handling {};
  handling.sa_mask = handledSignals();
  switch (action) {
    case SignalAction::userBreak:
      // Told where the break came from.
      handling.sa_sigaction = onUserBreak;
      handling.sa_flags = SA_SIGINFO;
      return handling;
    case SignalAction::endProcess:
      handling.sa_handler = onEndProcess;
      return handling;
    case SignalAction::stop:
      handling.sa_handler = onStop;
      return handling;
    case SignalAction::resume:
      handling.sa_handler = onResume;
      return handling;
    case SignalAction::noteResize:
      // The key read waits in poll, which a signal always interrupts, so a
      // resize can restart whatever else it catches.
      handling.sa_handler = onResize;
      handling.sa_flags = SA_RESTART;
      return handling;
    case SignalAction::ignore:
      break;
  }
  handling.sa_handler = SIG_IGN;
  return handling;
}

// Each handler is set in the call that also tells what was there before,
// one system call a signal at every start; a signal that was ignored gets
// its SIG_IGN back at once (all of them are held back meanwhile).
void installSignalAction(int signalNumber, SignalAction action) {
  const struct sigaction handling = handlingFor(action);
  if (action == SignalAction::ignore) {
    sigaction(signalNumber, &handling, nullptr);
    return;
  }
  struct sigaction atEntry {};
  sigaction(signalNumber, &handling, &atEntry);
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
  // The signal mask from before.
  const sigset_t& before() const { return saved_; }
  HandledSignalsHeld(const HandledSignalsHeld&) = delete;
  HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

// Waits up to `timeoutMilliseconds` (negative: for ever) for `waiting`,
// with the signal mask `during` in place only while it waits.
int waitWithSignals(pollfd& waiting, int timeoutMilliseconds, const sigset_t& during) {
  if (timeoutMilliseconds < 0) return ppoll(&waiting, 1, nullptr, &during);
  const timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
  return ppoll(&waiting, 1, &timeout, &during);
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
  for (const SignalRule& rule : signalRules) installSignalAction(rule.signalNumber, rule.action);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    installSignalAction(number, SignalAction::endProcess);
  }
}

PosixConsole::~PosixConsole() {
  const HandledSignalsHeld held;
  putBackFoundMode();
  terminal.fd = -1;
  consoleFdForHandlers = STDERR_FILENO;
  if (ownsConsoleFd_) close(consoleFd_);
}

void PosixConsole::writeConsole(std::string_view text) {
  if (ownsConsoleFd_) {
    writeToTerminal(consoleFd_, text);
  } else {
    writeLogLines(consoleFd_, text);
  }
}

bool PosixConsole::takeBreak() {
  if (!breakPending) return false;
  breakPending = 0;
  return true;
}

void PosixConsole::writeBreak() { writeConsole(breakEchoed ? "\r\n" : "^C\r\n"); }

namespace {

// Reading the terminal from the background stops the job (SIGTTIN), as it
// stops every program that reads it, until the shell brings it to the
// foreground; continued in the background (bg), it stops again. False when
// the signal does not stop it: ignored or held back, or sent in a process
// group that no shell can continue any more (orphaned), where the kernel
// drops it.
bool waitForForeground() {
  while (terminal.fd >= 0 && !inForeground()) {
    struct sigaction current {};
    sigaction(SIGTTIN, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return false;
    const std::sig_atomic_t before = continuations;
    kill(0, SIGTTIN);
    if (continuations == before) return false;
  }
  return terminal.fd >= 0;
}

}  // namespace

bool PosixConsole::startKeyboard() {
  if (!waitForForeground()) return false;
  const HandledSignalsHeld held;
  terminal.keyboardActive = 1;
  setKeyboardMode();
  if (!terminal.keyboardSet) {
    terminal.keyboardActive = 0;  // no terminal, or not in the foreground
    return false;
  }
  resizePending = 0;     // the prompt reads the size now
  continuedPending = 0;  // and draws its label only now, in the foreground
  return true;
}

void PosixConsole::stopKeyboard() {
  const HandledSignalsHeld held;
  terminal.keyboardActive = 0;
  putBackFoundMode();
}

namespace {

// What one read after the wait brought.
enum class ReadOutcome { key, nothing, closed };

ReadOutcome readOneKey(int fd, const pollfd& waited, std::uint8_t& key) {
  const ssize_t count = read(fd, &key, 1);
  // Ctrl-C that reaches the prompt as a key (the terminal's signal keys
  // are off, or its break key is another) is the user's break all the
  // same.
  if (count == 1 && key == breakKey && terminal.keyboardSet) {
    noteUserBreak(false);
    return ReadOutcome::nothing;
  }
  if (count == 1) return ReadOutcome::key;
  // Interrupted: back to the wait, which acts first on what the signal noted.
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return ReadOutcome::nothing;
  // Nothing to read after all: the break dropped it, or another reader of
  // the terminal took it.
  if (count == 0 && (waited.revents & (POLLHUP | POLLERR)) == 0) return ReadOutcome::nothing;
  return ReadOutcome::closed;  // end of file or an error: the terminal hung up
}

}  // namespace

KeyRead PosixConsole::readKey(int timeoutMilliseconds, std::uint8_t& key) {
  // The handled signals arrive only inside the wait, so none is missed
  // between the look at what is pending and the wait.
  const HandledSignalsHeld held;
  for (;;) {
    if (breakPending) return KeyRead::interrupted;
    if (resizePending) {
      resizePending = 0;
      return KeyRead::resized;
    }
    // Continued in the background, the wait below goes on (a key would stop
    // the job at the read, SIGTTIN); the continue is reported once the
    // program is in the foreground.
    if (continuedPending && inForeground()) {
      continuedPending = 0;
      return KeyRead::continued;
    }
    pollfd waiting{consoleFd_, POLLIN, 0};
    const int ready = waitWithSignals(waiting, timeoutMilliseconds, held.before());
    if (ready < 0 && errno == EINTR) continue;  // the break, a resize, or a resumed stop
    if (ready < 0) return KeyRead::closed;
    if (ready == 0) return KeyRead::timeout;
    const ReadOutcome outcome = readOneKey(consoleFd_, waiting, key);
    if (outcome == ReadOutcome::key) return KeyRead::key;
    if (outcome == ReadOutcome::closed) return KeyRead::closed;
  }
}

// The report continues the screen's progress line: on a terminal its line
// end shows as CR LF whatever the mode, as the console's do; a file or a
// pipe gets its CR LF as it stands.
void PosixConsole::writeStandardOutput(std::string_view text) { writeToTerminal(reportFd_, text); }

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

// The answer is plain text: a terminal shows it in its own mode, line ends
// and all. A standard output that the program started without takes
// nothing, as a full one.
bool PosixConsole::writeAnswer(std::string_view text) {
  return !outputClosed_ && writeAll(STDOUT_FILENO, text);
}

void PosixConsole::writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

}  // namespace qz
