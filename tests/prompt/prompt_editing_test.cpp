// The real QZTOVP on a terminal emulator (tmux): what its prompt shows on
// the 80x25 screen while keys are typed and edited, where the cursor waits,
// how the program ends (a break, a signal, a stop and fg), the terminal mode
// it leaves and the files it leaves behind; and the same program given its
// file name on the command line.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/locale_scope.h"
#include "support/prompt_screen.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/terminal_session.h"
#include "support/test_support.h"

namespace qz {

namespace {

using namespace promptscreen;

TEST_F(QztovpOnTerminal, BannerPromptAndTheTypedNameConverted) {
  Scratch scratch;
  scratch.write("A.DOC",
                "A\x7f\x80\r\n\xe0\xff\x1a"
                "after the end");
  ASSERT_TRUE(starts(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
  const tmux::Snapshot prompt = session.look();
  EXPECT_EQ(prompt.rows, screenOf({promptWith("")}));
  EXPECT_EQ(prompt.cursor, (tmux::Cursor{fieldColumn, promptRow}));

  session.type("A.DOC");
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(session.look().rows,
            screenOf({promptWith("A.DOC"), converting("A.DOC", "A.TXT"), "", endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.read("A.TXT"), "A\x7f<065>\r\n<183><255>");
  // The probe "f f" is gone again.
  EXPECT_EQ(scratch.names(), sorted({"A.DOC", "A.TXT"}));
  expectTerminalRestored(session);
}

TEST_F(QztovpOnTerminal, EmptyEnterAsksAgainOnTheSameSpot) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  session.press({"Enter", "Enter"});
  session.type("A.DOC");
  // The name lands in the field again, and nothing else was written.
  ASSERT_TRUE(waitForTyped(session, "A.DOC")) << shown(session.look());
  EXPECT_EQ(session.look().rows, screenOf({promptWith("A.DOC")}));

  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(session.look().rows,
            screenOf({promptWith("A.DOC"), converting("A.DOC", "A.TXT"), "", endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.names(), sorted({"A.DOC", "A.TXT"}));
}

// A directory that cannot take a file is refused without a word; the
// refused line comes back with Ctrl-F, and once the directory exists the
// edited line is taken.
TEST_F(QztovpOnTerminal, RefusedDirectoryIsClearedSilentlyAndRecalled) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  session.type("NODIR/A.DOC");
  ASSERT_TRUE(waitForTyped(session, "NODIR/A.DOC")) << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
  EXPECT_EQ(session.look().rows, screenOf({promptWith("")}));
  EXPECT_EQ(scratch.names(), sorted({"A.DOC"}));

  session.press({"C-f"});
  ASSERT_TRUE(waitForTyped(session, "NODIR/A.DOC")) << shown(session.look());
  session.press({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  ASSERT_TRUE(waitForTyped(session, "NODIR/")) << shown(session.look());
  scratch.write("NODIR/B.DOC", "b");
  session.type("B.DOC");
  ASSERT_TRUE(waitForTyped(session, "NODIR/B.DOC")) << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(session.look().rows,
            screenOf({promptWith("NODIR/B.DOC"), converting("NODIR/B.DOC", "B.TXT"), "", endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.names(), sorted({"A.DOC", "B.TXT", "NODIR/", "NODIR/B.DOC"}));
}

struct Step {
  std::vector<std::string> keys;  // tmux key names, or text sent as it stands
  std::string field;              // what the field shows once they are taken
};

struct EditCase {
  const char* what;
  std::vector<std::string> files;
  std::vector<Step> steps;  // the field of the last step is the name that converts
  std::string enterKey = "Enter";
};

TEST_F(QztovpOnTerminal, EditingKeys) {
  // Each case in a session of its own.
  const auto runEditCase = [this](const EditCase& c) {
    Scratch scratch;
    for (const std::string& file : c.files) scratch.write(file, "x");
    ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
    const tmux::TerminalSession& session = terminal();
    // Each step waits for its field before the next keys go, so that a lone
    // Esc is seen alone and not as the start of a key sequence.
    for (const Step& step : c.steps) {
      session.press(step.keys);
      ASSERT_TRUE(waitForTyped(session, step.field)) << step.field << "\n" << shown(session.look());
    }
    session.press({c.enterKey});
    ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

    const std::string name = c.steps.back().field;
    EXPECT_EQ(session.look().rows,
              screenOf({promptWith(name), converting(name, outputOf(name)), "", endLine}));
    EXPECT_EQ(session.exitStatus(), 0);
    std::vector<std::string> after = c.files;
    after.push_back(outputOf(name));
    for (const std::string& file : c.files) {
      const auto slash = file.find('/');
      if (slash != std::string::npos) after.push_back(file.substr(0, slash + 1));
    }
    EXPECT_EQ(scratch.names(), sorted(after));
    expectTerminalRestored(session);
  };
  const EditCase cases[] = {
      {"Backspace (DEL) removes the last character", {"A"}, {{{"AB", "BSpace"}, "A"}}},
      {"Ctrl-H removes it too", {"A"}, {{{"AB", "C-h"}, "A"}}},
      {"Ctrl-S removes it too", {"A"}, {{{"AB", "C-s"}, "A"}}},
      {"Backspace in an empty field leaves the prompt alone", {"A"}, {{{"BSpace", "A"}, "A"}}},
      {"Ctrl-A removes the whole line", {"A"}, {{{"XY", "C-a", "A"}, "A"}}},
      {"Esc alone removes the whole line", {"A"}, {{{"XY"}, "XY"}, {{"Escape"}, ""}, {{"A"}, "A"}}},
      {"Esc followed at once by keys is Esc, then those keys",
       {"xyz"},
       {{{"HELLO"}, "HELLO"}, {{"Escape", "x", "y", "z"}, "xyz"}}},
      {"arrow and function keys are skipped", {"AB"}, {{{"A", "Left", "Up", "F5", "B"}, "AB"}}},
      {"Tab and Ctrl-Z are ignored, and Ctrl-Z does not suspend",
       {"AB"},
       {{{"A", "Tab", "C-z", "B"}, "AB"}}},
      {"Ctrl-D with no line before brings nothing", {"A"}, {{{"C-d", "A"}, "A"}}},
      {"Ctrl-D brings back one character of the refused line",
       {"A.DOC"},
       {{{"A.DOCX/B", "Enter"}, ""}, {{"C-d", "C-d", "C-d", "C-d", "C-d"}, "A.DOC"}}},
      {"Ctrl-F brings back the rest of it from where the line stands",
       {"SO/A.DOC"},
       {{{"NO/A.DOC", "Enter"}, ""}, {{"S", "C-f"}, "SO/A.DOC"}}},
      {"Ctrl-J ends the line as Enter does", {"A"}, {{{"A"}, "A"}}, "C-j"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    runEditCase(c);
  }
}

TEST_F(QztovpOnTerminal, OverlongNamesArriveCut) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  struct CutCase {
    const char* what;
    std::string typed;
    std::string converted;                 // the file the cut name names
    std::vector<std::string> others = {};  // files that a wrong cut would name
  };
  const std::string d67 = std::string(66, 'd') + "/";  // 67 bytes with its slash
  const std::string d76 = std::string(75, 'e') + "/";
  const CutCase cases[] = {
      {"name cut to 8, extension with its dot to 4", "VERYLONGNAME.DOCX", "VERYLONG.DOC"},
      {"the same after a directory", "sub/VERYLONGNAME.DOCX", "sub/VERYLONG.DOC"},
      // DOS cut the line to 79 bytes, and the directory to 67: either cut
      // would name another file, or glue the directory to the name and
      // probe the parent directory.
      {"the whole line is used, past byte 79", "sub/" + std::string(75, 'x') + "/B.DOC",
       "sub/" + std::string(75, 'x') + "/B.DOC"},
      {"a directory of 67 bytes is not cut", d67 + "sub/A.DOC", d67 + "sub/A.DOC", {d67 + "A.DOC"}},
      {"nor one of 76", d76 + "A.DOC", d76 + "A.DOC"},
      {"the name cut keeps whole characters", "Brief-M\xc3\xbcller.DOC", "Brief-M.DOC"},
      {"keys beyond the 126th are neither taken nor echoed", "A.DOC" + std::string(125, 'x'),
       "A.DOC"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write(c.converted, "\x80");
    for (const std::string& other : c.others) scratch.write(other, "other");
    const std::vector<std::string> before = scratch.names();
    ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
    const tmux::TerminalSession& session = terminal();

    session.type(c.typed);
    session.press({"Enter"});
    ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

    // A long echo runs on over the end of the row.
    const tmux::Snapshot end = session.look();
    const std::string echo = fieldRow(promptText + c.typed.substr(0, lineCapacity));
    const int echoRows = static_cast<int>((cells(echo) + screenWidth - 1) / screenWidth);
    std::string echoed;
    for (int y = promptRow; y < promptRow + echoRows; ++y) echoed += row(end, y);
    EXPECT_EQ(echoed, echo) << shown(end);
    const std::string output = outputOf(c.converted);
    const std::string progress = converting(c.converted, output);
    const int progressRows = static_cast<int>((cells(progress) + screenWidth - 1) / screenWidth);
    std::string progressShown;
    for (int y = promptRow + echoRows; y < promptRow + echoRows + progressRows; ++y) {
      progressShown += row(end, y);
    }
    EXPECT_EQ(progressShown, progress) << shown(end);
    EXPECT_EQ(row(end, promptRow + echoRows + progressRows + 1), endLine) << shown(end);
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(scratch.read(output), "<065>");
    std::vector<std::string> after = before;
    after.push_back(output);
    EXPECT_EQ(scratch.names(), sorted(after));
  }
}

TEST_F(QztovpOnTerminal, Utf8NameAndBackspaceOverAWholeCharacter) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  Scratch scratch;
  scratch.write("M\xc3\xbcller.DOC", "\x80");
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  session.type("M\xc3\xbc");
  ASSERT_TRUE(waitForTyped(session, "M\xc3\xbc")) << shown(session.look());
  session.press({"BSpace"});
  ASSERT_TRUE(waitForTyped(session, "M")) << shown(session.look());
  session.type("\xc3\xbcller.DOC");
  ASSERT_TRUE(waitForTyped(session, "M\xc3\xbcller.DOC")) << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(session.look().rows,
            screenOf({promptWith("M\xc3\xbcller.DOC"),
                      converting("M\xc3\xbcller.DOC", "M\xc3\xbcller.TXT"), "", endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.read("M\xc3\xbcller.TXT"), "<065>");
}

// Ctrl-C, or a signal that ends the program while it waits at the prompt:
// the terminal gets back the mode it had, nothing is converted or left.
TEST_F(QztovpOnTerminal, BreakAndSignalsAtThePromptRestoreTheTerminal) {
  struct EndCase {
    const char* what;
    std::vector<std::string> keys;
    int signalNumber;
    int status;
    std::string field;  // after the end
  };
  const EndCase cases[] = {
      {"Ctrl-C", {"C-c"}, 0, 255, "AB^C"},
      {"SIGTERM", {}, SIGTERM, 128 + SIGTERM, "AB"},
      {"SIGHUP", {}, SIGHUP, 128 + SIGHUP, "AB"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("AB", "x");
    ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
    const tmux::TerminalSession& session = terminal();
    session.type("AB");
    ASSERT_TRUE(waitForTyped(session, "AB")) << shown(session.look());

    if (!c.keys.empty()) session.press(c.keys);
    if (c.signalNumber != 0) {
      ASSERT_TRUE(session.sendSignal(c.signalNumber));
    }
    ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

    EXPECT_EQ(session.look().rows, screenOf({promptWith(c.field)}));
    EXPECT_EQ(session.exitStatus(), c.status);
    EXPECT_EQ(scratch.names(), sorted({"AB"}));
    expectTerminalRestored(session);
  }
}

// Keys typed ahead of Ctrl-C at the prompt, started from an interactive
// shell: the break drops them, as the terminal drops them for any program,
// so none reaches the shell's command line. With the terminal's signal keys
// off (`stty -isig`) Ctrl-C reaches the prompt as a key and ends it all the
// same.
TEST_F(QztovpOnTerminal, CtrlCDropsTheKeysTypedAheadOfIt) {
  const struct {
    const char* shell;
    const char* before;  // run first, on the shell's command line
  } cases[] = {
      {"/bin/bash", ""},
      {"/bin/bash", "stty -isig; "},
      {"/bin/dash", ""},
      {"/bin/dash", "stty -isig; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shell) + " " + c.before);
    Scratch scratch;
    tmux::Launch launch = launchIn(scratch);
    launch.executable = c.shell;
    launch.arguments = {"-i"};
    if (std::string(c.shell) == "/bin/bash") launch.arguments = {"--norc", "--noprofile", "-i"};
    launch.runUnder = {"env", "PS1=$ "};
    ASSERT_TRUE(starts(launch));
    const tmux::TerminalSession& session = terminal();
    ASSERT_TRUE(session.waitUntil([&session] { return trimmed(row(session.look(), 0)) == "$"; }))
        << shown(session.look());
    session.type(std::string(c.before) + QZTOVP_PATH + "\r");
    ASSERT_TRUE(session.waitUntil([&] {
      const tmux::Snapshot now = session.look();
      return now.cursor.x == fieldColumn && row(now, now.cursor.y) == promptWith("");
    })) << shown(session.look());
    session.press({"qwertyuiop", "C-c"});
    // The shell's prompt on the row below the field, then its answer to
    // what is typed next.
    const auto shellAnswered = [&session] {
      const std::vector<std::string> rows = trimmedRows(session.look().rows);
      return std::find_if(rows.begin() + 1, rows.end(), [](const std::string& line) {
               return line.rfind("status ", 0) == 0 || line.find("not found") != std::string::npos;
             }) != rows.end();
    };
    ASSERT_TRUE(session.waitUntil([&session] {
      const tmux::Snapshot now = session.look();
      return now.cursor.y > 0 && row(now, now.cursor.y).rfind("$ ", 0) == 0;
    })) << shown(session.look());
    session.type("echo status $?\r");
    ASSERT_TRUE(session.waitUntil(shellAnswered)) << shown(session.look());
    const std::vector<std::string> rows = trimmedRows(session.look().rows);
    const auto field = std::find_if(rows.begin(), rows.end(), [](const std::string& line) {
      return line.rfind(promptText, 0) == 0;
    });
    ASSERT_LT(field + 2, rows.end()) << shown(session.look());
    // What the prompt had read of the keys when the break came, and "^C".
    const std::string shownKeys = field->substr(promptText.size());
    EXPECT_EQ(shownKeys.substr(shownKeys.size() - 2), "^C") << *field;
    EXPECT_EQ(std::string("qwertyuiop").rfind(shownKeys.substr(0, shownKeys.size() - 2), 0), 0u)
        << *field;
    EXPECT_EQ(*(field + 1), "$ echo status $?")
        << "keys reached the shell" << shown(session.look());
    EXPECT_EQ(*(field + 2), "status 255");
  }
}

// Stopped at the prompt (kill -TSTP) or started with `&`, the job waits
// until fg brings it forward; then the label and the entry as they stand
// show again at the start of a fresh line below the shell's, the cursor
// behind them, and the name used is the one shown.
TEST_F(QztovpOnTerminal, AJobStoppedAtThePromptComesBackWithFg) {
  const struct {
    const char* what;
    bool inBackground;
    std::string typedBefore;
    std::string shellShows;
    std::vector<std::string> shellRows;  // the prompt's rows before fg and the shell's
  } cases[] = {
      {"stopped by kill -TSTP", false, "AB", "\n$ fg\n", {promptText + "AB", "$ fg"}},
      {"stopped, and the shell writes nothing", false, "AB", "", {promptText + "AB"}},
      {"started with &", true, "", "\n$ fg\n", {"", "$ fg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("ABCD", "x");
    tmux::Launch launch = launchIn(scratch);
    launch.inBackground = c.inBackground;
    ASSERT_TRUE(starts(launch));
    const tmux::TerminalSession& session = terminal();
    if (!c.inBackground) {
      ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
      session.type(c.typedBefore);
      ASSERT_TRUE(waitForTyped(session, c.typedBefore)) << shown(session.look());
      ASSERT_TRUE(session.sendSignal(SIGTSTP));
    }
    ASSERT_TRUE(session.waitUntilStopped()) << shown(session.look());
    session.continueInForeground(c.shellShows);
    std::vector<std::string> rows = c.shellRows;
    rows.push_back(promptText + c.typedBefore);
    const auto drawnAgain = [&](const std::vector<std::string>& expected) {
      return session.waitUntil([&] {
        const tmux::Snapshot now = session.look();
        const tmux::Cursor behind{static_cast<int>(cells(expected.back())),
                                  promptRow + static_cast<int>(expected.size()) - 1};
        return trimmedRows(now.rows) == trimmedRows(screenOf(expected)) && now.cursor == behind &&
               session.readsKeys();
      });
    };
    ASSERT_TRUE(drawnAgain(rows)) << shown(session.look());
    session.type(std::string("ABCD").substr(c.typedBefore.size()));
    rows.back() = promptText + "ABCD";
    ASSERT_TRUE(drawnAgain(rows)) << shown(session.look());
    session.press({"Enter"});
    ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_EQ(scratch.names(), sorted({"ABCD", "ABCD.TXT"}));
    expectTerminalRestored(session);
  }
}

// Stopped at the prompt, continued in the background (bg): the prompt draws
// nothing there and leaves the terminal's mode alone; brought forward, it
// draws the label and the entry once. A second stop and fg draw them once
// more.
TEST_F(QztovpOnTerminal, BgDrawsNothingAndASecondStopComesBackToo) {
  Scratch scratch;
  scratch.write("ABCD", "x");
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();
  session.type("AB");
  ASSERT_TRUE(waitForTyped(session, "AB")) << shown(session.look());
  ASSERT_TRUE(session.sendSignal(SIGTSTP));
  ASSERT_TRUE(session.waitUntilStopped()) << shown(session.look());
  session.continueInBackground();
  // Running in the background, it waits for the foreground, its mode not
  // set; the shell takes a moment to continue it.
  usleep(500 * 1000);
  EXPECT_EQ(trimmedRows(session.look().rows), trimmedRows(screenOf({promptText + "AB"})))
      << "drawn from the background\n"
      << shown(session.look());
  EXPECT_FALSE(session.readsKeys()) << "the mode set from the background";
  std::vector<std::string> rows = {promptText + "AB", "$ fg", promptText + "AB"};
  const auto drawn = [&session](const std::vector<std::string>& expected) {
    return session.waitUntil([&] {
      const tmux::Snapshot now = session.look();
      const tmux::Cursor behind{static_cast<int>(cells(expected.back())),
                                promptRow + static_cast<int>(expected.size()) - 1};
      return trimmedRows(now.rows) == trimmedRows(screenOf(expected)) && now.cursor == behind &&
             session.readsKeys();
    });
  };
  session.continueInForeground();
  ASSERT_TRUE(drawn(rows)) << shown(session.look());
  ASSERT_TRUE(session.sendSignal(SIGTSTP));
  ASSERT_TRUE(session.waitUntilStopped()) << shown(session.look());
  EXPECT_FALSE(session.readsKeys()) << "the mode is not put back at the second stop";
  session.continueInForeground();
  rows.insert(rows.end(), {"$ fg", promptText + "AB"});
  ASSERT_TRUE(drawn(rows)) << shown(session.look());
  session.type("CD");
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.names(), sorted({"ABCD", "ABCD.TXT"}));
  expectTerminalRestored(session);
}

// In the background with SIGTTIN ignored, as a script's background list
// may leave it, reading would never stop the job: there is no terminal to
// type at, and the program says so.
TEST_F(QztovpOnTerminal, InTheBackgroundWithSigttinIgnoredThereIsNoTerminal) {
  Scratch scratch;
  tmux::Launch launch = launchIn(scratch);
  launch.inBackground = true;
  launch.runUnder = {"sh", "-c", "trap '' TTIN && exec \"$@\"", "sh"};
  ASSERT_TRUE(starts(launch));
  const tmux::TerminalSession& session = terminal();
  const std::vector<std::string> expected = {screen::row(screen::noTerminal),
                                             screen::row(screen::aborted)};
  ASSERT_TRUE(session.waitUntil([&] {
    return trimmedRows(session.look().rows) == trimmedRows(screenOf(expected));
  })) << shown(session.look());
  session.continueInForeground();
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(session.exitStatus(), 1);
  expectTerminalRestored(session);
}

// The directory that the prompt tests already holds files by the probe's
// names: they keep their bytes and no probe stays behind.
TEST_F(QztovpOnTerminal, ExistingProbeNamesSurvive) {
  Scratch scratch;
  scratch.write("sub/A.DOC", "a");
  scratch.write("sub/f f", "keep \x80 me");
  scratch.write("sub/f f~1", "me too");
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();

  session.type("sub/A.DOC");
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(row(session.look(), promptRow + 1), converting("sub/A.DOC", "A.TXT"));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.read("sub/f f"), "keep \x80 me");
  EXPECT_EQ(scratch.read("sub/f f~1"), "me too");
  EXPECT_EQ(scratch.names(), sorted({"A.TXT", "sub/", "sub/A.DOC", "sub/f f", "sub/f f~1"}));
}

TEST_F(QztovpOnTerminal, CommandLineFormConvertsWithoutPrompting) {
  struct CommandLineCase {
    const char* what;
    std::vector<std::string> files;  // each holds its own name
    std::string argument;
    std::vector<std::string> rows;  // below the banner
    int status;
    std::vector<std::string> made;
  };
  const std::string refused = screen::row(screen::qztovpRefusal);
  const std::string aborted = screen::row(screen::aborted);
  const CommandLineCase cases[] = {
      {"every match, in order",
       {"B.DOC", "A.DOC", "C.OLD"},
       "*.DOC",
       {converting("A.DOC", "A.TXT"), converting("B.DOC", "B.TXT"), "", endLine},
       0,
       {"A.TXT", "B.TXT"}},
      {"a .TXT input stops the run after the earlier ones",
       {"A.DOC", "B.TXT", "C.DOC"},
       "*.*",
       {converting("A.DOC", "A.TXT"), refused, aborted},
       1,
       {"A.TXT"}},
      {"lower case .txt is refused too", {"c.txt"}, "c.txt", {refused, aborted}, 1, {}},
      {"a name without extension",
       {"NOTES"},
       "NOTES",
       {converting("NOTES", "NOTES.TXT"), "", endLine},
       0,
       {"NOTES.TXT"}},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    for (const std::string& file : c.files) scratch.write(file, file);
    ASSERT_TRUE(starts(launchIn(scratch, {c.argument})));
    const tmux::TerminalSession& session = terminal();
    ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

    EXPECT_EQ(session.look().rows, screenOf(c.rows));
    EXPECT_EQ(session.exitStatus(), c.status);
    std::vector<std::string> after = c.files;
    after.insert(after.end(), c.made.begin(), c.made.end());
    EXPECT_EQ(scratch.names(), sorted(after));
    for (const std::string& file : c.files) {
      EXPECT_EQ(scratch.read(file), file);
    }
    expectTerminalRestored(session);
  }
}

// `echo X | QZTOVP > out`: the prompt is still on the terminal and reads
// the keyboard, and standard output gets nothing.
TEST_F(QztovpOnTerminal, RedirectedStandardStreamsLeaveThePromptOnTheTerminal) {
  Scratch scratch;
  scratch.write("A.DOC", "a\x80");
  tmux::Launch launch = launchIn(scratch);
  launch.standardInput = "X\n";
  launch.standardOutputToFile = true;
  ASSERT_TRUE(startsAtThePrompt(launch));
  const tmux::TerminalSession& session = terminal();

  session.type("A.DOC");
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  EXPECT_EQ(session.look().rows,
            screenOf({promptWith("A.DOC"), converting("A.DOC", "A.TXT"), "", endLine}));
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.standardOutput(), "");
  EXPECT_EQ(scratch.read("A.TXT"), "a<065>");
  expectTerminalRestored(session);
}

}  // namespace

}  // namespace qz
