#include "prompt/file_name_prompt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "run/run_conversion.h"
#include "run/run_messages.h"
#include "support/fake_system.h"
#include "support/locale_scope.h"
#include "support/screen_model.h"
#include "support/screen_texts.h"
#include "ventura/qztovp_profile.h"

namespace qz {

namespace {

using screen::promptLabel;

std::string trimmedRow(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The prompt on a screen model that answers cursor reports, standing where
// "Input filename : " left the cursor on row `row`.
struct PromptOnScreen {
  FakeSystem system;
  ScreenModel screen;

  explicit PromptOnScreen(int row = 7, int width = 80, int height = 25) : screen(width, height) {
    system.screenSize = {width, height};
    system.terminal = [this](std::string_view text) { return screen.write(text); };
    screen.write("\x1B[" + std::to_string(row) + ";1H");
  }

  // The name returned, or "status N" when the program ended.
  std::string ask(const std::string& keys) {
    system.keys = keys;
    try {
      return promptForFileName(system, system, promptLabel);
    } catch (const ProgramEnd& end) {
      return "status " + std::to_string(end.status);
    }
  }
};

TEST(FileNamePrompt, NamesReturned) {
  USE_LOCALE(utf8Locale);
  const struct {
    const char* what;
    std::string keys;
    std::string name;
  } cases[] = {
      {"a name", "A.DOC\r", "A.DOC"},
      {"an empty line asks again", "\r\rA.DOC\r", "A.DOC"},
      {"no such directory asks again", "NODIR/A.DOC\r" + keys::ctrlA + "A.DOC\r", "A.DOC"},
      {"a refused name comes back with Ctrl-F",
       "NODIR/A.DOC\r" + keys::ctrlF + keys::repeated(keys::backspaceAsBS, 8) + "\r", "NOD"},
      {"wild cards", "*.DOC\r", "*.DOC"},
      {"a directory that exists", "docs/A.DOC\r", "docs/A.DOC"},
      {"name and extension cut", "docs/VERYLONGNAME.DOCX\r", "docs/VERYLONG.DOC"},
      {"the whole line is split, not its first 79 bytes",
       "docs/AB" + std::string(72, 'C') + ".DOC\r", "docs/ABCCCCCC.DOC"},
      {"a cut never splits a character", "Brief-M\xC3\xBC.DOC\r", "Brief-M.DOC"},
      {"a UTF-8 name", "M\xC3\xBCller.DOC\r", "M\xC3\xBCller.DOC"},
      {"a directory that takes no new file", "ro/A.DOC\r" + keys::ctrlA + "A.DOC\r", "A.DOC"},
  };
  for (const auto& c : cases) {
    PromptOnScreen prompted;
    prompted.system.directories.insert("docs/");
    prompted.system.directories.insert("ro/");
    prompted.system.createRefusedIn["ro/"] = 150;
    EXPECT_EQ(prompted.ask(c.keys), c.name) << c.what;
    EXPECT_FALSE(prompted.system.keyboardStarted) << c.what << ": keyboard left in its mode";
    EXPECT_TRUE(prompted.system.openHandles.empty()) << c.what;
    EXPECT_EQ(prompted.system.files.size(), 0u) << c.what << ": probe left behind";
  }
}

TEST(FileNamePrompt, ClearsTheFieldAndWaitsOnTheSameSpot) {
  PromptOnScreen prompted;
  EXPECT_EQ(prompted.ask("NODIR/A.DOC\r"), "status 1");  // the keys ran out: hang-up
  EXPECT_EQ(prompted.screen.line(7), promptLabel.substr(0, promptLabel.size() - 1));
  EXPECT_EQ(prompted.screen.row, 7);
  EXPECT_EQ(prompted.screen.column, 18);

  // Columns 79 down to 18 are each cleared with a space; column 80 never is.
  std::string clear;
  // Each is placed with a carriage return and a move to the right, which
  // every VT100 has.
  for (int column = 79; column >= 18; --column)
    clear += "\r\x1B[" + std::to_string(column - 1) + "C ";
  clear += "\r\x1B[17C";
  const std::string& console = prompted.system.console;
  const std::size_t first = console.find(clear);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(console.find(clear, first + 1), std::string::npos) << "cleared once only";

  PromptOnScreen recalled;
  recalled.ask("NODIR/A.DOC\r" + keys::ctrlF);
  EXPECT_EQ(recalled.screen.line(7), promptLabel + "NODIR/A.DOC");
}

// The directory part is never cut: DOS's 67-byte directory limit would
// name another file (D1/A.DOC for D1/sub/A.DOC) or glue the directory to
// the name.
TEST(FileNamePrompt, LongDirectoriesAreKeptWhole) {
  const std::string d1 = std::string(66, 'd') + "/";  // 67 bytes with its slash
  const std::string d76 = std::string(75, 'e') + "/";
  const struct {
    std::string directory;
    std::string typed;
  } cases[] = {
      {d1 + "sub/", d1 + "sub/A.DOC"},
      {d76, d76 + "A.DOC"},
      {d76, d76 + "VERYLONGNAME.DOCX"},
  };
  for (const auto& c : cases) {
    PromptOnScreen prompted;
    prompted.system.directories.insert(d1);
    prompted.system.directories.insert(c.directory);
    const std::string expected =
        c.typed.substr(0, c.typed.rfind('/') + 1) +
        (c.typed.find("VERY") != std::string::npos ? "VERYLONG.DOC" : "A.DOC");
    EXPECT_EQ(prompted.ask(c.typed + "\r"), expected);
    EXPECT_EQ(prompted.system.log.front(), "create " + c.directory + "f f");
  }
}

// The field is cleared as far as the echo went: past column 79 on a wide
// screen, and on the rows it wrapped onto.
TEST(FileNamePrompt, ClearingCoversTheWholeEcho) {
  const struct {
    int width;
    int height;
    int row;
  } screens[] = {{200, 50, 7}, {80, 25, 7}, {40, 10, 3}};
  const std::string refused = "NODIR/" + std::string(100, 'k');
  for (const auto& s : screens) {
    PromptOnScreen prompted(s.row, s.width, s.height);
    EXPECT_EQ(prompted.ask(refused + "\rA"), "status 1") << s.width;
    EXPECT_EQ(prompted.screen.line(s.row), promptLabel + "A") << s.width;
    for (int row = s.row + 1; row <= s.height; ++row) {
      EXPECT_EQ(prompted.screen.line(row), "") << s.width << " row " << row;
    }
    EXPECT_EQ(prompted.screen.row, s.row);
    EXPECT_EQ(prompted.screen.column, 19);
    // The width comes from the terminal's size: no probe at the far right.
    EXPECT_EQ(prompted.system.console.find("999C"), std::string::npos);
  }
}

// An entry that scrolled the screen went up with its label: it is cleared
// from the label's row down, the label shown again there, and the next
// entry waits behind it. An empty Enter on the last row is no refused entry:
// the label goes up, the field waits on the row below.
TEST(FileNamePrompt, ARefusedEntryThatScrolledShowsTheLabelAgain) {
  const std::string longEntry = "NODIR/" + std::string(100, 'k');
  const struct {
    std::string refused;
    int row;       // of the field at the start
    int labelRow;  // where the label and the next entry stand
  } cases[] = {
      {longEntry, 25, 23},
      {longEntry, 24, 23},
      {"NODIR/X", 25, 24},
      {"", 25, 25},
  };
  for (const auto& c : cases) {
    PromptOnScreen prompted(c.row);
    EXPECT_EQ(prompted.ask(c.refused + "\rA"), "status 1") << c.refused << " " << c.row;
    const std::string next = c.refused.empty() ? std::string(17, ' ') + "A" : promptLabel + "A";
    EXPECT_EQ(prompted.screen.line(c.labelRow), next) << c.refused << " " << c.row;
    if (c.refused.empty()) {
      EXPECT_EQ(prompted.screen.line(24), promptLabel.substr(0, promptLabel.size() - 1));
    }
    for (int row = c.labelRow + 1; row <= 25; ++row) {
      EXPECT_EQ(prompted.screen.line(row), "") << c.refused << " " << c.row << " row " << row;
    }
    EXPECT_EQ(prompted.screen.row, c.labelRow);
    EXPECT_EQ(prompted.screen.column, 19);
  }
}

// TERM=dumb: not one escape sequence, no wait for a reply. The echo is
// erased with Backspace, blank, Backspace, and a refused entry is followed
// by the next one on the next line, under the field.
// A VT100 places the cursor with carriage return and the relative moves
// only: the prompt never sends a column or a row of its own (CSI G, CSI H),
// whatever the edit, on whatever row.
TEST(FileNamePrompt, OnlyTheCursorMovesOfAVt100) {
  USE_LOCALE(utf8Locale);
  const std::string wraps(63, 'x');  // fills the row to column 80
  const struct {
    const char* what;
    int row;
    std::string keys;
  } cases[] = {
      {"a name", 7, "A.DOC\r"},
      {"a refused name cleared", 7, "NODIR/A.DOC\rA\r"},
      {"a refused entry of two rows on the last row", 25,
       "NODIR/" + std::string(100, 'k') + "\rA\r"},
      {"Backspace back over the wrap", 7, wraps + "ab" + keys::repeated(keys::backspace, 3) + "\r"},
      {"a mark behind a character on the row above", 7,
       wraps + "a" + keys::backspace + "\xCC\x81\r"},
  };
  for (const auto& c : cases) {
    PromptOnScreen prompted(c.row);
    prompted.ask(c.keys);
    std::string written = prompted.system.console;
    // Beside them, once, behind the label: the queries of what the terminal is.
    const std::string identityQueries = "\x1B[>c\x1B[>q";
    const std::size_t queries = written.find(identityQueries);
    ASSERT_NE(queries, std::string::npos) << c.what;
    EXPECT_EQ(written.substr(0, queries), promptLabel +
                                              "\x1B"
                                              "7")
        << c.what;
    written.erase(queries, identityQueries.size());
    EXPECT_EQ(written.find("\x1B[>"), std::string::npos) << c.what;
    for (std::size_t at = written.find("\x1B["); at != std::string::npos;
         at = written.find("\x1B[", at + 1)) {
      const std::size_t final = written.find_first_not_of("0123456789;", at + 2);
      ASSERT_NE(final, std::string::npos) << c.what;
      EXPECT_NE(std::string("ABCDJKn").find(written[final]), std::string::npos)
          << c.what << ": " << written.substr(at + 1, final - at);
    }
  }
}

// Resized on a terminal that cuts its lines (the screen model takes a new
// size as xterm does): the label and the entry show once, wrapped at the new
// width, the cursor behind the last character; the row above the label and
// the label itself stay as they are whatever is erased next. Where the
// cursor's column cannot tell a cut from a rewrap, the guess with the label
// lower on the screen is taken, which leaves the rows above alone.
TEST(FileNamePrompt, AResizeDrawsTheLabelAndTheEntryAnew) {
  const std::string above = "the shell's line";
  const char resized = FakeSystem::resizedKey;
  const struct {
    const char* what;
    int width;
    std::string keys;
    std::vector<std::pair<int, int>> sizes;  // taken at each resize, in order
    std::vector<std::string> rows;           // from the label's row down
    int cursorRow;                           // from the label's row
    int cursorColumn;
    std::string identityAnswers{};  // what the terminal says it is
    // When set, the terminal rewraps: at the first resize the label's line
    // is this text, rewrapped at the new width from the label's row down.
    std::string rewrapped{};
  } cases[] = {
      {"narrower: one row becomes two",
       80,
       std::string(30, 'a') + resized,
       {{40, 12}},
       {promptLabel + std::string(23, 'a'), std::string(7, 'a')},
       1,
       8},
      {"narrower, then Backspace back over the wrap and beyond the start",
       80,
       std::string(30, 'a') + resized + std::string(40, '\x7f') + "b",
       {{40, 12}},
       {promptLabel + "b"},
       0,
       19},
      {"wider: two rows become one",
       40,
       std::string(30, 'a') + resized,
       {{80, 25}},
       {promptLabel + std::string(30, 'a'), ""},
       0,
       48},
      {"narrower and wider again",
       80,
       std::string(30, 'a') + resized + resized,
       {{40, 12}, {80, 25}},
       {promptLabel + std::string(30, 'a'), ""},
       0,
       48},
      // 100 cells: at 90 columns the cursor stands in column 11 of the second
      // row; at 45, rewrapped, it would be in column 11 of the third.
      {"a column that cannot tell: the lower guess",
       90,
       std::string(83, 'a') + resized,
       {{45, 12}},
       {promptLabel + std::string(28, 'a'), std::string(45, 'a'), std::string(10, 'a')},
       2,
       11},
      // 117 cells: at 40 columns the cursor stands in column 38 of the third
      // row; at 80 it stays there, cut, or, rewrapped, goes to column 38 of
      // the second. The lower guess would be wrong here; the first resize,
      // where xterm's clamped column told a cut, decides.
      {"a column that cannot tell: what an earlier resize showed",
       80,
       std::string(30, 'a') + resized + std::string(70, 'a') + resized,
       {{40, 25}, {80, 25}},
       {promptLabel + std::string(63, 'a'), std::string(37, 'a'), ""},
       1,
       38},
      // The same without an earlier resize: the terminal said it is xterm.
      {"a column that cannot tell: what the terminal said it is",
       40,
       std::string(100, 'a') + resized,
       {{80, 25}},
       {promptLabel + std::string(63, 'a'), std::string(37, 'a'), ""},
       1,
       38,
       "\x1B[>41;379;0c"},
      // As the lower guess's case, on a terminal that rewraps: the cursor's
      // row moved while the height stayed, which no terminal that cuts does.
      {"a column that cannot tell: the row moved",
       90,
       std::string(83, 'a') + resized,
       {{45, 25}},
       {promptLabel + std::string(28, 'a'), std::string(45, 'a'), std::string(10, 'a'), ""},
       2,
       11,
       "",
       promptLabel + std::string(83, 'a')},
      {"lower: the screen scrolls up under the cursor",
       80,
       "abc" + std::string(1, resized),
       {{80, 5}},
       {promptLabel + "abc"},
       0,
       21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PromptOnScreen prompted(7, c.width, 25);
    prompted.screen.identityAnswers = c.identityAnswers;
    prompted.screen.write("\x1B[6;1H" + above + "\x1B[7;1H");
    std::size_t nextSize = 0;
    prompted.system.onEvent = [&](KeyRead) {
      const auto [width, height] = c.sizes[nextSize++];
      prompted.screen.resize(width, height);
      prompted.system.screenSize = {width, height};
      if (!c.rewrapped.empty()) prompted.screen.write("\x1B[7;1H\x1B[J" + c.rewrapped);
    };
    EXPECT_EQ(prompted.ask(c.keys), "status 1");  // the keys ran out
    const int labelRow = 7 - std::max(0, 7 - prompted.screen.rows);
    EXPECT_EQ(prompted.screen.line(labelRow - 1), above);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(prompted.screen.line(labelRow + static_cast<int>(i)), trimmedRow(c.rows[i]))
          << "row " << i;
    }
    EXPECT_EQ(prompted.screen.row, labelRow + c.cursorRow);
    EXPECT_EQ(prompted.screen.column, c.cursorColumn);
  }
}

// Continued after a stop, where the shell has written its lines: the
// label and the entry as they stand show again at the start of a fresh
// line, and the keys go on editing that entry.
TEST(FileNamePrompt, ContinuedAfterAStopDrawsTheLabelAndTheEntryAgain) {
  const struct {
    const char* what;
    std::string shellWrites;
    std::vector<std::string> rows;  // from the label's row down
  } cases[] = {
      {"below the shell's lines",
       "\r\n$ fg\r\n",
       {promptLabel + "ABCD", "$ fg", promptLabel + "ABC"}},
      {"the shell wrote nothing", "", {promptLabel + "ABCD", promptLabel + "ABC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PromptOnScreen prompted;
    prompted.system.onEvent = [&](KeyRead) { prompted.screen.write(c.shellWrites); };
    EXPECT_EQ(prompted.ask(std::string("ABCD") + FakeSystem::continuedKey + keys::backspace),
              "status 1");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(prompted.screen.line(7 + static_cast<int>(i)), trimmedRow(c.rows[i]))
          << "row " << i;
    }
    EXPECT_EQ(prompted.screen.row, 7 + static_cast<int>(c.rows.size()) - 1);
    EXPECT_EQ(prompted.screen.column, 21);
  }
}

TEST(FileNamePrompt, ATerminalWithoutCursorControl) {
  USE_LOCALE(utf8Locale);
  PromptOnScreen prompted;
  prompted.system.cursorControl = false;
  prompted.system.terminal = nullptr;  // it would answer no cursor query
  EXPECT_EQ(prompted.ask("NODIR/X\r" + keys::ctrlF + keys::repeated(keys::backspace, 7) +
                         "\xE6\x97\xA5" + keys::backspace + "A.DOC\r"),
            "A.DOC");
  EXPECT_EQ(prompted.system.console, promptLabel + "NODIR/X\r\n" + std::string(17, ' ') +
                                         "NODIR/X" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b" +
                                         "\xE6\x97\xA5\b\b  \b\b" + "A.DOC\r\n");
  EXPECT_EQ(prompted.system.console.find('\x1B'), std::string::npos);
}

TEST(FileNamePrompt, OnTheLastRowTheScreenScrolls) {
  PromptOnScreen prompted(25);
  EXPECT_EQ(prompted.ask("\r\rA.DOC"), "status 1");
  EXPECT_EQ(prompted.screen.line(23), promptLabel.substr(0, promptLabel.size() - 1));
  EXPECT_EQ(prompted.screen.line(24), "");
  EXPECT_EQ(prompted.screen.line(25), std::string(17, ' ') + "A.DOC");
}

TEST(FileNamePrompt, KeysTypedBeforeTheCursorReportAreKept) {
  PromptOnScreen prompted;
  prompted.system.terminal = nullptr;  // the replies come among the keys instead
  EXPECT_EQ(prompted.ask("A.D\x1B[7;18ROC\x1B[7;80R\r"), "A.DOC");
  EXPECT_NE(prompted.system.console.find("\r\x1B[17CA.DOC\r\n"), std::string::npos);
}

// Without a report the field is kept on the same screen row as with one:
// the row below the rejected entry when the screen scrolled.
TEST(FileNamePrompt, ATerminalThatDoesNotReportTheCursor) {
  for (const int row : {7, 25}) {
    PromptOnScreen prompted(row);
    prompted.system.terminal = [&prompted](std::string_view text) {
      prompted.screen.write(text);  // shows the text, answers nothing
      return std::string();
    };
    const std::string wait(1, FakeSystem::noKey);  // the report's wait runs out
    EXPECT_EQ(prompted.ask(wait + "NODIR/X\r" + "A.D" + keys::backspace + "OC"), "status 1");
    const int promptRow = row == 25 ? 24 : row;
    EXPECT_EQ(prompted.screen.line(promptRow), promptLabel + (row == 25 ? "NODIR/X" : "A.OC"))
        << row;
    EXPECT_EQ(prompted.screen.line(row == 25 ? 25 : 8),
              row == 25 ? std::string(17, ' ') + "A.OC" : "")
        << row;
    EXPECT_EQ(prompted.screen.row, row);
    EXPECT_EQ(prompted.screen.column, 22);
  }
}

TEST(FileNamePrompt, TheProbeDisturbsNoFile) {
  PromptOnScreen prompted;
  prompted.system.files["f f"] = "kept";
  prompted.system.files["docs/f f"] = "kept too";
  prompted.system.files["docs/f f~1"] = "and this";
  prompted.system.directories.insert("docs/");
  EXPECT_EQ(prompted.ask("docs/A.DOC\r"), "docs/A.DOC");
  EXPECT_EQ(prompted.system.files,
            (std::map<std::string, std::string>{
                {"f f", "kept"}, {"docs/f f", "kept too"}, {"docs/f f~1", "and this"}}));
  const std::vector<std::string> probe = {"create docs/f f~2", "close docs/f f~2",
                                          "delete docs/f f~2"};
  EXPECT_EQ(prompted.system.log, probe);
}

TEST(FileNamePrompt, FailedProbeClose) {
  PromptOnScreen prompted;
  prompted.system.faults = {{FileService::close, 1, ENOSPC}};
  EXPECT_EQ(prompted.ask("A.DOC\rB.DOC\r"), "B.DOC");  // the first directory test failed
  EXPECT_TRUE(prompted.system.files.empty());
  EXPECT_EQ(prompted.system.standardOutput, "");
}

TEST(FileNamePrompt, FailedProbeDeleteEndsTheProgram) {
  PromptOnScreen prompted;
  prompted.system.faults = {{FileService::remove, 1, EACCES}};
  EXPECT_EQ(prompted.ask("A.DOC\r"), "status 5");
  EXPECT_EQ(prompted.system.standardOutput, screen::runtimeError("005", "0002:0010"));
  EXPECT_FALSE(prompted.system.keyboardStarted);
}

TEST(FileNamePrompt, BreakAndHangUp) {
  PromptOnScreen broken;
  EXPECT_EQ(broken.ask("A.D" + keys::ctrlC + "OC\r"), "status 255");
  EXPECT_EQ(broken.screen.line(7), promptLabel + "A.D^C");
  EXPECT_EQ(broken.screen.row, 8);
  EXPECT_FALSE(broken.system.keyboardStarted);

  PromptOnScreen hungUp;  // returning at all shows it does not wait for keys that never come
  EXPECT_EQ(hungUp.ask("A.D"), "status 1");
  EXPECT_FALSE(hungUp.system.keyboardStarted);
}

TEST(FileNamePrompt, NoTerminalToReadEndsAtOnce) {
  FakeSystem system;
  system.hasKeyboard = false;
  const ConversionProfile& profile = qztovpProfile;
  EXPECT_EQ(runConversion(profile, {}, system, system), 1);
  EXPECT_EQ(system.console, screen::qztovpBanner + screen::noTerminal + screen::aborted);
  EXPECT_EQ(system.keyReads, 0);
}

TEST(FileNamePrompt, TheRunConvertsTheNameTyped) {
  PromptOnScreen prompted(1);
  prompted.screen.write("\x1B[1;1H");  // the run writes its banner from the top
  FakeSystem& system = prompted.system;
  system.files["A.DOC"] = std::string("Caf\xE9 <128>\x80\r\n\x1A tail", 17);
  system.keys = "A.DOC\r";
  EXPECT_EQ(runConversion(qztovpProfile, {}, system, system), 0);
  EXPECT_EQ(system.files["A.TXT"], "Caf<210> <128><065>\r\n");
  EXPECT_EQ(prompted.screen.line(7), promptLabel + "A.DOC");
  EXPECT_EQ(prompted.screen.line(8),
            screen::row(screen::converting("A.DOC", "A.TXT") + screen::done));
  EXPECT_EQ(prompted.screen.line(9), "");
  EXPECT_EQ(prompted.screen.line(10), screen::endRun("QZTOVP"));
  EXPECT_EQ(system.files.size(), 2u);
}

}  // namespace

}  // namespace qz
