// The real QZTOVP on a terminal emulator (tmux): what its prompt shows on
// the 80x25 screen while keys are typed, where the cursor waits, how the
// program ends, the terminal mode it leaves and the files it leaves behind;
// and the same program given its file name on the command line.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "locale_scope.h"
#include "pty_driver.h"
#include "scratch_directory.h"
#include "terminal_session.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string promptText = "Input filename : ";
constexpr int promptRow = 6;     // row 7 of the screen
constexpr int fieldColumn = 17;  // column 18
constexpr int lastRow = 24;
constexpr std::size_t fieldEnd = 79;  // the field is cleared up to column 79, never 80
constexpr std::size_t screenWidth = 80;
constexpr std::size_t lineCapacity = 126;  // bytes that can be typed

// Rows 1 to 6: an empty line, the banner with its trailing blanks, an empty line.
const std::vector<std::string> bannerRows = {
    "",
    "           TOLLIVARQUESANDOMERE           ",
    "       Ventura Publisher Conversion       ",
    "              PS Version 1.0              ",
    "      (c) 2026 The QZ Tools Authors       ",
    "",
};
const std::string endLine = "End run QZTOVP.";

// Screen cells that `text` takes: one per UTF-8 character.
std::size_t cells(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A row that holds the cleared field: `text` over blanks up to column 79.
std::string fieldRow(const std::string& text) {
  return text + std::string(fieldEnd - std::min(fieldEnd, cells(text)), ' ');
}

std::string promptWith(const std::string& typed) { return fieldRow(promptText + typed); }

// The progress line as the screen shows it, done.
std::string converting(const std::string& input, const std::string& output) {
  return screen::converting(input, output) + "Done.";
}

// Where the run puts the output of `path`: its bare name up to the first dot,
// with ".TXT", in the current directory.
std::string outputOf(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.find('.')) + ".TXT";
}

// The banner, then `rows`, then empty rows down to the bottom.
std::vector<std::string> screenOf(const std::vector<std::string>& rows) {
  std::vector<std::string> screen = bannerRows;
  screen.insert(screen.end(), rows.begin(), rows.end());
  screen.resize(lastRow + 1);
  return screen;
}

std::string row(const tmux::Snapshot& snapshot, int y) {
  const auto index = static_cast<std::size_t>(y);
  return index < snapshot.rows.size() ? snapshot.rows[index] : "<no row " + std::to_string(y) + ">";
}

// The screen as a failure message shows it, each row between bars.
std::string shown(const tmux::Snapshot& snapshot) {
  std::string text = "cursor " + std::to_string(snapshot.cursor.x) + "," +
                     std::to_string(snapshot.cursor.y) + "\n";
  for (const std::string& line : snapshot.rows) text += "|" + line + "|\n";
  return text;
}

