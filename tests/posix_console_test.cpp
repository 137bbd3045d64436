// The real console on a pseudo-terminal of its own: the terminal keeps its
// mode until the run uses the console, so that an answer to --help or
// --version is written in the terminal's own mode; the run's mode comes with
// the first console write and goes with the console.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_console.h"
#include "pty_driver.h"

namespace {

// What the child saw, one bit for each check that failed.
enum ModeCheck {
  changedWhenConstructed = 1,
  changedByTheAnswer = 2,
  echoLeftOnInTheRun = 4,
  notPutBack = 8,
};

[[noreturn]] void useTheConsole() {
  termios found{};
  termios now{};
  tcgetattr(STDIN_FILENO, &found);
  int failed = 0;
  {
    PosixConsole console;
    tcgetattr(STDIN_FILENO, &now);
    if (!pty::sameMode(now, found)) failed |= changedWhenConstructed;
    console.writeAnswer("one\ntwo\n");
    tcgetattr(STDIN_FILENO, &now);
    if (!pty::sameMode(now, found)) failed |= changedByTheAnswer;
    console.writeConsole("run\r\n");
    tcgetattr(STDIN_FILENO, &now);
    if ((now.c_lflag & ECHO) != 0) failed |= echoLeftOnInTheRun;
  }
  tcgetattr(STDIN_FILENO, &now);
  if (!pty::sameMode(now, found)) failed |= notPutBack;
  _exit(failed);
}

TEST(PosixConsole, TakesTheTerminalOnlyWhenTheRunUsesIt) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) useTheConsole();

  std::string shown;
  for (;;) {
    pollfd waiting{master, POLLIN, 0};
    if (poll(&waiting, 1, 10000) <= 0) break;
    char buffer[256];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) break;  // EIO: the child is gone
    shown.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed (bits): 1 mode changed when constructed, "
                                       "2 by the answer, 4 echo left on in the run, 8 not put back";
  // The answer's LF became CR LF on the way (ONLCR of the mode found); the
  // run's own CR LF was sent as it is.
  EXPECT_EQ(shown, "one\r\ntwo\r\nrun\r\n");
}

}  // namespace
