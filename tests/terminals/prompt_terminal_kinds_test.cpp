// The real QZTOVP's prompt on terminals of other kinds (tmux): a terminal
// without cursor control (TERM=dumb or none), the prompt on the last row, a
// window resized while the prompt waits, and terminals of other sizes and
// encodings.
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
    request.trigger = pty::Trigger{promptText, "NODIR/\xe6\x97\xa5\r" + keys::ctrlF +
                                                   keys::repeated(keys::backspace, 7) + "A.DOC\r"};
    request.trigger->whenKeyByKey = true;
    const pty::Result result = pty::run(request);
    expectModeKept(result);
    std::string erased = "\b\b  \b\b";  // the wide character
    for (int n = 0; n < 6; ++n) erased += "\b \b";
    EXPECT_EQ(result.terminal, screen::qztovpBanner + promptText + "NODIR/\xe6\x97\xa5\r\n" +
                                   std::string(fieldColumn, ' ') + "NODIR/\xe6\x97\xa5" + erased +
                                   "A.DOC\r\n" + converting("A.DOC", "A.TXT") + "\r\n\r\n" +
                                   endLine + "\r\n");
    EXPECT_EQ(result.terminal.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read("A.TXT"), "<065>");
  }
}

// The program leads its session, as under `xterm -e QZTOVP` or `tmux
// new-session QZTOVP`: no shell can take the job, so a stop signal (one,
// or a second after it) does not stop it. The prompt goes on in its own
// mode: the keys typed then are echoed once, by the prompt, and taken.
TEST_F(QztovpOnTerminal, AStopThatCannotHappenLeavesThePromptAsItWas) {
  // None: the keys come while the prompt waits for a cursor report that
  // this terminal never gives; they are kept and echoed once.
  for (const int stops : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(stops) + " stop signals");
    Scratch scratch;
    scratch.write("A.DOC", "\x80");
    pty::Request request = runRequest(QZTOVP_PATH, {}, scratch.path());
    request.trigger = pty::Trigger{promptText, "A.DOC\r"};
    request.trigger->whenKeyByKey = true;
    request.trigger->beforeBytes = [stops](pid_t child) {
      for (int n = 0; n < stops; ++n) {
        kill(child, SIGTSTP);
        usleep(200 * 1000);
      }
    };
    const pty::Result result = pty::run(request);
    expectModeKept(result);
    const std::string::size_type label = result.terminal.find(promptText);
    ASSERT_NE(label, std::string::npos) << result.terminal;
    // Behind the label and the cleared field (this terminal answers no
    // cursor query): the echo of the keys, once, from the prompt alone, and
    // nothing from the driver.
    EXPECT_EQ(result.terminal.substr(0, label), screen::qztovpBanner);
    const std::string behind = result.terminal.substr(label + promptText.size());
    const std::string::size_type field = behind.rfind(
        "\x1b"
        "8");
    ASSERT_NE(field, std::string::npos) << result.terminal;
    EXPECT_EQ(behind.find("A.DOC"), field + 2) << behind;
    EXPECT_EQ(behind.substr(field + 2),
              "A.DOC\r\n" + converting("A.DOC", "A.TXT") + "\r\n\r\n" + endLine + "\r\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(scratch.read("A.TXT"), "<065>");
  }
}

// TERM=dumb: an entry that wraps past the row's end, then a stop and a
// continue (SIGSTOP, which leaves the program no say, then SIGCONT): the
// entry is echoed, then shown again on a fresh line behind the label, and
// still no escape sequence is sent.
TEST_F(QztovpOnTerminal, ADumbTerminalGetsNoEscapeSequenceAfterAWrapOrAStop) {
  Scratch scratch;
  const std::string entry(100, 'k');
  pty::Request request = runRequest(QZTOVP_PATH, {}, scratch.path());
  request.terminalType = "dumb";
  request.trigger = pty::Trigger{promptText, entry};
  request.trigger->whenKeyByKey = true;
  request.trigger->then = [](pid_t child) {
    usleep(300 * 1000);
    kill(child, SIGSTOP);
    usleep(100 * 1000);
    kill(child, SIGCONT);
    usleep(300 * 1000);
    kill(child, SIGTERM);
  };
  const pty::Result result = pty::run(request);
  expectModeKept(result);
  EXPECT_EQ(result.terminal,
            screen::qztovpBanner + promptText + entry + "\r\n\r" + promptText + entry);
  EXPECT_EQ(result.terminal.find('\x1b'), std::string::npos);
  EXPECT_TRUE(result.signaled && result.termSignal == SIGTERM);
}