using Scratch = ScratchDirectory;

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> trimmedRows(const std::vector<std::string>& rows) {
  std::vector<std::string> trimmedOnes;
  for (const std::string& line : rows) trimmedOnes.push_back(trimmed(line));
  return trimmedOnes;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

tmux::Launch launchIn(const Scratch& scratch, std::vector<std::string> arguments = {}) {
  tmux::Launch launch;
  launch.executable = QZTOVP_PATH;
  launch.arguments = std::move(arguments);
  launch.workingDirectory = scratch.path();
  return launch;
}

// Waits until the prompt reads keys with row `y` reading `text` and the
// cursor at (x, y).
bool waitForField(const tmux::TerminalSession& session, const std::string& text,
                  tmux::Cursor cursor) {
  return session.waitUntil([&] {
    const tmux::Snapshot now = session.look();
    return now.cursor == cursor && row(now, cursor.y) == text && session.readsKeys();
  });
}

// The prompt on row 7 showing `typed`, the cursor right behind it.
bool waitForTyped(const tmux::TerminalSession& session, const std::string& typed) {
  return waitForField(session, promptWith(typed),
                      {fieldColumn + static_cast<int>(cells(typed)), promptRow});
}

void expectTerminalRestored(const tmux::TerminalSession& session) {
  EXPECT_NE(session.modeBefore(), "");
  EXPECT_EQ(session.modeAfter(), session.modeBefore());
}

class QztovpOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux::installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(QztovpOnTerminal, BannerPromptAndTheTypedNameConverted) {
  Scratch scratch;
  scratch.write("A.DOC",
                "A\x7f\x80\r\n\xe0\xff\x1a"
                "after the end");
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");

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
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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

void runEditCase(const EditCase& c) {
  Scratch scratch;
  for (const std::string& file : c.files) scratch.write(file, "x");
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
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
}

TEST_F(QztovpOnTerminal, EditingKeys) {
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
    std::string converted;  // the file the cut name names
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
    const tmux::TerminalSession session(launchIn(scratch));
    ASSERT_EQ(session.setupError(), "");
    ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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

// TERM=dumb or no TERM: the prompt sends no escape sequence and waits for
// no reply. It erases with Backspace, blank, Backspace, and takes the entry
// after a refused one on the next line, under the field.
TEST_F(QztovpOnTerminal, ATerminalWithoutCursorControlGetsNoEscapeSequence) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  for (const char* terminalType : {"dumb", ""}) {
    SCOPED_TRACE(std::string("TERM=") + terminalType);
    Scratch scratch;
    scratch.write("A.DOC", "\x80");
    pty::Request request = runRequest(QZTOVP_PATH, {}, scratch.path());
    request.terminalType = terminalType;
    request.trigger =
        pty::Trigger{promptText, "NODIR/\xe6\x97\xa5\r\x06\x7f\x7f\x7f\x7f\x7f\x7f\x7f" "A.DOC\r"};
    request.trigger->whenKeyByKey = true;
    const pty::Result result = pty::run(request);
    expectModeKept(result);
    std::string banner;
    for (const std::string& line : bannerRows) banner += line + "\r\n";
    std::string erased = "\b\b  \b\b";  // the wide character
    for (int n = 0; n < 6; ++n) erased += "\b \b";
    EXPECT_EQ(result.terminal, banner + promptText + "NODIR/\xe6\x97\xa5\r\n" +
                                   std::string(fieldColumn, ' ') + "NODIR/\xe6\x97\xa5" + erased +
                                   "A.DOC\r\n" + converting("A.DOC", "A.TXT") + "\r\n\r\n" +
                                   endLine + "\r\n");
    EXPECT_EQ(result.terminal.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read("A.TXT"), "<065>");
  }
}

// The same on the screen, key by key.
TEST_F(QztovpOnTerminal, ADumbTerminalShowsTheEditKeyByKey) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  Scratch scratch;
  scratch.write("A.DOC", "\x80");
  tmux::Launch launch = launchIn(scratch);
  launch.terminalType = "dumb";
  const tmux::TerminalSession session(launch);
  ASSERT_EQ(session.setupError(), "");
  // Nothing blanks the field: the prompt's row ends with its text.
  ASSERT_TRUE(waitForField(session, promptText, {fieldColumn, promptRow})) << shown(session.look());
  const std::string under(fieldColumn, ' ');
  const struct {
    std::vector<std::string> keys;
    std::vector<std::string> rows;  // from the prompt's row down
    tmux::Cursor cursor;
  } steps[] = {
      {{"NODIR/X"}, {promptText + "NODIR/X"}, {fieldColumn + 7, promptRow}},
      {{"Enter"}, {promptText + "NODIR/X", under}, {fieldColumn, promptRow + 1}},
      {{"C-f"}, {promptText + "NODIR/X", under + "NODIR/X"}, {fieldColumn + 7, promptRow + 1}},
      {{"BSpace", "BSpace"}, {promptText + "NODIR/X", under + "NODIR"}, {fieldColumn + 5, promptRow + 1}},
      {{"\xe6\x97\xa5"}, {promptText + "NODIR/X", under + "NODIR\xe6\x97\xa5"}, {fieldColumn + 7, promptRow + 1}},
      {{"BSpace"}, {promptText + "NODIR/X", under + "NODIR"}, {fieldColumn + 5, promptRow + 1}},
      {{"C-a"}, {promptText + "NODIR/X", under}, {fieldColumn, promptRow + 1}},
      {{"A.DOC"}, {promptText + "NODIR/X", under + "A.DOC"}, {fieldColumn + 5, promptRow + 1}},
  };
  for (const auto& step : steps) {
    session.press(step.keys);
    std::vector<std::string> rows(bannerRows.begin(), bannerRows.end());
    rows.insert(rows.end(), step.rows.begin(), step.rows.end());
    rows.resize(lastRow + 1);
    ASSERT_TRUE(session.waitUntil([&] {
      const tmux::Snapshot now = session.look();
      return now.cursor == step.cursor && trimmedRows(now.rows) == trimmedRows(rows);
    })) << step.rows.back() << "\n" << shown(session.look());
  }
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(trimmed(row(session.look(), promptRow + 2)), converting("A.DOC", "A.TXT"));
  EXPECT_EQ(session.exitStatus(), 0);
  expectTerminalRestored(session);
}

// On the last row each Enter scrolls the screen: the prompt text moves up
// and the field is the fresh row below it, from column 18.
TEST_F(QztovpOnTerminal, PromptOnTheLastRowScrollsAndWaitsBelow) {
  Scratch scratch;
  scratch.write("A.DOC", "a");
  tmux::Launch launch = launchIn(scratch);
  std::vector<std::string> lines;
  for (int n = 1; n <= 30; ++n) lines.push_back("line " + std::to_string(n));
  for (const std::string& line : lines) launch.screenBefore += line + "\n";
  const tmux::TerminalSession session(launch);
  ASSERT_EQ(session.setupError(), "");

  const std::string blankField = fieldRow(std::string(fieldColumn, ' '));
  // The rows from `firstLine` on, then the banner and the prompt.
  const auto screen = [&](int firstLine, const std::vector<std::string>& below) {
    std::vector<std::string> rows(lines.begin() + firstLine - 1, lines.end());
    rows.insert(rows.end(), bannerRows.begin(), bannerRows.end());
    rows.push_back(promptWith(""));
    rows.insert(rows.end(), below.begin(), below.end());
    return rows;
  };

  ASSERT_TRUE(waitForField(session, promptWith(""), {fieldColumn, lastRow}))
      << shown(session.look());
  EXPECT_EQ(session.look().rows, screen(13, {}));

  session.press({"Enter"});
  ASSERT_TRUE(waitForField(session, blankField, {fieldColumn, lastRow})) << shown(session.look());
  EXPECT_EQ(session.look().rows, screen(14, {blankField}));

  session.type("A.DOC");
  ASSERT_TRUE(waitForField(session, fieldRow(std::string(fieldColumn, ' ') + "A.DOC"),
                           {fieldColumn + 5, lastRow}))
      << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(session.look().rows, screen(18, {fieldRow(std::string(fieldColumn, ' ') + "A.DOC"),
                                             converting("A.DOC", "A.TXT"), "", endLine, ""}));
  EXPECT_EQ(session.exitStatus(), 0);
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
    const tmux::TerminalSession session(launchIn(scratch));
    ASSERT_EQ(session.setupError(), "");
    ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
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
      {"started with &", true, "", "\n$ fg\n", {trimmed(promptText), "$ fg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("ABCD", "x");
    tmux::Launch launch = launchIn(scratch);
    launch.inBackground = c.inBackground;
    const tmux::TerminalSession session(launch);
    ASSERT_EQ(session.setupError(), "");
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

// In the background with SIGTTIN ignored, as a script's background list
// may leave it, reading would never stop the job: there is no terminal to
// type at, and the program says so.
TEST_F(QztovpOnTerminal, InTheBackgroundWithSigttinIgnoredThereIsNoTerminal) {
  Scratch scratch;
  tmux::Launch launch = launchIn(scratch);
  launch.inBackground = true;
  launch.runUnder = {"sh", "-c", "trap '' TTIN && exec \"$@\"", "sh"};
  const tmux::TerminalSession session(launch);
  ASSERT_EQ(session.setupError(), "");
  const std::vector<std::string> expected = {
      trimmed(promptText), "No terminal to type a file name at: give it on the command line.",
      "Program aborted."};
  ASSERT_TRUE(session.waitUntil([&] {
    return trimmedRows(session.look().rows) == trimmedRows(screenOf(expected));
  })) << shown(session.look());
  session.continueInForeground();
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());
  EXPECT_EQ(session.exitStatus(), 1);
  expectTerminalRestored(session);
}

// Waits until the prompt's line, wherever the screen now holds it, shows
// `rows` (blanks at their ends left out) with nothing below, and the cursor
// stands at column `x` of its row `down`.
bool waitForPromptLine(const tmux::TerminalSession& session, const std::vector<std::string>& rows,
                       int x, int down) {
  return session.waitUntil([&] {
    const tmux::Snapshot now = session.look();
    const std::vector<std::string> screen = trimmedRows(now.rows);
    const auto line = std::find_if(screen.begin(), screen.end(), [](const std::string& text) {
      return text.rfind(trimmed(promptText), 0) == 0;
    });
    if (line == screen.end()) return false;
    const int y = static_cast<int>(line - screen.begin());
    std::vector<std::string> expected = rows;
    expected.resize(screen.size() - static_cast<std::size_t>(y));
    return std::equal(expected.begin(), expected.end(), line) &&
           now.cursor == (tmux::Cursor{x, y + down}) && session.readsKeys();
  });
}

// The window resized while the prompt waits; tmux rewraps the lines, as most
// terminal emulators do. At each width the echo is where the terminal shows
// it: Backspace goes back over the wrap, a character that no longer fits
// goes to the next row, Ctrl-A removes everything, and a refused name is
// cleared on the row where the field now stands.
TEST_F(QztovpOnTerminal, AResizeAtThePromptKeepsTheEditInItsCells) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  Scratch scratch;
  scratch.write("A.DOC", "a");
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";
  session.type(typed);
  ASSERT_TRUE(waitForTyped(session, typed)) << shown(session.look());

  // 40 columns: 23 characters behind the prompt text, 7 on the next row.
  ASSERT_TRUE(session.resize(40, 10));
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 23), typed.substr(23)}, 7, 1))
      << shown(session.look());
  session.press({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 22)}, 39, 0))
      << shown(session.look());
  // A character of two cells finds one column left and goes to the next row;
  // removed, it takes the cursor back behind the character before it.
  const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac";  // two characters of two cells
  session.type(wide);
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 22), wide}, 4, 1))
      << shown(session.look());
  session.press({"BSpace", "BSpace", "BSpace"});
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 21)}, 38, 0))
      << shown(session.look());
  session.type("xy" + wide);
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 21) + "xy", wide}, 4, 1))
      << shown(session.look());

  // 200 columns: the line joins again on one row.
  ASSERT_TRUE(session.resize(200, 50));
  ASSERT_TRUE(waitForPromptLine(session, {promptText + typed.substr(0, 21) + "xy" + wide}, 44, 0))
      << shown(session.look());
  session.press({"C-a"});
  ASSERT_TRUE(waitForPromptLine(session, {trimmed(promptText)}, fieldColumn, 0))
      << shown(session.look());
  session.type("NODIR/" + typed);
  session.press({"Enter"});
  ASSERT_TRUE(waitForPromptLine(session, {trimmed(promptText)}, fieldColumn, 0))
      << shown(session.look());
  session.type("A.DOC");
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  const std::vector<std::string> end = trimmedRows(session.look().rows);
  const auto progress = std::find(end.begin(), end.end(), converting("A.DOC", "A.TXT"));
  ASSERT_NE(progress, end.end()) << shown(session.look());
  EXPECT_EQ(*(progress - 1), promptText + "A.DOC");
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.names(), sorted({"A.DOC", "A.TXT"}));
  expectTerminalRestored(session);
}

