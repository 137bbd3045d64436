// The real console on a pseudo-terminal of its own: the run only reads the
// terminal's mode, whatever mode the user left on it, and still shows its
// lines ending in CR LF; only the prompt's keyboard sets a mode, and puts
// back the one it found.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_console.h"
#include "support/pty_driver.h"

namespace qz {

namespace {

// What the child saw, one bit for each check that failed.
enum ModeCheck {
  changedWhenConstructed = 1,
  changedByTheAnswer = 2,
  changedByTheRun = 4,
  keyboardNotKeyByKey = 8,
  keyboardNotPutBack = 16,
  changedAtTheEnd = 32,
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
    console.writeStandardOutput("report\r\n");  // standard output is the terminal too
    tcgetattr(STDIN_FILENO, &now);
    if (!pty::sameMode(now, found)) failed |= changedByTheRun;
    if (console.startKeyboard()) {
      tcgetattr(STDIN_FILENO, &now);
      if ((now.c_lflag & (ICANON | ECHO)) != 0) failed |= keyboardNotKeyByKey;
      console.writeConsole("key\r\n");
      console.stopKeyboard();
      tcgetattr(STDIN_FILENO, &now);
      if (!pty::sameMode(now, found)) failed |= keyboardNotPutBack;
    } else {
      failed |= keyboardNotKeyByKey;
    }
    console.writeConsole("end\r\n");
  }
  tcgetattr(STDIN_FILENO, &now);
  if (!pty::sameMode(now, found)) failed |= changedAtTheEnd;
  _exit(failed);
}

TEST(PosixConsole, ReadsTheModeAndShowsCrLfInAny) {
  struct ModeCase {
    const char* what;
    tcflag_t outputFlagsCleared;
    tcflag_t localFlagsCleared;
    const char* answerShown;  // the answer goes out as it stands
  };
  const ModeCase cases[] = {
      {"as a new terminal", 0, 0, "one\r\ntwo\r\n"},
      {"stty -onlcr", ONLCR, 0, "one\ntwo\n"},
      {"stty -opost", OPOST, 0, "one\ntwo\n"},
      {"stty -echo -echoctl -icanon", 0, ECHO | ECHOCTL | ICANON, "one\r\ntwo\r\n"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    termios mode{};
    {
      int master = -1;
      int slave = -1;
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      tcgetattr(slave, &mode);
      close(master);
      close(slave);
    }
    mode.c_oflag &= ~c.outputFlagsCleared;
    mode.c_lflag &= ~c.localFlagsCleared;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &mode, nullptr);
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
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "checks failed (bits): 1 mode changed when constructed, 2 by the answer, 4 by the "
           "run, 8 keyboard not key by key, 16 keyboard mode not put back, 32 changed at the end";
    EXPECT_EQ(shown, std::string(c.answerShown) + "run\r\nreport\r\nkey\r\nend\r\n");
  }
}

}  // namespace

}  // namespace qz