// The same on the screen, key by key.
TEST_F(QztovpOnTerminal, ADumbTerminalShowsTheEditKeyByKey) {
  SKIP_WITHOUT_LOCALE(utf8Locale);  // names in UTF-8
  Scratch scratch;
  scratch.write("A.DOC", "\x80");
  tmux::Launch launch = launchIn(scratch);
  launch.terminalType = "dumb";
  ASSERT_TRUE(starts(launch));
  const tmux::TerminalSession& session = terminal();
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
      {{"BSpace", "BSpace"},
       {promptText + "NODIR/X", under + "NODIR"},
       {fieldColumn + 5, promptRow + 1}},
      {{"\xe6\x97\xa5"},
       {promptText + "NODIR/X", under + "NODIR\xe6\x97\xa5"},
       {fieldColumn + 7, promptRow + 1}},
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
    })) << step.rows.back()
        << "\n"
        << shown(session.look());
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
  ASSERT_TRUE(starts(launch));
  const tmux::TerminalSession& session = terminal();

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
  ASSERT_TRUE(startsAtThePrompt(launchIn(scratch)));
  const tmux::TerminalSession& session = terminal();
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";
  session.type(typed);
  ASSERT_TRUE(waitForTyped(session, typed)) << shown(session.look());

  // 40 columns: 23 characters behind the prompt text, 7 on the next row.
  ASSERT_TRUE(session.resize(40, 10));
  ASSERT_TRUE(
      waitForPromptLine(session, {promptText + typed.substr(0, 23), typed.substr(23)}, 7, 1))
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
  // plain ASCII) was refused. Where its line end scrolled the screen (the
  // field stood low), the rows went up, the entry is cleared from there
  // down and the label drawn again on its row, which the field now shares;
  // otherwise the rows from the field's down are blank, and the field waits
  // on its row.
  void refuse(const std::string& shown, int cells) {
    const int echoRows = (fieldColumn + cells + columns - 1) / columns;
    ASSERT_TRUE(echoRows == 1 || cells == static_cast<int>(shown.size()));
    const int bottom = static_cast<int>(rows.size()) - 1;
    const int scrolled = std::max(0, fieldRow + echoRows - bottom);
    rows.erase(rows.begin(), rows.begin() + scrolled);
    rows.resize(static_cast<std::size_t>(bottom) + 1);
    fieldRow = std::max(0, fieldRow - scrolled);
    for (int at = fieldRow; at <= bottom; ++at) rows[static_cast<std::size_t>(at)] = "";
    rows[static_cast<std::size_t>(fieldRow)] = trimmed(beforeField);
  }
};

struct PromptStep {
  std::vector<std::string> keys;
  std::string field;     // what the field shows once the keys are taken
  int cells;             // the cells it takes
  bool refused = false;  // then Enter, and the field is refused
};

class QztovpOnEveryTerminal : public QztovpOnTerminal,
                              public ::testing::WithParamInterface<TerminalKind> {
 protected:
  void SetUp() override {
    QztovpOnTerminal::SetUp();
    if (IsSkipped()) return;
    const TerminalKind& kind = GetParam();
    const char* locale = kind.latin1 ? latin1Locale : utf8Locale;
    const LocaleScope available(locale);
    if (!available.available()) GTEST_SKIP() << available.missing();
    if (kind.latin1 && std::system("command -v luit > /dev/null") != 0) {
      GTEST_SKIP() << "no luit command (the package luit or x11-utils gives one)";
    }
  }

  static tmux::Launch launch(const Scratch& scratch) {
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
  ASSERT_TRUE(starts(launch(scratch)));
  const tmux::TerminalSession& session = terminal();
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
    ASSERT_TRUE(waitForScreen(step.field, step.cells)) << step.field << "\n"
                                                       << shown(session.look());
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
  const auto progress = std::find(
      end.begin(), end.end(), converting(name, kind.latin1 ? "M\xc3\xbc.TXT" : "\xe6\x97\xa5.TXT"));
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

}  // namespace qz