// The directory that the prompt tests already holds files by the probe's
// names: they keep their bytes and no probe stays behind.
TEST_F(QztovpOnTerminal, ExistingProbeNamesSurvive) {
  Scratch scratch;
  scratch.write("sub/A.DOC", "a");
  scratch.write("sub/f f", "keep \x80 me");
  scratch.write("sub/f f~1", "me too");
  const tmux::TerminalSession session(launchIn(scratch));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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
  const std::string refused = "Input file(s) cannot have extension .TXT";
  const std::string aborted = "Program aborted.";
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
    const tmux::TerminalSession session(launchIn(scratch, {c.argument}));
    ASSERT_EQ(session.setupError(), "");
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
  const tmux::TerminalSession session(launch);
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(waitForTyped(session, "")) << shown(session.look());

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

// ---------------------------------------------------------------------------
// The prompt on terminals of other sizes and encodings. ISO-8859-1 runs
// under luit, which turns the program's Latin-1 into the pane's UTF-8 and
// the typed UTF-8 into Latin-1, as on a terminal set to that encoding; tmux
// alone shows only UTF-8.

struct TerminalKind {
  const char* name;
  int columns;
  int rows;
  bool latin1;
};

std::ostream& operator<<(std::ostream& out, const TerminalKind& kind) { return out << kind.name; }

// What the screen should show: the rows, trailing blanks aside, the row of
// the field and what stands on it left of the field.
struct ExpectedScreen {
  std::vector<std::string> rows;
  int fieldRow = 0;
  std::string beforeField = promptText;
  int columns = 80;

  std::vector<std::string> withField(const std::string& field) const {
    std::vector<std::string> screen = rows;
    screen[static_cast<std::size_t>(fieldRow)] = trimmed(beforeField + field);
    return screen;
  }

  // `shown` (taking `cells` cells, wrapped at the screen's edge when it is
  // plain ASCII) was refused: its line end scrolled the screen when the
  // field stood low; the rows that went up keep what they showed, the rows
  // from the field's down are blank, and the field waits on its own row.
  void refuse(const std::string& shown, int cells) {
    const std::string echo = beforeField + shown;
    const int echoRows = (fieldColumn + cells + columns - 1) / columns;
    ASSERT_TRUE(echoRows == 1 || cells == static_cast<int>(shown.size()));
    const int bottom = static_cast<int>(rows.size()) - 1;
    const int scrolled = std::max(0, fieldRow + echoRows - bottom);
    rows.erase(rows.begin(), rows.begin() + scrolled);
    rows.resize(static_cast<std::size_t>(bottom + 1));
    for (int i = 0; i < echoRows; ++i) {
      const int at = fieldRow - scrolled + i;
      const std::string part = echoRows == 1 ? echo : echo.substr(static_cast<std::size_t>(i * columns),
                                                                static_cast<std::size_t>(columns));
      rows[static_cast<std::size_t>(at)] = at < fieldRow ? trimmed(part) : "";
    }
    if (scrolled > 0) beforeField = std::string(fieldColumn, ' ');
    rows[static_cast<std::size_t>(fieldRow)] = trimmed(beforeField);
  }
};

struct PromptStep {
  std::vector<std::string> keys;
  std::string field;  // what the field shows once the keys are taken
  int cells;          // the cells it takes
  bool refused = false;  // then Enter, and the field is refused
};

class QztovpOnEveryTerminal : public ::testing::TestWithParam<TerminalKind> {
 protected:
  void SetUp() override {
    if (!tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    const TerminalKind& kind = GetParam();
    const char* locale = kind.latin1 ? latin1Locale : utf8Locale;
    const LocaleScope available(locale);
    if (!available.available()) GTEST_SKIP() << available.missing();
    if (kind.latin1 && std::system("command -v luit > /dev/null") != 0) {
      GTEST_SKIP() << "no luit command (the package luit or x11-utils gives one)";
    }
  }

  tmux::Launch launch(const Scratch& scratch) const {
    const TerminalKind& kind = GetParam();
    tmux::Launch how = launchIn(scratch);
    how.columns = kind.columns;
    how.rows = kind.rows;
    how.locale = kind.latin1 ? latin1Locale : utf8Locale;
    if (kind.latin1) how.runUnder = {"luit", "-encoding", "ISO-8859-1", "--"};
    return how;
  }
};

// Wide characters, combining marks and Latin-1 letters echoed and removed
// in the cells they take; a refused line recalled; a refused long line
// cleared wherever its echo went; then a name converted. The screen and
// the cursor are checked after every step.
TEST_P(QztovpOnEveryTerminal, EditsAndClearsInTheCellsTheCharactersTake) {
  const TerminalKind& kind = GetParam();
  // As typed at the terminal (UTF-8, for luit too), and on disk.
  const std::string name = kind.latin1 ? "M\xc3\xbc.DOC" : "\xe6\x97\xa5.DOC";
  const std::string file = kind.latin1 ? "M\xfc.DOC" : name;
  const std::string output = kind.latin1 ? "M\xfc.TXT" : "\xe6\x97\xa5.TXT";
  const std::string nichi = "\xe6\x97\xa5";
  const std::string hon = "\xe6\x9c\xac";
  const std::string go = "\xe8\xaa\x9e";
  const std::string longLine = "NODIR/" + std::string(100, 'k');
  const std::vector<PromptStep> steps =
      kind.latin1 ? std::vector<PromptStep>{
                        {{"M\xc3\xbcller"}, "M\xc3\xbcller", 6},
                        {{"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"}, "M", 1},
                        {{"\xc3\xbc"}, "M\xc3\xbc", 2},
                        {{"BSpace"}, "M", 1},
                        {{"C-a"}, "", 0},
                        {{"NO/M\xc3\xbc"}, "NO/M\xc3\xbc", 5, true},
                        {{"C-d", "C-d", "C-d", "C-d"}, "NO/M", 4},
                        {{"C-f"}, "NO/M\xc3\xbc", 5},
                        {{"C-a"}, "", 0},
                    }
                  : std::vector<PromptStep>{
                        {{"Brief-"}, "Brief-", 6},
                        {{nichi + hon + go}, "Brief-" + nichi + hon + go, 12},
                        {{"BSpace"}, "Brief-" + nichi + hon, 10},
                        {{"C-a"}, "", 0},
                        {{"Cafe\xcc\x81"}, "Cafe\xcc\x81", 4},
                        {{"BSpace"}, "Caf", 3},
                        {{"C-a"}, "", 0},
                        {{"NO/" + nichi + hon}, "NO/" + nichi + hon, 7, true},
                        {{"C-d", "C-d", "C-d", "C-d"}, "NO/" + nichi, 5},
                        {{"C-f"}, "NO/" + nichi + hon, 7},
                        {{"C-a"}, "", 0},
                    };

  Scratch scratch;
  scratch.write(file, "\x80");
  const tmux::TerminalSession session(launch(scratch));
  ASSERT_EQ(session.setupError(), "");
  ExpectedScreen expected;
  expected.columns = kind.columns;
  ASSERT_TRUE(session.waitUntil([&] {
    const tmux::Snapshot now = session.look();
    return now.cursor.x == fieldColumn && now.cursor.y >= 0 &&
           trimmed(row(now, now.cursor.y)) == trimmed(promptText);
  })) << shown(session.look());
  expected.rows = trimmedRows(session.look().rows);
  expected.fieldRow = session.look().cursor.y;

  const auto waitForScreen = [&](const std::string& field, int cells) {
    const tmux::Cursor cursor{fieldColumn + cells, expected.fieldRow};
    return session.waitUntil([&] {
      const tmux::Snapshot now = session.look();
      return now.cursor == cursor && trimmedRows(now.rows) == expected.withField(field);
    });
  };
  for (const PromptStep& step : steps) {
    session.press(step.keys);
    ASSERT_TRUE(waitForScreen(step.field, step.cells)) << step.field << "\n" << shown(session.look());
    if (!step.refused) continue;
    session.press({"Enter"});
    expected.refuse(step.field, step.cells);
    ASSERT_TRUE(waitForScreen("", 0)) << "refused " << step.field << "\n" << shown(session.look());
  }

  // A refused line longer than the row, then the name.
  session.type(longLine);
  session.press({"Enter"});
  expected.refuse(longLine, static_cast<int>(longLine.size()));
  ASSERT_TRUE(waitForScreen("", 0)) << "refused the long line\n" << shown(session.look());
  session.type(name);
  ASSERT_TRUE(waitForScreen(name, 6)) << shown(session.look());
  session.press({"Enter"});
  ASSERT_TRUE(session.waitForEnd()) << shown(session.look());

  const std::vector<std::string> end = trimmedRows(session.look().rows);
  const auto progress = std::find(end.begin(), end.end(), converting(name, kind.latin1 ? "M\xc3\xbc.TXT" : "\xe6\x97\xa5.TXT"));
  ASSERT_NE(progress, end.end()) << shown(session.look());
  EXPECT_EQ(*(progress - 1), trimmed(expected.beforeField + name));
  ASSERT_LT(progress + 2, end.end());
  EXPECT_EQ(*(progress + 1), "");
  EXPECT_EQ(*(progress + 2), endLine);
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(scratch.read(output), "<065>");
  EXPECT_EQ(scratch.names(), sorted({file, output}));
}

INSTANTIATE_TEST_SUITE_P(SizesAndEncodings, QztovpOnEveryTerminal,
                         ::testing::Values(TerminalKind{"Utf8_80x25", 80, 25, false},
                                           TerminalKind{"Utf8_40x10", 40, 10, false},
                                           TerminalKind{"Utf8_200x50", 200, 50, false},
                                           TerminalKind{"Latin1_80x25", 80, 25, true},
                                           TerminalKind{"Latin1_40x10", 40, 10, true},
                                           TerminalKind{"Latin1_200x50", 200, 50, true}),
                         [](const ::testing::TestParamInfo<TerminalKind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
